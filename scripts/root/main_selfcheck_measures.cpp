// Self-check steps of the save's backup and of the measurements: frame time,
// the cost of each per-frame update and the time of a save. They only print.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "root/main.h"
#include "root/activity.h"
#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "activities/collect.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/fights.h"
#include "activities/heists.h"
#include "activities/jobs2.h"
#include "activities/nights.h"
#include "activities/racers.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "os/files.h"
#include "os/log.h"
#include "people/character.h"
#include "people/player.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/coast.h"
#include "world/life.h"

namespace vq {

namespace {

using Micro = std::chrono::duration<double, std::micro>;

// The node itself counts, so a leaf gives 1. The pointer must not be null.
size_t count_nodes(const eng::Node* n) {
    size_t total = 1;
    for (const auto& c : n->children()) total += count_nodes(c.get());
    return total;
}

// Counts each character apart from the player, whatever its role, so the figure is not limited to
// police. The player's own children are still searched.
size_t count_people(const eng::Node* n) {
    size_t total = dynamic_cast<const character*>(n) && !dynamic_cast<const main::PlayerScript*>(n) ? 1 : 0;
    for (const auto& c : n->children()) total += count_people(c.get());
    return total;
}

}  // namespace

// Both saves hold 12345, so the state before the last save has the same amount as the last one.
// That makes 12345 the expected value whichever of the two the load recovers.
eng::Task main::_test70() {
    money = 12345;
    _save();
    _save();
    const std::string path = eng::user_path(SAVE_PATH);
    eng::printf_line("[prueba] t70 bak existe={} tmp borrado={}", eng::path_exists(path + ".bak"),
                     !eng::path_exists(path + ".tmp"));
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // broken text is on disk before the load reads it. A named stream would still be open at that
    // point.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "{roto";
    // Without this, the old amount left in memory would look like a successful recovery.
    money = 0;
    _load();
    eng::printf_line("[prueba] t70 recuperado dinero={}", money);
    // Puts a whole save back over the broken one for whatever reads it next.
    _save();
    co_return;
}

// Measures two situations in turn: 240 frames at the spawn point without stars, then 120 frames
// with four. The averages divide by those same counts, so a changed loop length needs its divisor
// changed too.
eng::Task main::_test75() {
    if (player && player->vehicle) player->exit_vehicle();
    set_wanted(0);
    if (player && city) player->set_global_position(city->spawn_point);
    double sum = 0.0, worst = 0.0, physics = 0.0;
    for (int i = 0; i < 240; ++i) {
        co_await tree()->next_frame();
        sum += tree()->process_ms;
        worst = std::max(worst, tree()->process_ms);
        physics += tree()->physics_ms;
    }
    size_t live_cars = 0;
    // The list can hold handles whose car is gone; these add 0.
    for (const auto& c : cars) live_cars += c ? 1 : 0;
    eng::printf_line("[prueba] t75 proceso medio={:.2f} ms  max={:.2f} ms  fisica media={:.2f} ms  nodos={} coches={}",
                     sum / 240.0, worst, physics / 240.0, count_nodes(tree()->root()), live_cars);
    set_wanted(4);
    // These 240 frames are left out of the sum, so the second average describes the chase once
    // under way and not the burst of work when it starts.
    for (int i = 0; i < 240; ++i) co_await tree()->next_frame();
    sum = 0.0;
    for (int i = 0; i < 120; ++i) {
        co_await tree()->next_frame();
        sum += tree()->process_ms;
    }
    eng::printf_line("[prueba] t75 con 4 estrellas proceso medio={:.2f} ms  agentes={} nodos={}", sum / 120.0,
                     count_people(tree()->root()), count_nodes(tree()->root()));
    set_wanted(0);
}

// Builds a list of labelled calls, times each one 50 times in a row and prints the slowest. The
// calls are the live updates and not copies: at 0.016 s a call, 50 calls push a system 0.8 s ahead
// while the others stand still.
eng::Task main::_test76() {
    constexpr double STEP = 0.016;
    std::vector<std::pair<std::string, std::function<void()>>> calls;
    // Skips an activity that does not exist, so its label is simply missing from the output. The
    // raw pointers kept here last only for this function, which has no co_await and so lets no
    // frame pass between collecting and calling.
    auto tick = [&](const char* label, activity* a) {
        if (a) calls.emplace_back(label, [a] { a->tick(STEP); });
    };
    tick("mega", mega.get());
    tick("crew", crew.get());
    tick("arsenal", arsenal.get());
    tick("heists", heists.get());
    tick("fights", fights.get());
    tick("jobs2", jobs2.get());
    tick("nights", nights.get());
    tick("story2", story2.get());
    tick("airjobs", airjobs.get());
    tick("racers", racers.get());
    tick("collect", collect.get());
    tick("side", side.get());
    if (CoastScript* c = coast.get()) calls.emplace_back("coast", [c] { c->tick(STEP); });
    // Calls _process directly, outside the tree's own frame, so only the node's own work is timed
    // and not that of its children.
    auto node = [&](const char* label, eng::Node* n) {
        if (n) calls.emplace_back(label, [n] { n->_process(STEP); });
    };
    if (TerrScript* t = terr.get()) calls.emplace_back("terr", [t] { t->update(STEP); });
    if (EventsScript* e = events.get()) calls.emplace_back("events", [e] { e->update(STEP); });
    if (WeaponsScript* w = weapons.get()) calls.emplace_back("weapons", [w] { w->update(STEP); });
    calls.emplace_back("police", [this] { _update_police(STEP); });
    calls.emplace_back("pois", [this] { _update_pois(STEP); });
    calls.emplace_back("gps", [this] { _update_gps(STEP); });
    if (CityScript* c = city.get()) calls.emplace_back("props", [c] { c->update_props(STEP); });
    calls.emplace_back("daylight", [this] { _update_daylight(STEP); });
    calls.emplace_back("logros", [this] { _check_logros(); });
    node("life", life.get());
    node("hud", hud.get());
    node("citysound", citysound.get());

    std::vector<std::pair<double, std::string>> results;
    // The clock is read once around all 50 calls, as a single short call could be lost in the
    // clock's own cost. The loop and the std::function call are part of the figure.
    for (const auto& [label, call] : calls) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i) call();
        results.emplace_back(Micro(std::chrono::steady_clock::now() - start).count() / 50.0, label);
    }
    // Slowest first; equal times keep the order in which the calls were added.
    std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Only the first twelve results are shown, cut to whole microseconds: 0.9 prints as 0 and 12.7
    // as 12.
    std::string line = "[prueba] t76 µs/llamada: ";
    for (size_t i = 0; i < results.size() && i < 12; ++i)
        line += fmt::format("{}={} ", results[i].second, static_cast<int64_t>(results[i].first));
    eng::print_line(line);
    co_return;
}

// The saves run back to back with no frame between them. The total is cut to whole milliseconds
// but the average is taken from the full value: 45.8 ms prints as 45 and 2.29.
eng::Task main::_test83() {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) _save();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    eng::printf_line("[prueba] t83 guardar x20 = {} ms ({:.2f} ms cada uno)", static_cast<int64_t>(ms), ms / 20.0);
    co_return;
}

}  // namespace vq
