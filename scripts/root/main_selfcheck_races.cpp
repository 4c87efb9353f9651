/*
 * Plays a street race and then a set of vehicle checks inside the running game and prints the
 * state they lead to. Both tasks change the world, hand control back with co_await so that the
 * game's own frames can react, and then read members such as race, taxi and money. Cars are placed
 * at their goals instead of being driven there, so the waits only cover the game's reaction.
 * Nothing is asserted: the printed lines are the whole result.
 */
#include "root/main.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/scene_tree.h"
#include "os/log.h"
#include "people/player.h"
#include "vehicles/car.h"

namespace vq {

// The core tour's street race: the own car driven through every gate.
eng::Task main::_tour_races() {
    set_wanted(0);
    PlayerScript* p = player.get();
    // A player already in some vehicle races in that one. Without an own car nobody gets in, and
    // the loop below then moves nothing.
    if (p && !p->vehicle)
        if (CarScript* own = my_car.get()) {
            p->set_global_position(own->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
            _enter_only(own);
        }
    _start_race(0);
    // The countdown holds the car for 3 s: the drive begins at the start signal.
    for (int k = 0; k < 40 && race && !race->go; ++k) co_await tree()->wait(0.1);
    // Taken before the drive because race may be empty by the time the result is printed.
    const size_t count = race ? race->cps.size() : 0;
    // Two spare turns allow for a gate that is not counted at once: 5 gates give at most 7 turns.
    // The bound also ends the loop if the race never finishes.
    for (size_t turn = 0; race && turn < count + 2; ++turn) {
        p = player.get();
        CarScript* v = p ? p->vehicle.get() : nullptr;
        const size_t i = static_cast<size_t>(race->i);
        if (v && i < race->cps.size()) {
            v->set_global_position(race->cps[i] + eng::Vec3(0.0f, 0.6f, 0.0f));
            v->velocity = eng::Vec3(0.0f);
        }
        co_await tree()->wait(0.15);
    }
    eng::printf_line("[prueba] carrera: controles={} terminada={} records={} ganadas={}", count, !race.has_value(),
                     nlohmann::json(records).dump(), stat("carreras"));
}

// Step 19's vehicles: a motorbike, a neon and one whole taxi fare.
eng::Task main::_test19_vehicles() {
    PlayerScript* p = player.get();
    if (!p) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    const eng::Vec3 at = p->global_position();
    CarScript* bike = _spawn_car(at + eng::Vec3(6.0f, 0.0f, 0.0f), 0.0f, false, origin::emergency, "moto");
    co_await tree()->next_frame();
    eng::printf_line("[prueba] moto ruedas={}", bike->wheels.size());
    bike->set_neon({1.0f, 0.2f, 0.8f});
    const nlohmann::json data = bike->to_data();
    // The key is tested before data["neon"] because operator[] on a const json must not be given a
    // missing key.
    const bool data_neon = data.is_object() && data.contains("neon") && data["neon"].is_string() &&
                           !data["neon"].get<std::string>().empty();
    eng::printf_line("[prueba] neon={} datos={}", bike->neon_nodes.size(), data_neon);

    CarScript* cab = _spawn_car(at + eng::Vec3(-6.0f, 0.0f, 0.0f), 0.0f, false, origin::army, "taxi");
    cars.emplace_back(cab);
    co_await tree()->next_frame();
    p->set_global_position(cab->global_position());
    _enter_only(cab);
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] taxi fase1={}", taxi ? taxi->phase : 0);
    const int64_t before = money;
    // Stopped beside the client, then beside the destination.
    auto stop_at_mark = [this, cab] {
        // The mark is read at each call, so the second call goes to wherever the taxi job points
        // after the first stop.
        if (!taxi) return;
        cab->set_global_position(taxi->pos + eng::Vec3(0.0f, 0.5f, -3.0f));
        cab->velocity = eng::Vec3(0.0f);
        cab->speed = 0.0;
    };
    stop_at_mark();
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] taxi fase2={}", taxi ? taxi->phase : 0);
    stop_at_mark();
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] taxi cobrado={}", money - before);
    if (p->in_vehicle()) p->exit_vehicle();
}

}  // namespace vq
