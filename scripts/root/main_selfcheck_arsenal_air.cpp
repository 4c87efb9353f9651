// Self-check steps of the rented helicopter (30), the body kit, tuning rows and
// BASE jump (37), the military zone and its tank (40) and the guards (85).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "os/log.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "render/material.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
// Distance on the ground plane, height left out: from (0, 10, 0) to (3, 50, 4) it is 5.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
// Looks at direct children only, not deeper in the tree. A null node has no parts, so the tank's
// line can pass its pointer unchecked.
bool has_part(eng::Node* n, std::string_view name) {
    if (!n) return false;
    for (auto& ch : n->children())
        if (ch->name() == name) return true;
    return false;
}
}  // namespace

// Flies the helicopter by pressing the same input actions a player would, then bails out. Each
// action must be released after its loop, or it would stay held into the next part. A helicopter
// lost on the way gives fallback values in the prints instead of ending the step.
eng::Task main::_test30() {
    ArsenalScript* a = arsenal.get();
    if (!a || !player || !city) co_return;
    // 1. The helipad's door.
    player->exit_vehicle();
    set_wanted(0);
    money = 90'000;
    // Raises xp to at least 2000 and never lowers it: 500 becomes 2000, 3500 stays.
    xp = std::max<int64_t>(xp, 2000);
    const bool pad_door = std::any_of(city->pois.begin(), city->pois.end(), [](const Poi& p) {
        return p.kind == "helipuerto" || p.name == "HELIPUERTO";
    });
    eng::printf_line("[prueba] t30 helipuerto={} vida inicial={}", pad_door, static_cast<int64_t>(player->health));
    open_place("helipuerto");
    if (shop) shop->close();

    // 2. On board.
    CarScript* h = a->rent_heli();
    eng::Weak<CarScript> hw(h);
    co_await tree()->next_physics_step();
    // The rental may have given nothing, or the helicopter may be gone after the step; both end
    // here, before the first dereference.
    if (!hw) co_return;
    player->velocity = eng::Vec3(0.0f);
    player->set_global_position(hw->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
    co_await tree()->next_physics_step();
    _enter_only(hw.get());
    eng::printf_line("[prueba] t30 subido={} aire={} ruedas={}", player->vehicle.get() == hw.get(), hw->is_air(),
                     hw->wheels.size());

    // 3. Up, then ahead.
    auto& in = tree()->input();
    in.action_press("jump");
    // Thirty waits of 0.1 s, so about 3 s of climbing.
    for (int i = 0; i < 30; ++i) co_await tree()->wait(0.1);
    in.action_release("jump");
    // This is the absolute height, not the gain over the pad.
    const float height = hw ? hw->global_position().y : 0.0f;
    const eng::Vec3 from = hw ? hw->global_position() : eng::Vec3(0.0f);
    in.action_press("forward");
    for (int i = 0; i < 20; ++i) co_await tree()->wait(0.1);
    in.action_release("forward");
    // Measured flat, so any rise or sinking during the 2 s ahead does not count as distance flown.
    const float flown = hw ? flat_distance(hw->global_position(), from) : 0.0f;
    // Speed times 3.6 turns m/s into km/h, without sign and cut to a whole number: -12.5 prints as
    // 45.
    eng::printf_line("[prueba] t30 altura={:.1f} avanza={:.1f} km/h={}", height, flown,
                     hw ? static_cast<int64_t>(std::abs(hw->speed) * 3.6) : int64_t{0});

    // 4. Out in the air, under the canopy.
    player->exit_vehicle();
    // Read with no wait after getting out, so it tells whether leaving the helicopter in the air
    // opened the canopy by itself.
    eng::printf_line("[prueba] t30 paracaidas={}", player->has_tag("para"));
    // About 4 s of falling before the heights and health are read; the empty helicopter's height
    // is printed too, or -1 if it is gone.
    for (int i = 0; i < 40; ++i) co_await tree()->wait(0.1);
    eng::printf_line("[prueba] t30 cae despacio y={:.1f} vida={} helicoptero baja y={:.1f}",
                     player->global_position().y, static_cast<int64_t>(player->health),
                     hw ? hw->global_position().y : -1.0f);
}

// The kit and tuning part hangs on the spawned car and is skipped if it is gone; the jump needs no
// car and runs either way. The player has to be out of the car before the jump starts.
eng::Task main::_test37() {
    ArsenalScript* a = arsenal.get();
    if (!a || !player || !city) co_return;
    // 1. The body kit on a sports car.
    player->exit_vehicle();
    set_wanted(0);
    money = 90'000;
    CarScript* c = _spawn_car(city->spawn_point + eng::Vec3(4.0f, 0.0f, 0.0f), 0.0f, false, origin::event, "deportivo");
    cars.emplace_back(c);
    eng::Weak<CarScript> cw(c);
    co_await tree()->next_frame();
    if (cw) {
        cw->set_kit({{"aleron", 1}, {"llantas", 2}, {"tintado", 1}, {"rebaje", 1}});
        // The empty test must come first, as front() on an empty list is undefined. "llantas" was
        // set to 2, so the first rim material should have the color at index 2 of RIMS.
        const bool rim = !cw->rim_mats.empty() && _same_color(cw->rim_mats.front()->albedo_color, CarScript::RIMS[2]);
        // value() falls back to an empty object, so a car that saved no kit prints {} instead of
        // throwing.
        eng::printf_line("[prueba] t37 aleron={} llanta={} datos={}", has_part(cw.get(), "KitAleron"), rim,
                         cw->to_data().value("kit", nlohmann::json::object()).dump());
        // 2. Its tuning rows.
        player->set_global_position(cw->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
        // The player sits in the car while the workshop is open and gets out only after its rows
        // are counted.
        _enter_only(cw.get());
        open_place("taller");
        eng::printf_line("[prueba] t37 taller filas={}", shop ? shop->items.size() : size_t{0});
        if (shop) shop->close();
        player->exit_vehicle();
    }

    // 3. A BASE jump from the first tower, down to the ring.
    const int64_t before = money;
    a->base_jump(0);
    eng::printf_line("[prueba] t37 salto y={} paracaidas={}", static_cast<int64_t>(player->global_position().y),
                     player->has_tag("para"));
    // Game time bounds the fall, so a slow machine only makes it last longer; the clock
    // only guards against a fall that never ends.
    const uint64_t start = eng::clock().ms_since_start();
    // Ends as soon as a->base is empty. Otherwise t allows 360 waits of 0.25 s, which is 90 s of
    // game time, and the clock allows ten minutes.
    for (double t = 0.0; a->base && t < 90.0 && eng::clock().ms_since_start() - start < 600'000; t += 0.25)
        co_await tree()->wait(0.25);
    // Landing is judged by a->base being empty, so a fall cut off by either limit prints false
    // with the height reached by then.
    eng::printf_line("[prueba] t37 aterrizado={} y={:.1f} vida={} saltos={} premio={}", !a->base,
                     player->global_position().y, static_cast<int64_t>(player->health), stat("saltos_base"),
                     money - before);
}

// The tank belongs to the arsenal and is only borrowed here. It is held weakly and tested after
// waits, since the shot and the drive both need it alive.
eng::Task main::_test40() {
    ArsenalScript* a = arsenal.get();
    if (!a || !player || !city) co_return;
    // 1. The tank on the quay.
    player->exit_vehicle();
    set_wanted(0);
    player->health = 100.0;
    co_await tree()->next_frame();
    CarScript* t = a->tank.get();
    eng::Weak<CarScript> tw(t);
    // Printed before any early exit, so a missing tank shows up as false and 0 in the log; for
    // that reason each use of t here copes with null.
    eng::printf_line("[prueba] t40 tanque={} vida={} torreta={}", t && t->type_name() == "Tanque",
                     t ? static_cast<int64_t>(t->health) : int64_t{0}, has_part(t, "Torreta"));
    // A second for the tank to come to rest on the quay before its height is read.
    co_await tree()->wait(1.0);
    if (!tw) co_return;
    eng::printf_line("[prueba] t40 tanque sobre el muelle y={:.1f}", tw->global_position().y);

    // 2. Inside the fence, then in the tank.
    player->velocity = eng::Vec3(0.0f);
    player->set_global_position(tw->global_position() + eng::Vec3(0.0f, 0.0f, 2.5f));
    // The zone gets 0.2 s to notice the player on foot; the stars are printed again after
    // boarding, so the two can be compared.
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] t40 zona restringida estrellas={}", wanted);
    _enter_only(tw.get());
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] t40 subido={} estrellas={}", tw && player->vehicle.get() == tw.get(), wanted);
    if (!tw) co_return;

    // 3. A shot at a car 20 m off on -x.
    CarScript* c = _spawn_car(tw->global_position() + eng::Vec3(-20.0f, 0.0f, 0.0f), 0.0f, false, origin::event, "berlina");
    cars.emplace_back(c);
    eng::Weak<CarScript> cw(c);
    // Yaw, pitch and the idle time are written again before each of five frames, so anything a
    // frame does to the aim is undone before the next. A yaw of half pi looks along -x, where the
    // car stands.
    for (int i = 0; i < 5; ++i) {
        player->yaw = 3.141592653589793 / 2.0;
        player->pitch = -0.12;
        player->mouse_idle = 0.0;
        co_await tree()->next_frame();
    }
    // Cleared right before the shot, so a cooldown still running cannot block it.
    a->cannon_cd = 0.0;
    if (tw) a->fire_cannon(tw.get());
    eng::printf_line("[prueba] t40 cañonazo coche vida={} disparos={}",
                     cw ? static_cast<int64_t>(cw->health) : int64_t{0}, stat("canonazos"));

    // 4. Ahead.
    const eng::Vec3 from = tw ? tw->global_position() : eng::Vec3(0.0f);
    tree()->input().action_press("forward");
    co_await tree()->wait(1.5);
    tree()->input().action_release("forward");
    // A straight-line distance that includes height, unlike flat_distance, so a slope or a drop
    // adds to it.
    eng::printf_line("[prueba] t40 tanque avanza={:.1f}", tw ? glm::distance(tw->global_position(), from) : 0.0f);
    player->exit_vehicle();
    set_wanted(0);
}

// Needs a living guard near the tank, provokes it with the player 6 m away, and compares its
// height with base_y after a second to show whether it kept its footing.
eng::Task main::_test85() {
    ArsenalScript* a = arsenal.get();
    if (!a || !player) co_return;
    // Looks at the front guard only. Gives null for an empty list, for a node of another type, and
    // for one already queued for deletion, which still exists but is about to go.
    auto first_guard = [a]() -> npc_mega* {
        if (a->guards.empty()) return nullptr;
        auto* n = dynamic_cast<npc_mega*>(a->guards.front().get());
        return n && !n->is_queued_for_deletion() ? n : nullptr;
    };
    npc_mega* g = first_guard();
    if (!g) {
        // With no usable guard the tank is spawned and the list is looked at once more; if that
        // brings none either, the step ends.
        a->spawn_tank();
        g = first_guard();
    }
    if (!g) co_return;
    eng::Weak<npc_mega> gw(g);
    player->exit_vehicle();
    player->velocity = eng::Vec3(0.0f);
    player->set_global_position(g->global_position() + eng::Vec3(6.0f, 0.5f, 0.0f));
    co_await tree()->next_physics_step();
    // Made hostile only once the player is in place, so the second that follows is spent with its
    // target close by.
    if (gw) gw->is_hostile = true;
    co_await tree()->wait(1.0);
    if (gw)
        eng::printf_line("[prueba] t85 guardia y={:.2f} base={:.2f} caido={}", gw->global_position().y, gw->base_y,
                         gw->is_down);
    set_wanted(0);
}

}  // namespace vq
