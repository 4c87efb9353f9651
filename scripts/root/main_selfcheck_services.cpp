// Self-check steps of the street services: fire engines and ambulances, difficulty and
// armed clerks, patrols in traffic, an engine fire.
#include <cmath>

#include "audio/audio_player.h"
#include "career/mega.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {
// A car of a step leaves the root's list and the world.
void drop(std::vector<eng::Weak<car>>& cars, car* c) {
    // Null is accepted so that callers can pass the get() of a weak handle whose car is already
    // gone.
    if (!c) return;
    // The entry goes first, so the list no longer offers a car that is about to be freed. A car
    // that was never listed is simply not found.
    std::erase_if(cars, [c](const eng::Weak<car>& w) { return w.get() == c; });
    c->queue_free();
}
}  // namespace

// The three parts build on each other: the ambulance called in the second is the one the player
// walks up to in the third.
eng::Task main::_test43() {
    MegaScript* k = mega.get();
    if (!k) co_return;
    // 1. A wreck and the fire engine sent to it.
    player->exit_vehicle();
    set_wanted(0);
    player->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    CarScript* wreck = _spawn_car(city->spawn_point + eng::Vec3(10.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "berlina");
    cars.emplace_back(wreck);
    // A car can be freed while the task waits, so it is held weakly from here on and fetched again
    // after each co_await.
    eng::Weak<CarScript> wreck_w = wreck;
    co_await tree()->next_frame();
    if (CarScript* w = wreck_w.get()) {
        w->damage(999.0);
        w->set_tag("bomberos");
        k->_service_spawn("fuego", w->global_position(), w->handle());
    }
    // Looked up with count first, because operator[] would insert an empty record for a service
    // that was not sent. The same guard is used for the ambulance.
    CarScript* engine = k->services.count("fuego") ? k->services["fuego"].vehicle.get() : nullptr;
    eng::printf_line("[prueba] t43 bomberos={} servicio={}", engine ? engine->type_name() : "ninguno",
                     engine && engine->is_service);
    eng::Weak<CarScript> engine_w = engine;
    // Put 6 units from the wreck, so the wait below covers only the work on the fire and not the
    // drive.
    if (engine && wreck_w) engine->set_global_position(wreck_w->global_position() + eng::Vec3(6.0f, 0.0f, 0.0f));
    co_await tree()->wait(3.6);
    eng::printf_line("[prueba] t43 fuego apagado={}", wreck_w && wreck_w->has_tag("apagado"));

    // 2. A knocked pedestrian and the ambulance.
    pedestrian* ped = life && !life->peds.empty() ? dynamic_cast<pedestrian*>(life->peds.front().get()) : nullptr;
    CarScript* amb = nullptr;
    if (ped) {
        ped->set_global_position(player->global_position() + eng::Vec3(-8.0f, 0.0f, 0.0f));
        ped->knock(false);
        k->_service_spawn("heridos", ped->global_position(), ped->handle());
        amb = k->services.count("heridos") ? k->services["heridos"].vehicle.get() : nullptr;
        if (amb) amb->set_global_position(ped->global_position() + eng::Vec3(0.0f, 0.0f, 5.0f));
    }
    eng::Weak<CarScript> amb_w = amb;
    co_await tree()->wait(3.6);
    const bool tended = k->services.count("heridos") && k->services["heridos"].done;
    eng::printf_line("[prueba] t43 ambulancia={} atendido={}", amb_w ? amb_w->type_name() : "ninguna", tended);

    // 3. The paramedics heal for a fee.
    player->health = 50.0;
    if (CarScript* a = amb_w.get()) player->set_global_position(a->global_position() + eng::Vec3(2.5f, 0.0f, 0.0f));
    co_await tree()->next_physics_step();
    // Added to whatever the player has, so that the fee can be paid.
    money += 1000;
    eng::Input& in = tree()->input();
    // The key stays down over two frames so that per-frame code can see it. It must be released
    // afterwards, or later steps would start with it held.
    in.action_press("interact");
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    in.action_release("interact");
    eng::printf_line("[prueba] t43 curado={}", static_cast<int64_t>(player->health));
    // The wreck and both service vehicles go, so later steps find the spawn point clear.
    for (CarScript* c : {wreck_w.get(), engine_w.get(), amb_w.get()}) drop(cars, c);
    // The records still refer to the vehicles just dropped, so they are cleared too.
    k->services.clear();
}

eng::Task main::_test44() {
    MegaScript* k = mega.get();
    if (!k) co_return;
    // 1. The difficulty on the settings page.
    stats["dificultad"] = 1;
    // Read at difficulty 1 as the base for the ratio below: a toughness going from 1.0 to 1.5
    // would print x1.50. A base of 0 prints 0.00 instead of dividing by it.
    const double tough = k->toughness();
    k->open_menu("ajustes");
    eng::printf_line("[prueba] t44 ajustes filas={}", shop->items.size());
    stats["dificultad"] = 2;
    eng::printf_line("[prueba] t44 dificil daño x{:.2f} sigilo={}", tough != 0.0 ? k->toughness() / tough : 0.0,
                     k->stealth());
    stats["dificultad"] = 1;
    shop->close();

    // 2. Twenty robberies on Difícil, from a fixed seed.
    const size_t before = k->npcs.size();
    stats["dificultad"] = 2;
    eng::rng().set_seed(5);
    // Each pass stands for one robbery: a call with the ratio at 0.5 and one with it back at 0, so
    // that the next pass starts afresh. Twenty passes make 40 calls.
    for (int n = 0; n < 20; ++n) {
        rob_ratio = 0.5;
        k->_armed_clerk();
        rob_ratio = 0.0;
        k->_armed_clerk();
    }
    stats["dificultad"] = 1;
    eng::printf_line("[prueba] t44 dependientes armados en 20 atracos={}", k->npcs.size() - before);
    // The clerks are found by their label, which must match the game's text exactly. Other people
    // in the list stay.
    for (const auto& h : k->npcs)
        if (auto* n = dynamic_cast<npc_mega*>(h.get()); n && n->tag_text == "¡DEPENDIENTE ARMADO!") n->queue_free();
}

eng::Task main::_test79() {
    MegaScript* k = mega.get();
    if (!k) co_return;
    // 1. Patrols sent among the traffic.
    player->exit_vehicle();
    set_wanted(0);
    player->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    for (int n = 0; n < 3; ++n) {
        // Zeroed before each call so that the timer does not hold back the next patrol.
        k->patrol_t = 0.0;
        k->_patrols(0.1);
    }
    eng::printf_line("[prueba] t79 patrullas={}", k->patrols.size());
    eng::Weak<CarScript> first;
    if (!k->patrols.empty()) first = k->patrols.front().get();
    co_await tree()->wait(2.0);
    if (CarScript* c = first.get()) {
        const auto* siren = c->siren_snd.get();
        const auto* lamp = c->light_r.get();
        // The factor 3.6 turns metres per second into km/h, so 10 prints as 36. The absolute value
        // keeps a reversing car from printing a negative speed.
        eng::printf_line("[prueba] t79 patrulla circula v={} km/h sirena={} luces={}",
                         static_cast<int64_t>(std::abs(c->speed) * 3.6), siren && siren->is_playing(),
                         lamp && lamp->visible());
        // 2. Met by a wanted player, it joins the chase.
        c->set_global_position(player->global_position() + eng::Vec3(10.0f, 0.6f, 0.0f));
        set_wanted(1);
        // Called by hand with no wait before the check, so the result below comes from this one
        // call and not from later frames.
        k->_patrols(0.1);
        bool chasing = false;
        for (const auto& w : police_cars) chasing = chasing || w.get() == c;
        eng::printf_line("[prueba] t79 activada={} persigue={}", chasing, c->ai_target == player->handle());
    } else {
        eng::print_line("[prueba] t79 ninguna patrulla");
    }
    set_wanted(0);
    co_await tree()->next_frame();
}

eng::Task main::_test81() {
    MegaScript* k = mega.get();
    if (!k) co_return;
    // 1. A badly damaged car catches fire under the player.
    player->exit_vehicle();
    set_wanted(0);
    player->health = 100.0;
    CarScript* c = _spawn_car(city->spawn_point + eng::Vec3(3.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "berlina");
    cars.emplace_back(c);
    eng::Weak<CarScript> car_w = c;
    player->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    co_await tree()->next_physics_step();
    _enter_only(c);
    // Cleared again after boarding, so that any wanted level gained by getting in does not disturb
    // the fire.
    set_wanted(0);
    // Low but above 0: the car has to burn first, and the later test for health <= 0 then shows
    // the explosion.
    if (CarScript* v = car_w.get()) v->health = 8.0;
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    // The car is tested first because two empty handles would compare equal and report a fire with
    // no car.
    eng::printf_line("[prueba] t81 fuego={} cuenta={:.1f}", car_w && k->fire_car.get() == car_w.get(), k->fire_t);

    // 2. It blows with the player still inside.
    k->fire_t = 0.05;
    // The fire's countdown was just cut to 0.05, so the blast falls well within this wait.
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] t81 explotado={} fuera={} vida={}", car_w && car_w->health <= 0.0, !player->in_vehicle(),
                     static_cast<int64_t>(player->health));
    player->health = 100.0;
    drop(cars, car_w.get());
}

}  // namespace vq
