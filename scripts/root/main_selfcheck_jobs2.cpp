// Self-check step of a stolen patrol car and the three vehicle jobs (38).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activities/jobs2.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "ui/font.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {

std::string first_chars(const std::string& s, size_t n) {
    const std::u32string line = eng::utf8_decode(s);
    return eng::utf8_encode(std::u32string_view(line).substr(0, n));
}

}  // namespace

eng::Task main::_test38() {
    PlayerScript* p = player.get();
    Jobs2Script* j = jobs2.get();
    if (!p || !j || !city) co_return;

    // 1. A chase car brought beside the player and taken.
    if (p->in_vehicle()) p->exit_vehicle();
    p->health = 100.0;
    p->velocity = eng::Vec3(0.0f);
    p->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    set_wanted(1);
    _update_police(0.0);
    eng::Weak<CarScript> cop = police_cars.empty() ? nullptr : police_cars.front().get();
    if (CarScript* c = cop.get()) {
        c->set_global_position(p->global_position() + eng::Vec3(3.0f, 0.6f, 0.0f));
        c->speed = 0.0;
        c->velocity = eng::Vec3(0.0f);
    }
    co_await tree()->next_physics_step();
    // A car an earlier step left at the spawn may stand nearer than the patrol car.
    _enter_only(cop.get());
    const bool driving = cop && p->vehicle.get() == cop.get();
    const bool listed =
        cop && std::any_of(cars.begin(), cars.end(), [&](const eng::Weak<CarScript>& w) { return w.get() == cop.get(); });
    eng::printf_line("[prueba] t38 patrulla robada={} en coches={} estrellas={}", driving, listed, wanted);

    // 2. Vigilante mode: the first suspect wrecked where it drives.
    set_wanted(0);
    co_await tree()->next_frame();
    int64_t before = money;
    j->start("vigilante");
    eng::printf_line("[prueba] t38 vigilante={}", first_chars(j->text(), 30));
    if (j->job)
        if (CarScript* perp = j->job->perp.get()) perp->damage(999.0);
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] t38 detenido pago={} nivel={}", money - before, j->job ? j->job->lvl : 0);
    j->end("prueba");
    if (p->in_vehicle()) p->exit_vehicle();

    // Spawns a car of the type at the offset from the player and gets in from 2 m beside it,
    // on its far side.
    std::vector<eng::Weak<CarScript>> used{cop};
    auto board = [this, p, &used](const char* type, const eng::Vec3& off) -> eng::Task {
        CarScript* c = _spawn_car(p->global_position() + off + eng::Vec3(0.0f, 0.6f, 0.0f), 0.0f, false,
                                  origin::event, type);
        cars.emplace_back(c);
        used.emplace_back(c);
        p->velocity = eng::Vec3(0.0f);
        p->set_global_position(c->global_position() + glm::normalize(off) * 2.0f + eng::Vec3(0.0f, -0.6f, 0.0f));
        co_await tree()->next_physics_step();
        _enter_only(c);
        // A witness may call the police on a car taken; stars would end the job at once.
        set_wanted(0);
    };

    // 3. The bus route, put on each stop in turn.
    co_await board("autobus", eng::Vec3(6.0f, 0.0f, 0.0f));
    before = money;
    j->start("bus");
    for (int k = 0; k < jobs2::BUS_STOPS && j->job; ++k) {
        if (CarScript* bus = j->job->car_.get()) {
            bus->set_global_position({j->job->stop.x, 0.8f, j->job->stop.z});
            bus->speed = 0.0;
            bus->velocity = eng::Vec3(0.0f);
        }
        co_await tree()->wait(0.15);
    }
    eng::printf_line("[prueba] t38 autobus cobrado={} paradas={}", money - before, stat("paradas"));
    if (p->in_vehicle()) p->exit_vehicle();

    // 4. The truck put straight on its drop point.
    co_await board("camion", eng::Vec3(-6.0f, 0.0f, 0.0f));
    before = money;
    j->start("camion");
    if (j->job)
        if (CarScript* truck = j->job->car_.get()) {
            truck->set_global_position({j->job->drop.x, 3.0f, j->job->drop.z});
            truck->speed = 0.0;
            truck->velocity = eng::Vec3(0.0f);
        }
    co_await tree()->wait(0.5);
    eng::printf_line("[prueba] t38 camion cobrado={} cargas={}", money - before, stat("cargas"));
    if (p->in_vehicle()) p->exit_vehicle();

    // Later steps get into vehicles they make by the spawn point: the patrol car left there
    // would be the nearer one, so the cars of this step go with it.
    for (const auto& w : used)
        if (CarScript* c = w.get(); c && !c->player_driven()) {
            std::erase_if(cars, [c](const eng::Weak<CarScript>& h) { return h.get() == c; });
            c->queue_free();
        }
}

}  // namespace vq
