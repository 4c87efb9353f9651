// Self-check step of the favours, the money bags and the gym (step 23).
#include <string>

#include <fmt/format.h>

#include "activities/side.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

// The favours are done with the first neighbour, so the list must hold at least one. Bags, favours
// and gym run in turn, each printing its own result.
eng::Task main::_test23() {
    SideScript* s = side.get();
    if (!s || !player) co_return;
    player->exit_vehicle();
    set_wanted(0);
    int offering = 0;
    for (const auto& n : s->npcs) offering += s->offers(n) ? 1 : 0;
    bool gym = false;
    for (const Poi& p : city->pois) gym |= std::string_view(p.name).starts_with("GIMNASIO");
    eng::printf_line("[prueba] t23 vecinos={} bolsas={} gimnasio={}", offering, s->bags.size(), gym);

    int64_t before = money;
    if (!s->bags.empty()) {
        player->velocity = eng::Vec3(0.0f);
        player->set_global_position(s->bags.front().pos + eng::Vec3(0.0f, 0.5f, 0.0f));
        co_await tree()->wait(0.2);
    }
    // True only when exactly one bag is missing from the full number, so a second one picked up by
    // accident would show as false.
    eng::printf_line("[prueba] bolsa cogida={} +{} total={}", s->bags.size() + 1 == side::BAGS, money - before,
                     stat("bolsas"));

    for (const char* kind : side::KINDS) {
        before = money;
        side::Neighbour& first = s->npcs.front();
        first.cd = 0.0;
        s->start_favor(first);
        // start_favor chooses the kind itself, so unwanted favours are ended and drawn again until
        // the right one comes. The loop relies on every kind turning up sooner or later, and stops
        // if no favour is given.
        while (s->favor && s->favor->kind != kind) {
            s->_end(first);
            first.cd = 0.0;
            s->start_favor(first);
        }
        for (int stage = 0; stage < 3 && s->favor; ++stage) {
            // This refers into the favour, which may end during a wait. It is therefore fetched
            // anew for each stage and not used after a co_await.
            const side::FavourStep& step = s->favor->steps[s->favor->phase];
            if (step.car) {
                if (car* c = s->fav_car.get()) {
                    player->set_global_position(c->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
                    co_await tree()->next_physics_step();
                    _enter_only(c);
                    co_await tree()->next_frame();
                }
            } else if (step.go) {
                // A player in a vehicle is moved with it and stopped there, while one on foot is
                // moved alone.
                if (car* v = player->vehicle.get()) {
                    v->set_global_position(*step.go + eng::Vec3(0.0f, 0.6f, 0.0f));
                    v->speed = 0.0;
                    v->velocity = eng::Vec3(0.0f);
                } else {
                    player->set_global_position(*step.go + eng::Vec3(0.0f, 0.5f, 0.0f));
                }
            }
            co_await tree()->wait(0.15);
        }
        eng::printf_line("[prueba] favor {}: hecho={} pago={}", kind, !s->favor, money - before);
    }

    player->exit_vehicle();
    money = 20000;
    open_place("gimnasio");
    if (shop && shop->items.size() >= 2) {
        if (shop->items[0].cb) shop->items[0].cb();
        // The size is tested again because the first purchase may have rebuilt the list.
        if (shop->items.size() >= 2 && shop->items[1].cb) shop->items[1].cb();
    }
    if (shop) shop->close();
    eng::printf_line("[prueba] gimnasio: fuerza={} daño={} cardio={} carrera+{}", stat("fuerza"), s->punch_damage(),
                     stat("cardio"), s->sprint_bonus());
}

}  // namespace vq
