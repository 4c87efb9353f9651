// Self-check steps of the phased heists: the jewellery heist from the menu to
// the payout, and the club and art heists with the heists' menu.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "activities/crew.h"
#include "activities/heists.h"
#include "career/mega.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/mate.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {

// The first `n` characters of a UTF-8 line.
std::string first_chars(const std::string& line, int n) {
    size_t cut = 0;
    for (int chars = 0; cut < line.size() && chars < n; ++chars) {
        ++cut;
        while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
    }
    return line.substr(0, cut);
}

std::string step_kind(const heists& h) {
    const nlohmann::json s = h._step();
    return s.is_object() ? s["t"].get<std::string>() : "";
}

size_t heist_rows(main& m) {
    auto* k = m.mega.get();
    if (!k || !m.shop) return 0;
    k->open_menu("golpes");
    const size_t n = m.shop->items.size();
    m.shop->close();
    return n;
}

}  // namespace

// ---- step 31: the jewellery heist from start to payout -----------------------------------

eng::Task main::_test31() {
    HeistsScript* h = heists.get();
    PlayerScript* p = player.get();
    if (!h || !p) co_return;
    // 1.
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    p->health = 100.0;
    xp = std::max<int64_t>(xp, 9'000);
    stats["golpe_cd_joyeria"] = 0;
    eng::printf_line("[prueba] t31 opciones golpes={}", heist_rows(*this));

    // 2. The heist asks for a fast car; a sports car beside the player is one.
    h->start(heists::HEISTS[0]);
    // From the spawn point, so an earlier step's spot (in the air, by a wall) leaves no mark.
    p->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    const eng::Vec3 from = p->global_position();
    CarScript* c = _spawn_car({from.x + 3.0f, 0.6f, from.z}, 0.0f, false, origin::event, "deportivo");
    cars.emplace_back(c);
    eng::Weak<CarScript> cw(c);
    p->set_global_position(c->global_position() + eng::Vec3(0.0f, 0.0f, 1.5f));
    co_await tree()->next_physics_step();
    _enter_only(cw.get());
    co_await tree()->wait(0.2);
    {
        CarScript* v = p->vehicle.get();
        const double dist = cw ? glm::distance(cw->global_position(), p->global_position()) : -1.0;
        eng::printf_line("[prueba] t31 paso tras coche={} vehiculo={} dist={:.1f}", h->text(),
                         v ? v->type_id : std::string("ninguno"), dist);
    }

    // 3. At the jeweller's. The car has done its part: left by the spawn point it would be
    // the nearest vehicle of every later step that enters one there.
    if (p->in_vehicle()) p->exit_vehicle();
    if (CarScript* v = cw.get()) {
        std::erase_if(cars, [v](const eng::Weak<CarScript>& w) { return w.get() == v; });
        v->queue_free();
    }
    if (!h->active()) co_return;
    p->set_global_position(h->cur->pos + eng::Vec3(0.0f, 0.3f, 0.0f));
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] t31 paso={}", h->text());

    // 4. One miss, then hits until every system is in.
    h->_hack_open();
    h->press_hack(false);
    eng::printf_line("[prueba] t31 fallo hackeo estrellas={}", wanted);
    for (int k = 0; k < 6 && h->active() && step_kind(*h) == "hack"; ++k) {
        if (!h->hack_open) {
            // The closed panel gives the input lock back at the end of its frame.
            co_await tree()->next_frame();
            h->_hack_open();
        }
        h->press_hack(true);
    }
    eng::printf_line("[prueba] t31 paso={} hacks={}", h->text(), stat("hacks"));

    // 5. The drill, held at the safe; the police's grip is shaken off every turn, and the hired
    // mate holds his fire: a shot of his that hurts an officer on foot would add a star of its own.
    co_await tree()->next_frame();
    tree()->input().action_press("interact");
    for (int k = 0; k < 100 && h->active() && step_kind(*h) == "drill"; ++k) {
        p->set_global_position(h->cur->pos + eng::Vec3(0.0f, 0.3f, 0.0f));
        busted_t = 0.0;
        if (crew)
            for (const auto& w : crew->mates)
                if (mate* m = w.get()) m->shoot_cd = std::max(m->shoot_cd, 1.0);
        co_await tree()->wait(0.1);
    }
    tree()->input().action_release("interact");
    eng::printf_line("[prueba] t31 paso={} estrellas={}", h->text(), wanted);

    // 6. The police lost, the loot home.
    set_wanted(0);
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    const int64_t before = money;
    p->set_global_position(_poi_named("TU GUARIDA") + eng::Vec3(0.0f, 0.3f, 0.0f));
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] t31 cobrado={} activo={} cd={}", money - before, h->active(),
                     stat("golpe_cd_joyeria") > 0);
    set_wanted(0);
}

// ---- step 73: the club and art heists and the heists' menu -------------------------------

eng::Task main::_test73() {
    HeistsScript* h = heists.get();
    PlayerScript* p = player.get();
    if (!h || !p) co_return;
    // 1.
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    xp = std::max<int64_t>(xp, 9'000);
    h->fail("prueba");
    for (const char* id : {"club", "arte"}) {
        const HeistDef* def = heists::find(id);
        if (!def) continue;
        h->start(*def);
        const eng::Vec3 at = h->cur->pos;
        eng::printf_line("[prueba] t73 {} objetivo=({}, {}, {}) pasos={} texto={}", id, std::lround(at.x),
                         std::lround(at.y), std::lround(at.z), h->cur->steps.size(), first_chars(h->text(), 30));
        h->fail("prueba");
    }

    // 2.
    eng::printf_line("[prueba] t73 golpes en menu={}", heist_rows(*this));
    co_return;
}

}  // namespace vq
