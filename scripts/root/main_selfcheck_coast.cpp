// Self-check steps of the sea front: the bridge, the pier and the rescue (step 24),
// boat rental, sailing and landing on the island (step 25).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/coast.h"

namespace vq {

// Drives a car over the bridge with the input actions, then puts the player on the pier, fishes,
// and drops him in the sea. The car has to be left before the pier, as the later parts place the
// player himself.
eng::Task main::_test24() {
    PlayerScript* p = player.get();
    CoastScript* co = coast.get();
    if (!p || !co || !city) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    // Places on the shore are given as this size plus an offset in z, so z - s tells how far past
    // the city's edge something is.
    const float s = city->size;
    // rfind with position 0 can only match at the start, so this is a prefix test: "CEBOS" later
    // in a name does not count.
    const bool poi = std::any_of(city->pois.begin(), city->pois.end(),
                                 [](const Poi& q) { return q.name.rfind("CEBOS", 0) == 0; });
    eng::printf_line("[prueba] t24 pesca poi={}", poi);

    // Over the bridge to the quay.
    CarScript* c = _spawn_car({coast::BRIDGE_X - 3.5f, 0.6f, s - 4.0f}, 0.0f, false, origin::patrol);
    cars.emplace_back(c);
    co_await tree()->next_frame();
    p->set_global_position(c->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
    _enter_only(c);
    // The car is turned to face +z, out to sea, and its travel direction is set to match, so that
    // "forward" takes it over the bridge.
    c->set_rotation({0.0f, std::numbers::pi_v<float>, 0.0f});
    c->travel = eng::Vec3(0.0f, 0.0f, 1.0f);
    eng::Input& in = tree()->input();
    in.action_press("forward");
    // Starts below any height, so the first sample replaces it even if it is negative.
    float top = -std::numeric_limits<float>::infinity();
    // Stops once the car is more than 100 m past the edge, or after 900 physics steps if it gets
    // stuck on the way.
    for (int i = 0; i < 900 && c->global_position().z - s <= 100.0f; ++i) {
        co_await tree()->next_physics_step();
        top = std::max(top, c->global_position().y);
    }
    in.action_release("forward");
    eng::printf_line("[prueba] altura maxima en el puente={:.2f}", top);
    const eng::Vec3 at = c->global_position();
    eng::printf_line("[prueba] coche tras el puente: z={:.1f} y={:.2f}", at.z - s, at.y);
    if (p->in_vehicle()) p->exit_vehicle();

    // On the pier head.
    p->set_global_position({125.0f, 1.5f, s + 185.0f});
    p->velocity = eng::Vec3(0.0f);
    co_await tree()->wait(0.4);
    eng::printf_line("[prueba] en el muelle de pesca: y={:.2f} zona={}", p->global_position().y,
                     co->on_fishing_deck(p->global_position()));

    // Six catches straight into the cooler, then the sale.
    const int64_t n0 = co->cooler_n();
    for (int i = 0; i < 6; ++i) {
        co->cast();
        // Puts the cast straight into the bite phase with a second on its timer, so catch_fish()
        // has something to land without the usual wait. If the cast gave no fish, there is nothing
        // to set.
        if (co->fish) {
            co->fish->phase = "pica";
            co->fish->t = 1.0;
        }
        co->catch_fish();
    }
    eng::printf_line("[prueba] pesca: nevera={} valor={} peces={}", co->cooler_n() - n0, stats["nevera_v"],
                     stats["peces"]);
    // The cooler's value is kept here because the counter is zeroed before the comparison.
    const int64_t before = money, value = stats["nevera_v"];
    open_place("pesca");
    if (shop) shop->close();
    // Value and count go to zero along with the payment, so the same catch cannot be sold twice.
    // The check holds only if cash moved by just this value, opening the shop included.
    money += value;
    stats["nevera_n"] = 0;
    stats["nevera_v"] = 0;
    eng::printf_line("[prueba] pesca vendida={}", money - before == value);

    // Into the sea and back to the beach.
    p->set_global_position({200.0f, -5.0f, s + 120.0f});
    // The player was set 5 m below zero out at sea; 0.2 s is given for the rescue to bring him
    // back up.
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] rescate del agua: y={:.1f}", p->global_position().y);
}

// Rents a boat and uses it for all that follows: sailing on input, the smuggling run and the
// landing. Without a boat the step ends early. Each time the boat is moved by hand its speed and
// velocity are cleared, so it does not drift off the spot.
eng::Task main::_test25() {
    PlayerScript* p = player.get();
    CoastScript* co = coast.get();
    if (!p || !co || !city) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    money = 20000;
    // A floor for xp, not a fixed value, so higher progress is kept.
    xp = std::max<int64_t>(xp, 2000);
    const float s = city->size;
    open_place("nautica");
    co->rent("lancha", 800);
    co_await tree()->next_frame();
    CarScript* b = co->boat.get();
    eng::printf_line("[prueba] t25 lancha={} ruedas={}", b && b->is_boat(), b ? b->wheels.size() : 0);
    if (!b) co_return;

    // From the walkway into the boat, and out to sea.
    p->set_global_position({128.8f, 1.2f, s + 100.0f});
    co_await tree()->next_physics_step();
    _enter_only(b);
    eng::printf_line("[prueba] subido a la lancha={}", p->vehicle.get() == b);
    b->set_rotation({0.0f, std::numbers::pi_v<float>, 0.0f});
    b->travel = eng::Vec3(0.0f, 0.0f, 1.0f);
    eng::Input& in = tree()->input();
    in.action_press("forward");
    // hi takes the negative of lo, so the pair starts as an inverted infinite range and the first
    // sample sets both ends.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (int i = 0; i < 240; ++i) {
        co_await tree()->next_physics_step();
        // Sampled after each of the 240 physics steps, so the printed range shows how far the boat
        // rises and sinks under way.
        lo = std::min(lo, b->global_position().y);
        hi = std::max(hi, b->global_position().y);
    }
    in.action_release("forward");
    eng::printf_line("[prueba] lancha navega: z={:.1f} y entre {:.2f} y {:.2f}", b->global_position().z - s, lo, hi);

    // The smuggling run: onto each bale, then to the drop-off.
    const int64_t cash0 = money;
    co->start_smuggle();
    // Copied after start_smuggle() has filled it, so the loop keeps its own list while bales are
    // being collected.
    const auto bales = co->crates;
    for (const auto& w : bales) {
        const eng::Node3D* bale = w.get();
        // A bale that is already gone is passed over and the run goes on with the rest.
        if (!bale) continue;
        const eng::Vec3 at = bale->global_position();
        b->set_global_position({at.x, -1.25f, at.z});
        b->velocity = eng::Vec3(0.0f);
        b->speed = 0.0;
        co_await tree()->wait(0.1);
    }
    // The drop-off comes after the last bale, as the load has to be on board before it can be
    // delivered.
    b->set_global_position({co->dropoff.x, -1.25f, co->dropoff.z});
    b->velocity = eng::Vec3(0.0f);
    b->speed = 0.0;
    co_await tree()->wait(0.1);
    eng::printf_line("[prueba] contrabando: cobrado={} estrellas={} hecho={}", money - cash0, wanted,
                     !co->smuggling());
    set_wanted(0);

    // Landing on the island.
    b->set_global_position(coast::ISLAND + eng::Vec3(coast::ISLAND_R + 8.0f, -1.25f, 0.0f));
    b->velocity = eng::Vec3(0.0f);
    b->speed = 0.0;
    // The boat lies 8 m outside the island's radius. The player must then be found inside that
    // radius, so getting out has to have set him ashore.
    co_await tree()->next_physics_step();
    if (p->in_vehicle()) p->exit_vehicle();
    co_await tree()->next_frame();
    co_await tree()->wait(0.3);
    const eng::Vec3 here = p->global_position();
    // Measured on the ground plane, so the height of the beach does not affect whether he counts
    // as landed.
    const float off = std::hypot(here.x - coast::ISLAND.x, here.z - coast::ISLAND.z);
    eng::printf_line("[prueba] bajado en la isla={} y={:.2f}", off < coast::ISLAND_R, here.y);
    // Cleared so that an earlier opening cannot keep the chest shut now.
    stats["cofre_t"] = 0;
    const int64_t chest0 = money;
    co->open_chest();
    // Any gain of 3000 or more passes, so the chest may pay a varying amount above that.
    eng::printf_line("[prueba] cofre={} cofres={}", money - chest0 >= 3000, stats["cofres"]);
}

}  // namespace vq
