/*
 * Runs four activities of the game in fast motion and prints their outcome: the garage places, a
 * hideout raid, survival waves and a raid on a business. Each step sets up stats and members by
 * hand, starts the activity through the crew object, lets frames or seconds pass, and reads the
 * result. The steps share the one live game state, so each notes the garage, weapon or business
 * data it is about to change and puts that back at its end. Money is not put back, which is why
 * rewards are printed as differences. The crew object must exist before any step runs.
 */
#include "root/main.h"

#include <map>
#include <string>

#include <fmt/format.h>

#include "activities/crew.h"
#include "activities/side.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "render/mesh_instance.h"
#include "world/city.h"

namespace vq {

namespace {

// A garage place without a car holds null, which is not an object and so prints as a dash.
std::string type_or_dash(const nlohmann::json& j) {
    const std::string t = j.is_object() ? eng::json_str(j, "type") : std::string();
    return t.empty() ? "-" : t;
}

// All upgrades start at level 0, so two such cars differ only in type and paint. The paint is
// given as hex digits without a leading sign.
nlohmann::json plain_car(const std::string& type, const char* paint) {
    return nlohmann::json{{"type", type},
                          {"paint", paint},
                          {"tune", {{"motor", 0}, {"frenos", 0}, {"blindaje", 0}, {"nitro", 0}}},
                          {"neon", ""}};
}

// Handles that are gone or of another class fail the cast and are skipped, as are people already
// down. The callers pass the crew's own lists, not copies, so take_hit must not add or remove
// entries while this loop runs.
void hit_all(const std::vector<eng::NodeHandle>& people) {
    for (const auto& h : people)
        if (auto* n = dynamic_cast<npc_mega*>(h.get()); n && !n->is_down)
            n->take_hit(999.0, n->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
}

}  // namespace

// ---- step 36: the extra garage places and the morning paper ------------------------------

eng::Task main::_test36() {
    CrewScript* c = crew.get();
    const nlohmann::json garage_was = garage;
    const auto places_was = garajes;
    const int64_t plazas_was = stat("plazas");
    // 1.
    money = 200'000;
    set_garage(nullptr);
    garajes = {nullptr, nullptr};
    stats["plazas"] = 0;
    open_place("guarida");
    stats["plazas"] = 2;
    set_garage(plain_car("muscle", "b31a1a"));
    // Parking comes between the two set_garage calls so that the first car is put away before the
    // second becomes the active one. The line printed next shows which car is in garajes[0] and
    // which is active.
    c->_park_active();
    set_garage(plain_car("deportivo", "1a4db3"));
    auto rows = c->garage_items();
    eng::printf_line("[prueba] t36 plazas={} plaza2={} activo={}", rows.size(), type_or_dash(garajes[0]),
                     type_or_dash(garage));
    // 2.
    if (!rows.empty() && rows.front().cb) {
        auto cb = rows.front().cb;
        cb();
    }
    eng::printf_line("[prueba] t36 cambiado activo={} plaza2={}", type_or_dash(garage), type_or_dash(garajes[0]));
    if (shop) shop->close();
    _save();
    size_t saved = 0;
    // The count comes from the file just written, not from memory. A file that can't be read, text
    // that is no JSON object, or a garajes that is no array all leave it at 0.
    if (auto text = eng::read_file_text(eng::user_path(SAVE_PATH)))
        if (auto j = eng::json_parse_object(*text); j && j->contains("garajes") && (*j)["garajes"].is_array())
            saved = (*j)["garajes"].size();
    eng::printf_line("[prueba] t36 guardado garajes={}", saved);
    // 3.
    if (mega) {
        stats["robos"] = stat("robos") + 4;
        mega->tod_prev = 0.08;
        time_of_day = 0.09;
        // Called directly with a clock set by hand, from 0.08 to 0.09, so the step need not wait
        // for that time of day.
        mega->_newspaper();
    }
    eng::printf_line("[prueba] t36 periodico ok");
    set_garage(garage_was);
    garajes = places_was;
    stats["plazas"] = plazas_was;
    co_await tree()->next_frame();
}

// ---- step 57: the katana and a hideout raid ----------------------------------------------

eng::Task main::_test57() {
    CrewScript* c = crew.get();
    PlayerScript* p = player.get();
    // Later steps find the melee weapon as it was.
    const int64_t melee_was = stat("melee");
    // 1.
    stats["melee"] = 0;
    // The stat was written directly, so the weapon has to be told. The same call follows each
    // change of the stat in this step.
    if (weapons) weapons->refresh_melee();
    const double before = side ? side->punch_damage() : 0.0;
    stats["melee"] = 2;
    if (weapons) weapons->refresh_melee();
    const double now = side ? side->punch_damage() : 0.0;
    const bool shown = weapons && weapons->melee_mesh && weapons->melee_mesh->visible();
    eng::printf_line("[prueba] t57 daño puño {} → katana {} visible={}", before, now, shown);
    // 2.
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    p->set_global_position(_poi_named("TU GUARIDA"));
    co_await tree()->next_physics_step();
    c->start_raid();
    eng::printf_line("[prueba] t57 asaltantes={}", c->raid.size());
    // Noted after the raid has started and before the first hit, so the difference printed below
    // covers the defence alone.
    const int64_t cash = money;
    hit_all(c->raid);
    // Two frames give the per-frame code time to see the raiders down before the money is read.
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t57 defendida cobrado={} defensas={}", money - cash, stat("guarida_defendida"));
    stats["melee"] = melee_was;
    if (weapons) weapons->refresh_melee();
}

// ---- step 84: survival waves -------------------------------------------------------------

eng::Task main::_test84() {
    CrewScript* c = crew.get();
    PlayerScript* p = player.get();
    // Later steps find the guns as they were.
    const auto owned_was = weapons ? weapons->owned : std::map<std::string, OwnedGun>{};
    const std::string cur_was = weapons ? weapons->cur : std::string();
    // 1.
    set_wanted(0);
    if (weapons) {
        weapons->owned["pistola"] = OwnedGun{12, 200};
        weapons->select("pistola");
    }
    c->start_survival();
    co_await tree()->wait(3.5);
    // The run can end during any wait, so surv is tested again at each use, and 0 is printed when
    // it is gone.
    const int wave = c->surv ? c->surv->wave : 0;
    const size_t enemies = c->surv ? c->surv->enemies.size() : 0;
    eng::printf_line("[prueba] t84 oleada={} enemigos={} texto={}", wave, enemies, c->surv_text());
    // 2.
    const int64_t cash = money;
    if (c->surv) hit_all(c->surv->enemies);
    co_await tree()->wait(5.5);
    eng::printf_line("[prueba] t84 oleada 2={} cobrado={}", c->surv ? c->surv->wave : 0, money - cash);
    // 3.
    p->health = 10.0;
    // With health cut to 10, the two frames show whether the run ends: an empty surv prints as
    // fin=true.
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t84 fin={} mejor={}", !c->surv, stat("oleada_max"));
    p->health = 100.0;
    if (weapons) {
        // The guns go back before select, so that cur_was is looked up among the restored ones and
        // not among those of this step.
        weapons->owned = owned_was;
        weapons->select(cur_was);
    }
}

// ---- step 91: a business raid, defended and lost -----------------------------------------

eng::Task main::_test91() {
    CrewScript* c = crew.get();
    // Kept apart from the data because a bar that was not owned must be erased at the end. Writing
    // null back would leave an entry that count("bar") still finds.
    const bool owned_bar = biz.count("bar") > 0;
    const nlohmann::json bar_was = owned_bar ? biz["bar"] : nlohmann::json();
    // 1.
    set_wanted(0);
    biz["bar"] = nlohmann::json{{"lvl", 1}, {"cash", 500.0}};
    c->start_biz_raid("bar");
    eng::printf_line("[prueba] t91 asalto={} gps={}", c->text(), job_target().has_value());
    // 2.
    const int64_t cash = money;
    if (c->braid) hit_all(c->braid->npcs);
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t91 defendido cobrado={} fin={}", money - cash, !c->braid);
    // 3.
    c->start_biz_raid("bar");
    // Nobody is hit this time: the second raid is cut short through its own state, so that it ends
    // as a loss without a long wait.
    if (c->braid) c->braid->t = 0.0;
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    // A missing cash entry also reads as 0.0. The bar was given 500 above, so a lower figure shows
    // what the raid took.
    eng::printf_line("[prueba] t91 saqueado caja={}", eng::json_real(biz["bar"], "cash", 0.0));
    if (owned_bar)
        biz["bar"] = bar_was;
    else
        biz.erase("bar");
}

}  // namespace vq
