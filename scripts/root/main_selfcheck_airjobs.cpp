// Self-check steps of the helicopter jobs (46) and the boat race (47).
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/coast.h"

namespace vq {

namespace {
// Set down where it is told, still.
void place(car* v, const eng::Vec3& at) {
    // A null vehicle is left alone, so a caller may hand over what a weak handle returns without
    // testing it first.
    if (!v) return;
    v->set_global_position(at);
    // speed and velocity are separate fields; clearing just one would leave the other with the
    // motion from before the move.
    v->speed = 0.0;
    v->velocity = eng::Vec3(0.0f);
}
}  // namespace

// Runs as a coroutine: each co_await hands control back to the tree, and the helicopter may be
// freed meanwhile. So it is held by a weak handle and tested again after waits. Results are
// printed, not asserted.
eng::Task main::_test46() {
    ArsenalScript* a = arsenal.get();
    AirJobsScript* j = airjobs.get();
    PlayerScript* p = player.get();
    if (!a || !j || !p) co_return;
    // 1. In a rented helicopter, the air-jobs menu.
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    money = 90'000;
    eng::Weak<CarScript> hw(a->rent_heli());
    co_await tree()->next_physics_step();
    if (!hw) co_return;
    p->velocity = eng::Vec3(0.0f);
    p->set_global_position(hw->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
    co_await tree()->next_physics_step();
    _enter_only(hw.get());
    co_await tree()->wait(0.2);
    j->open_menu();
    eng::printf_line("[prueba] t46 menu aereo={}", shop && shop->open_now());
    if (shop) shop->close();

    // 2. Air smuggling: a load over every zone from 30 m up.
    int64_t before = money;
    j->start("drop");
    // A copy of the list, because drop() works on the running job while this loop is still walking
    // the zones.
    const std::vector<eng::Weak<eng::Node3D>> zones = j->zones;
    for (const auto& zw : zones) {
        if (!hw || !zw || !j->job) break;
        place(hw.get(), zw->global_position() + eng::Vec3(0.0f, 30.0f, 0.0f));
        co_await tree()->next_physics_step();
        // The step just awaited may have freed either node, and both are dereferenced next.
        if (!hw || !zw) break;
        j->drop(zw.get(), hw->global_position());
    }
    // The baseline was taken after the rental, so the hire price is not in this figure. The job
    // counts as finished once j->job is empty.
    eng::printf_line("[prueba] t46 contrabando cobrado={} fin={}", money - before, !j->job);
    set_wanted(0);

    // 3. The ring race, ring by ring.
    before = money;
    j->start("rings");
    // The target is asked for anew each round, so a ring that did not register is tried again. Ten
    // rounds of 0.12 s bound the race at about 1.2 s of waiting.
    for (int k = 0; k < 10 && j->job && hw; ++k) {
        const auto at = j->target();
        if (!at) break;
        place(hw.get(), *at);
        co_await tree()->wait(0.12);
    }
    eng::printf_line("[prueba] t46 anillos cobrado={} mejor={}", money - before, stat("anillos_mejor"));
    // Back to the pad before getting out, so that the player does not leave the helicopter in the
    // air at the last ring.
    if (hw) place(hw.get(), a->pad + eng::Vec3(0.0f, 0.6f, 0.0f));
    co_await tree()->next_physics_step();
    if (p->in_vehicle()) p->exit_vehicle();
}

eng::Task main::_test47() {
    CoastScript* co = coast.get();
    AirJobsScript* j = airjobs.get();
    PlayerScript* p = player.get();
    if (!co || !j || !p) co_return;
    // 1. A rented boat and the race's line.
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    money = 90'000;
    open_place("nautica");
    co->rent("lancha", 800);
    if (shop) shop->close();
    co_await tree()->next_frame();
    // The boat is read from co->boat a frame after the rental and held weakly; with no boat the
    // step ends here.
    eng::Weak<CarScript> bw(co->boat.get());
    if (!bw) co_return;
    const eng::Vec3 b = bw->global_position();
    p->velocity = eng::Vec3(0.0f);
    p->set_global_position({b.x, 1.2f, b.z});
    co_await tree()->next_physics_step();
    _enter_only(bw.get());
    co_await tree()->wait(0.2);
    j->start("boat");
    eng::printf_line("[prueba] t47 boyas={} texto={}", j->rings.size(), j->text());

    // 2. Buoy by buoy round the island.
    const int64_t before = money;
    // Copied after start("boat") has filled the list, so the loop does not depend on what the job
    // does to its rings during the waits.
    const std::vector<eng::Weak<eng::Node3D>> buoys = j->rings;
    for (const auto& w : buoys) {
        if (!j->job || !bw || !w) break;
        const eng::Vec3 at = w->global_position();
        // Only x and z come from the buoy. The height is the fixed -1.25 used for boats on the
        // water, whatever height the buoy's node has.
        place(bw.get(), {at.x, -1.25f, at.z});
        co_await tree()->wait(0.12);
    }
    eng::printf_line("[prueba] t47 lanchas cobrado={} mejor={}", money - before, stat("lanchas_mejor"));
    if (p->in_vehicle()) p->exit_vehicle();
}

}  // namespace vq
