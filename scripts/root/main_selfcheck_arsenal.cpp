// Self-check steps of grenades, bullet time and safe houses (step 29) and of a
// cash machine blown open (step 96).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "activities/crew.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "os/random.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

// The parts share the player, money, stats and wanted level, so their order counts: the stock is
// set before the throw, the stars are cleared after the blasts, and the house is paid for before
// the hide at its door.
eng::Task main::_test29() {
    ArsenalScript* a = arsenal.get();
    if (!a || !player || !city) co_return;
    // 1. From the agency's counter, with grenades in the pocket.
    player->exit_vehicle();
    set_wanted(0);
    player->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    money = 90'000;
    // The counter is zero while the office opens and 3 before the throw, so the remainder printed
    // later is measured against 3 whatever the save held.
    stats["granadas"] = 0;
    if (crew) crew->open_office();
    stats["granadas"] = 3;
    if (shop) shop->close();

    // 2. A grenade at a car, then a blast right at it.
    CarScript* target_car = _spawn_car(player->global_position() + eng::Vec3(0.0f, 0.0f, 9.0f), 0.0f, false,
                                       origin::event, CarScript::_pick_type(eng::rng()));
    cars.emplace_back(target_car);
    // The blasts may free the car during the waits, so every later read goes through this weak
    // handle.
    eng::Weak<CarScript> aimed(target_car);
    // Faces +z, where the car stands 9 m off. Yaw turns from -z at 0 through -x at a quarter turn
    // to +z at pi.
    player->yaw = 3.141592653589793;
    player->pitch = -0.1;
    co_await tree()->next_frame();
    a->throw_grenade();
    eng::printf_line("[prueba] t29 granadas quedan={} lanzadas={}", stat("granadas"), stat("granadas_lanzadas"));
    co_await tree()->wait(2.3);
    // -1 stands for a car that is gone, which keeps it apart from a wreck at 0. The cast drops the
    // fraction, so 0.9 also prints as 0.
    eng::printf_line("[prueba] t29 coche tras granada vida={}",
                     aimed ? static_cast<int64_t>(aimed->health) : int64_t{-1});
    if (aimed) a->explode(aimed->global_position());
    eng::printf_line("[prueba] t29 explosión directa vida={} estrellas={}",
                     aimed ? static_cast<int64_t>(aimed->health) : int64_t{-1}, wanted);
    set_wanted(0);

    // 3. Bullet time with the aiming skill.
    stats["sk_punteria"] = std::max<int64_t>(stat("sk_punteria"), 1);
    // The cooldown is cleared so that an earlier use cannot hold this one back.
    a->bt_cd = 0.0;
    a->bullet_time();
    eng::printf_line("[prueba] t29 tiempo bala={} usos={}", a->bt_t > 0.0, stat("bala"));

    // 4. The first safe house, bought, and a hide from two stars.
    a->open_safe(0);
    // The house is marked as owned only if the money was taken. Bit 0 is house 0: a mask of 4
    // becomes 5. Raising the mask to at least 0 first matters, since -1 | 1 would stay -1, with
    // every bit set.
    if (spend(ArsenalScript::SAFE[0].price))
        stats["pisos_mask"] = std::max<int64_t>(stat("pisos_mask"), 0) | 1;
    if (shop) shop->close();
    player->velocity = eng::Vec3(0.0f);
    player->set_global_position(ArsenalScript::door_of(ArsenalScript::SAFE[0]) + eng::Vec3(0.0f, 0.5f, 0.0f));
    co_await tree()->next_physics_step();
    set_wanted(2);
    // The cars are freed and the list emptied, so that the hide begins without a patrol beside the
    // door.
    for (auto& w : police_cars)
        if (CarScript* c = w.get()) c->queue_free();
    police_cars.clear();
    co_await tree()->next_frame();
    // The action stays held across the whole loop, as hiding takes time, and is released after it
    // whether or not the stars went.
    tree()->input().action_press("interact");
    // At most 60 rounds of 0.1 s, about 6 s, and fewer once the stars are gone.
    for (int i = 0; i < 60 && wanted != 0; ++i) {
        const eng::Vec3 at = player->global_position();
        // Patrols may join the list during the hide, so each round moves all of them 150 m off on
        // both axes, about 212 m in a straight line.
        for (auto& w : police_cars)
            if (CarScript* c = w.get()) c->set_global_position(at + eng::Vec3(150.0f, 0.0f, 150.0f));
        co_await tree()->wait(0.1);
    }
    tree()->input().action_release("interact");
    eng::printf_line("[prueba] t29 escondido={} escondidas={}", wanted == 0, stat("escondidas"));

    // 5. What the counters have earned.
    _check_logros();
    // Entries that are present but false are not counted, so the total is of earned ones only.
    const auto done = std::count_if(logros.begin(), logros.end(), [](const auto& kv) { return kv.second; });
    eng::printf_line("[prueba] t29 logros={}/{}", done, LOGROS.size());
}

eng::Task main::_test96() {
    ArsenalScript* a = arsenal.get();
    if (!a || !player || !city) co_return;
    set_wanted(0);
    // Points into city->rob_spots and is used across an await, so that list must not be rebuilt
    // before the last print.
    RobSpot* atm = nullptr;
    for (auto& s : city->rob_spots)
        if (std::string_view(s.name).starts_with("Cajero")) {
            atm = &s;
            break;
        }
    if (!atm) co_return;
    // Starts at zero, so a cooldown above zero at the end can only have been set after this line.
    atm->cooldown = 0.0;
    player->exit_vehicle();
    player->velocity = eng::Vec3(0.0f);
    // The player stands 15 m away on -z while the blast goes off 1.5 m to the side of the machine,
    // which leaves about 15 m between the two.
    player->set_global_position(atm->pos + eng::Vec3(0.0f, 0.5f, -15.0f));
    co_await tree()->next_physics_step();
    const int64_t before = money;
    // The outcome is read with no wait in between, so the payout, stars and cooldown printed are
    // those set within this call.
    a->explode(atm->pos + eng::Vec3(1.5f, 0.0f, 0.0f));
    eng::printf_line("[prueba] t96 cajero reventado={} estrellas={} cooldown={}", money - before, wanted,
                     atm->cooldown > 0.0);
    set_wanted(0);
}

}  // namespace vq
