// Street races: the race menu, the seeded course over the road graph, the gold
// gate, the countdown, the checkpoints and the pay at the finish.
#include "root/main.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/racers.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color RING_GOLD{1.0f, 0.85f, 0.2f};
constexpr eng::Color GLOW_GOLD{1.0f, 0.8f, 0.2f};
constexpr eng::Color LABEL_GOLD{1.0f, 0.85f, 0.25f};
constexpr eng::Color WHITE{1.0f, 1.0f, 1.0f};
constexpr eng::Color RACE_BLUE{0.4f, 0.75f, 1.0f};
constexpr eng::Color FAIL_RED{1.0f, 0.45f, 0.4f};
constexpr eng::Color WIN_GOLD{1.0f, 0.85f, 0.3f};

// Measured on the ground plane and compared strictly, so a car at exactly 9.0 has not arrived. It
// is wider than the 7.2 given to the ring's torus, so passing just outside the ring still counts.
constexpr double CHECK_REACH = 9.0;
// Seconds in one stretch without a vehicle before the race is dropped; getting back in sets the
// count to zero.
constexpr double OFF_LIMIT = 6.0;
// Race 2 seeds its walk with 7700 + 977 * 2 = 9654. Changing either number moves the checkpoints
// of the races, and peers using different numbers would no longer share a course.
constexpr uint64_t COURSE_SEED = 7700;
constexpr uint64_t COURSE_STEP = 977;
constexpr float GATE_UP = 3.0f;
constexpr float LABEL_UP = 11.5f;

// Ground distance only: height is ignored, so a checkpoint can be taken from a bridge above it or
// a dip below.
double flat(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

bool valid_race(int n) { return n >= 0 && static_cast<size_t>(n) < main::RACES.size(); }

// Both casts are unchecked and rely on _race_gate having built the ring as a mesh instance with a
// standard material. A null ring gives null, which the caller tests.
eng::StandardMaterial* ring_material(eng::Node3D* ring) {
    auto* mi = static_cast<eng::MeshInstance3D*>(ring);
    return mi ? static_cast<eng::StandardMaterial*>(mi->material_override.get()) : nullptr;
}
}  // namespace

// ---- the course -----------------------------------------------------------------------

glm::ivec2 main::race_step(const glm::ivec2& cur, const glm::ivec2& prev, eng::Random& walk) {
    // The draw below picks by position in this list, so its order matters as much as the seed.
    std::vector<Crossing> opts = CityScript::neighbors(cur);
    // Removes the crossing just left so the walk does not double back. At a dead end it is the one
    // option, and it stays so that the walk can turn round.
    if (opts.size() > 1) std::erase(opts, prev);
    // Raw mod the count, whatever the count, so every peer draws alike.
    return opts.empty() ? cur : opts[walk.index(static_cast<uint32_t>(opts.size()))];
}

// Walks the road graph from the crossing nearest the start as the city resolves it, and returns
// one point per checkpoint. The result depends only on the race number, that crossing and the road
// graph; an invalid number gives an empty list.
std::vector<eng::Vec3> main::race_course(int n, const eng::Vec3& from) {
    std::vector<eng::Vec3> cps;
    if (!valid_race(n)) return cps;
    // Never the global generator: every peer walks the same course.
    eng::Random walk(COURSE_SEED + COURSE_STEP * static_cast<uint64_t>(n));
    Crossing cur = CityScript::idx_of(from);
    Crossing prev{-1, -1};
    const int count = RACES[static_cast<size_t>(n)].checkpoints;
    cps.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Two street steps per checkpoint, with only the second crossing kept: 5 checkpoints take
        // 10 steps. Only the immediate way back is excluded, so a course may pass the same
        // crossing again.
        for (int step = 0; step < 2; ++step) {
            const Crossing next = race_step(cur, prev, walk);
            prev = cur;
            cur = next;
        }
        cps.push_back(CityScript::intersection(cur));
    }
    return cps;
}

void main::_start_race(int n) {
    // The number may come from another player's challenge.
    if (!valid_race(n)) return;
    // Without a player the course starts at the city's spawn point, and without a city at the
    // origin.
    const eng::Vec3 at = player ? player->global_position() : (city ? city->spawn_point : eng::Vec3(0.0f));
    RaceRun run;
    run.id = n;
    run.cps = race_course(n, at);
    // Adds straight legs, beginning with the one from the start position to the first checkpoint.
    // Two 100-unit streets round a corner count as about 141, not 200, and the target time is
    // worked out from that shorter sum.
    double length = 0.0;
    eng::Vec3 last = at;
    for (const eng::Vec3& cp : run.cps) {
        length += flat(last, cp);
        last = cp;
    }
    run.par = race_par(length);
    // Replaces a race already running; the check against that sits in the menu callback, not here.
    // Nothing here sets the clock, so the countdown length is whatever a new RaceRun starts with.
    race = std::move(run);
    if (hud) {
        hud->show_msg(RACES[static_cast<size_t>(n)].name, RACE_BLUE, 2.0);
        hud->add_chat(fmt::format("Tiempo objetivo: {}", _fmt_time(race->par)), RACE_BLUE);
    }
    if (sfx) sfx->play("levelup", -6.0);
}

// ---- the menu ---------------------------------------------------------------------------

void main::_open_races() {
    if (!shop || !player || !player->in_vehicle()) return;
    std::vector<PlaceItem> items;
    for (size_t n = 0; n < RACES.size(); ++n) {
        const RaceRow& r = RACES[n];
        // Records are keyed by the race's index written as text, so reordering RACES would attach
        // old times to other races. A stored time of zero or less counts as no record, here and in
        // the other readers.
        auto rec = records.find(std::to_string(n));
        const bool has_rec = rec != records.end() && rec->second > 0.0;
        PlaceItem it;
        it.name = r.name;
        it.desc = fmt::format("{} controles  ·  premio {} €  ·  récord: {}", r.checkpoints, fmt(r.reward),
                              has_rec ? _fmt_time(rec->second) : std::string("sin marca"));
        it.price = -1;
        it.label = "Correr";
        // Decided once, when the menu is built; the callback tests the same conditions again
        // because either may change while the menu is open.
        it.enabled = !race && wanted == 0;
        it.cb = [this, n] {
            if (shop) shop->close();
            if (race || wanted > 0) return;
            _start_race(static_cast<int>(n));
        };
        items.push_back(std::move(it));
    }
    if (racers)
        if (auto d = racers->drift_item()) items.push_back(std::move(*d));
    shop->show_place("CARRERAS CALLEJERAS",
                     "Pasa por las columnas azules lo más rápido que puedas. Si bates el tiempo objetivo cobras el "
                     "premio entero. Con la policía detrás no se corre.",
                     std::move(items));
}

// ---- the gate ---------------------------------------------------------------------------

void main::_race_gate(const eng::Vec3& cp, std::optional<eng::Vec3> nxt, bool last) {
    // Built on first use, then moved and recoloured for each later checkpoint and race. The
    // pointers are kept before add_child takes over the node.
    if (!race_gate) {
        auto g = std::make_unique<eng::Node3D>("RaceGate");
        auto mat = std::make_shared<eng::StandardMaterial>(RING_GOLD);
        mat->emission_enabled = true;
        mat->emission = GLOW_GOLD;
        mat->emission_energy = 2.5f;
        auto* ring = g->make_child<eng::MeshInstance3D>(eng::Mesh::torus(6.6f, 7.2f, 48), mat);
        ring->set_name("Ring");
        ring->set_position({0.0f, GATE_UP, 0.0f});
        // Upright, its hole along the node's z, so a car heading for the next checkpoint drives through.
        ring->set_rotation({1.57079632679f, 0.0f, 0.0f});
        ring->cast_shadow = false;
        auto* label = g->make_child<eng::Label3D>("1 / 1");
        label->set_name("Label");
        label->set_position({0.0f, LABEL_UP, 0.0f});
        label->billboard = eng::Billboard::Enabled;
        label->font_size = 160;
        label->pixel_size = 0.02f;
        label->outline_size = 24;
        race_ring = ring;
        race_label = label;
        race_gate = g.get();
        add_child(std::move(g));
    }
    eng::Node3D* g = race_gate.get();
    g->set_visible(true);
    // Uses ground height zero rather than the checkpoint's own y, so the ring's centre is always
    // at GATE_UP.
    g->set_global_position({cp.x, 0.0f, cp.z});
    if (nxt) {
        const double dx = static_cast<double>(nxt->x) - cp.x, dz = static_cast<double>(nxt->z) - cp.z;
        // Yaw that turns the node's z axis towards the next checkpoint: dx = 10, dz = 0 gives a
        // quarter turn. With no next point, or one nearly on the same spot, the old yaw stays, so
        // the last gate keeps facing along the leg that led to it.
        if (std::hypot(dx, dz) > 0.1) g->set_rotation({0.0f, static_cast<float>(std::atan2(dx, dz)), 0.0f});
    }
    if (auto* mat = ring_material(race_ring.get())) {
        // Set both ways on each call, since the same ring goes from the white finish back to gold
        // for the next race.
        mat->albedo_color = last ? WHITE : RING_GOLD;
        mat->emission = last ? WHITE : GLOW_GOLD;
    }
    if (auto* label = static_cast<eng::Label3D*>(race_label.get())) {
        const int total = race ? static_cast<int>(race->cps.size()) : 1;
        // The index counts from zero, so i = 2 of 5 reads "3 / 5"; the clamp keeps it from passing
        // the total.
        const int at = race ? std::min(race->i, total - 1) + 1 : 1;
        label->text = last ? std::string("META") : fmt::format("{} / {}", at, total);
        label->modulate = last ? WHITE : LABEL_GOLD;
    }
    if (eng::Node3D* ring = race_ring.get()) {
        // Swings the scale between 0.96 and 1.04 about every 785 ms (2π / 0.008). It only moves
        // because _update_race calls this method every frame.
        const double ms = static_cast<double>(eng::clock().ms_since_start());
        const float s = static_cast<float>(1.0 + 0.04 * std::sin(ms * 0.008));
        ring->set_scale({s, s, s});
    }
}

// ---- every frame ------------------------------------------------------------------------

void main::_update_race(double delta) {
    if (!race) {
        // The one place that hides the gate: code that ends a race just resets it, and the next
        // frame lands here.
        if (eng::Node3D* g = race_gate.get(); g && g->visible()) g->set_visible(false);
        return;
    }
    // This reference dies with race.reset(), also inside _finish_race, so every path that ends the
    // race must return without touching r again.
    RaceRun& r = *race;
    const size_t count = r.cps.size();
    if (count == 0) {
        race.reset();
        return;
    }
    // One clock serves both phases: below zero it is the countdown, from zero on the race time.
    r.t += delta;
    PlayerScript* p = player.get();
    CarScript* v = p ? p->vehicle.get() : nullptr;
    if (r.t < 0.0) {
        // Rounds up, so -2.4 shows 3 and -0.3 shows 1. The stored cd limits message and click to
        // the frames where the number changes.
        const int k = static_cast<int>(std::ceil(-r.t));
        if (k != r.cd) {
            r.cd = k;
            if (hud) hud->show_msg(std::to_string(k), RACE_BLUE, 2.0);
            if (sfx) sfx->play("click", -2.0);
        }
        if (v) {
            // Repeated each countdown frame to hold the car at the line; vertical velocity is left
            // alone so it can still settle on the ground.
            v->speed = 0.0;
            v->velocity.x = 0.0f;
            v->velocity.z = 0.0f;
        }
        _race_gate(r.cps[0], count > 1 ? std::optional<eng::Vec3>(r.cps[1]) : std::nullopt, count == 1);
        return;
    }
    if (!r.go) {
        r.go = true;
        // Drops the part of the frame that ran past zero, so timing starts at exactly 0.
        r.t = 0.0;
        if (hud) hud->show_msg("¡YA!", RACE_BLUE, 2.0);
        if (sfx) sfx->play("levelup", -4.0);
    }
    const size_t i = static_cast<size_t>(std::max(r.i, 0));
    if (i >= count) {
        _finish_race();
        return;
    }
    _race_gate(r.cps[i], i + 1 < count ? std::optional<eng::Vec3>(r.cps[i + 1]) : std::nullopt, i + 1 == count);
    if (!v) {
        // The race clock keeps running meanwhile. Abandoning pays nothing and writes no record.
        r.off_t += delta;
        if (r.off_t > OFF_LIMIT) {
            race.reset();
            if (hud) hud->show_msg("Carrera abandonada", FAIL_RED, 2.5);
            return;
        }
    } else {
        r.off_t = 0.0;
    }
    // A checkpoint passed on foot within the grace seconds still counts.
    if (!p || flat(p->global_position(), r.cps[i]) >= CHECK_REACH) return;
    // At most one checkpoint is taken per frame, and only in order. The gate moves on with the
    // next frame's call.
    ++r.i;
    if (sfx) sfx->play("checkpoint");
    if (static_cast<size_t>(r.i) >= count) _finish_race();
}

void main::_finish_race() {
    if (!race) return;
    // A copy, because the race is reset below while its time and target are still needed for the
    // messages.
    const RaceRun r = *race;
    const RaceRow& def = RACES[static_cast<size_t>(std::clamp(r.id, 0, static_cast<int>(RACES.size()) - 1))];
    const double t = r.t;
    const bool ok = t <= r.par;
    const std::string key = std::to_string(r.id);
    auto rec = records.find(key);
    // Independent of the target time: a late finish can still set a record. The old time must be
    // read before the next line overwrites it.
    const bool beaten = rec == records.end() || !(rec->second > 0.0) || t < rec->second;
    if (beaten) records[key] = t;
    // Whole euros, in exact arithmetic: 35 % of the prize when late.
    int64_t reward = ok ? def.reward : def.reward * 35 / 100;
    // The racers are handed the full prize even when the player's own share was cut for being
    // late.
    if (racers && racers->active()) reward = add_capped(reward, racers->on_finish(def.reward), 0, SaveRecord::MAX_AMOUNT);
    announce(fmt::format("ha terminado «{}» en {}", def.name, _fmt_time(t)));
    money = add_capped(money, reward, 0, SaveRecord::MAX_AMOUNT);
    stats["ganado"] = add_capped(stat("ganado"), reward, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    if (ok) stats["carreras"] = add_capped(stat("carreras"), 1, 0, SaveRecord::MAX_STAT);
    // Comes after on_finish and announce, which still run with the race set.
    race.reset();
    add_xp(ok ? 250 : 80);
    if (hud) {
        hud->show_msg(fmt::format("META  {}{}  ·  +{} €", _fmt_time(t), beaten ? "  ¡RÉCORD!" : "", fmt(reward)),
                      WIN_GOLD, 4.0);
        hud->add_chat(fmt::format("{}: {} ({})", def.name, _fmt_time(t),
                                  ok ? "dentro del tiempo" : "fuera de tiempo, premio reducido"),
                      WIN_GOLD);
    }
    if (sfx) sfx->play("levelup");
    // Last, once record, money, stats and experience have all changed.
    _save();
}

// ---- the objective line -------------------------------------------------------------------

std::string main::race_text() const {
    if (!race) return {};
    const RaceRun& r = *race;
    auto rec = records.find(std::to_string(r.id));
    std::string best;
    if (rec != records.end() && rec->second > 0.0) best = " · récord " + _fmt_time(rec->second);
    const RacersScript* rv = racers.get();
    // The time is held at zero during the countdown, when the clock is negative.
    return fmt::format("CARRERA · control {}/{} · {}  (objetivo {}{}){}", r.i + 1, r.cps.size(),
                       _fmt_time(std::max(r.t, 0.0)), _fmt_time(r.par), best, rv ? rv->pos_text() : std::string());
}

}  // namespace vq
