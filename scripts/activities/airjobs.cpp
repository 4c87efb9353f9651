/*
 * Runs one job at a time for the vehicle the player drives: dropping three crates from the air, or
 * racing through rings by air or past buoys by boat. tick() offers jobs, ends one when its vehicle
 * is left and moves the clock; start() builds the zones or rings. _drops() and _follow_rings()
 * lead to the steps that raise job->i, which counts what is done and in a race also indexes the
 * current ring. The last step pays and calls end(), which clears job, so code after it must not
 * read job. _ready() must run before a race, as it makes the rings' materials.
 */
#include "activities/airjobs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "combat/fx.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/coast.h"

namespace vq {

namespace {
constexpr eng::Color AMBER{1.0f, 0.8f, 0.2f};
constexpr eng::Color AMBER_GLOW{1.0f, 0.7f, 0.1f};
constexpr eng::Color GREEN{0.2f, 1.0f, 0.4f};
constexpr eng::Color ZONE_GREEN{0.3f, 1.0f, 0.4f, 0.18f};
constexpr eng::Color ZONE_DONE{1.0f, 0.85f, 0.2f, 0.12f};
constexpr eng::Color CRATE_BROWN{0.45f, 0.3f, 0.15f};
constexpr eng::Color DROP_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color BOAT_BLUE{0.4f, 0.8f, 1.0f};
constexpr eng::Color RING_GOLD{1.0f, 0.8f, 0.3f};
constexpr eng::Color POLICE_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color ENDED_ORANGE{1.0f, 0.7f, 0.4f};
// Measures of what is drawn. Whether a ring or zone counts as reached is decided by RING_REACH,
// BUOY_REACH and ZONE_REACH, so a change here alters the picture and not the difficulty.
constexpr float RING_INNER = 6.0f;
constexpr float RING_OUTER = 7.0f;
constexpr float ZONE_RADIUS = 9.0f;
constexpr float ZONE_HEIGHT = 60.0f;
constexpr float CRATE_SIZE = 1.0f;
constexpr float CRATE_BELOW = 2.5f;
// Seconds until a dropped crate is removed.
constexpr double CRATE_LIFE = 12.0;
constexpr int PASS_SPARKS = 26;
constexpr float GROW_TO = 1.6f;
constexpr double GROW_TIME = 0.35;

// Leaves height out, so a zone on the ground or a buoy can be compared with a vehicle at another
// height.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Returns the first mesh among the direct children, whatever its shape; drop() uses it for a
// zone's column too. A second mesh on a ring or zone would have to be added after the one to
// recolour.
eng::MeshInstance3D* torus_of(eng::Node3D* ring) {
    if (!ring) return nullptr;
    for (auto& ch : ring->children())
        if (auto* m = dynamic_cast<eng::MeshInstance3D*>(ch.get())) return m;
    return nullptr;
}

// Null when there is no game, no player or no vehicle, so callers need a single check.
car* driven(vq::main* m) {
    auto* p = m ? m->player.get() : nullptr;
    return p ? p->vehicle.get() : nullptr;
}
}  // namespace

std::vector<eng::Vec3> airjobs::ring_points() {
    std::vector<eng::Vec3> out;
    for (const RingRow& r : RING_TABLE) {
        eng::Vec3 p = city::intersection({r.col, r.row});
        p.y = r.height;
        out.push_back(p);
    }
    return out;
}

// Gives BUOYS + 1 points, because the first one comes again as the finish.
std::vector<eng::Vec3> airjobs::buoy_points() {
    std::vector<eng::Vec3> out;
    for (int k = 0; k < BUOYS; ++k) {
        // The circle starts at a quarter turn back, where cos is 0 and sin is -1: the first buoy
        // has the island's x and lies BUOY_CIRCLE towards negative z.
        const double a = -std::numbers::pi / 2.0 + k * 2.0 * std::numbers::pi / BUOYS;
        out.emplace_back(coast::ISLAND.x + BUOY_CIRCLE * static_cast<float>(std::cos(a)), BUOY_Y,
                         coast::ISLAND.z + BUOY_CIRCLE * static_cast<float>(std::sin(a)));
    }
    out.push_back(out.front());  // the finish
    return out;
}

// Full prize up to 40 s, then 50 less per second, down to 600 from 128 s on. A time of 60 s gives
// 5000 - 20 * 50 = 4000. A time that is not a number ends at the lowest prize.
int64_t airjobs::boat_prize(double t) {
    const double p = std::clamp(5000.0 - (t - 40.0) * 50.0, 600.0, 5000.0);
    return static_cast<int64_t>(std::isfinite(p) ? p : 600.0);
}

// Same shape as boat_prize(): 6000 up to 45 s, then 60 less per second, never under 800. A time of
// 60 s gives 6000 - 15 * 60 = 5100. The menu text names the 6.000 separately.
int64_t airjobs::ring_prize(double t) {
    const double p = std::clamp(6000.0 - (t - 45.0) * 60.0, 800.0, 6000.0);
    return static_cast<int64_t>(std::isfinite(p) ? p : 800.0);
}

void airjobs::_ready() {
    // try_emplace() adds a zero where the key is absent and leaves an existing count or record as
    // it is.
    if (main)
        for (const char* k : {"contrabando_aereo", "anillos_mejor"}) main->stats.try_emplace(k, 0);
    // All rings share these two materials, so changing a colour on one of them would show on every
    // ring that uses it. _highlight() swaps the material instead.
    amber_ = std::make_shared<eng::StandardMaterial>(AMBER);
    amber_->emission_enabled = true;
    amber_->emission = AMBER_GLOW;
    amber_->emission_energy = 1.5f;
    green_ = std::make_shared<eng::StandardMaterial>(GREEN);
    green_->emission_enabled = true;
    green_->emission = GREEN;
    green_->emission_energy = 1.5f;
}

// ---- the objective --------------------------------------------------------------------------

std::string airjobs::text() const {
    if (!job) return {};
    if (job->kind == "drop") return fmt::format("CONTRABANDO AÉREO · zonas {}/3 · [E] para soltar", job->i);
    // Passed rings stay in the list, hidden, so the total does not shrink during a race. For boats
    // it includes the finish.
    return fmt::format("{} · {}/{} · {}", job->kind == "boat" ? "LANCHAS" : "ANILLOS", job->i, rings.size(),
                       main::_fmt_time(job->t));
}

// For a drop this is the first zone in creation order without the "hecho" tag, not the nearest
// one. In a race it is the current ring. Empty without a job or when nothing is left.
std::optional<eng::Vec3> airjobs::target() const {
    if (!job) return std::nullopt;
    if (job->kind == "drop") {
        for (const auto& w : zones)
            if (const eng::Node3D* z = w.get(); z && !z->has_tag("hecho")) return z->global_position();
        return std::nullopt;
    }
    const size_t i = static_cast<size_t>(std::max(job->i, 0));
    if (i < rings.size())
        if (const eng::Node3D* r = rings[i].get()) return r->global_position();
    return std::nullopt;
}

// ---- the helipad menu -----------------------------------------------------------------------

void airjobs::open_menu() {
    if (!main || !main->shop) return;
    PlaceItem drop_row;
    drop_row.name = "Contrabando aéreo";
    drop_row.desc =
        "Suelta 3 paquetes sobre las zonas marcadas pulsando [E] a menos de 60 m de altura. Pago 7.500 €.";
    drop_row.label = "Aceptar";
    // Runs later, from the shop, so main is checked again. The shop closes before the job starts.
    drop_row.cb = [this] {
        if (!main) return;
        if (main->shop) main->shop->close();
        start("drop");
    };
    // The record is kept in tenths of a second, so 523 is shown as 52.3 s. Zero means no record
    // yet.
    const int64_t best = main->stat("anillos_mejor");
    PlaceItem ring_row;
    ring_row.name = "Carrera de anillos";
    ring_row.desc = fmt::format(
        "10 anillos entre los rascacielos. Premio según el tiempo (hasta 6.000 €). Mejor tiempo: {}",
        best > 0 ? main::_fmt_time(static_cast<double>(best) / 10.0) : std::string("sin marca"));
    ring_row.label = "Correr";
    ring_row.cb = [this] {
        if (!main) return;
        if (main->shop) main->shop->close();
        start("rings");
    };
    main->shop->show_place("TRABAJOS AÉREOS", "Solo para pilotos con estómago.", {drop_row, ring_row});
}

// ---- every frame ----------------------------------------------------------------------------

void airjobs::tick(double delta) {
    if (!main) return;
    // Keeps a bad frame time out of job->t, which would otherwise run backwards or stop being a
    // number and reach the prize and the record.
    if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
    car* v = driven(main);
    const bool pressed = tree() && tree()->input().is_action_just_pressed("interact");
    // The race is offered with the chat closed, no wanted level, and no prompt other than one
    // starting with "[F]", so other prompts are not overwritten. rfind() at position 0 tests the
    // start of the text.
    if (!job && v && v->is_boat() && !main->chat_open && main->wanted <= 0 &&
        (main->prompt.empty() || main->prompt.rfind("[F]", 0) == 0)) {
        main->prompt = "[E] Carrera de lanchas alrededor de la isla";
        if (pressed) start("boat");
        return;
    }
    // Has to come before the air jobs below, whose vehicle check would end a boat race at once.
    if (job && job->kind == "boat") {
        if (!v || !v->is_boat()) {
            end("Has dejado la lancha");
            return;
        }
        job->t += delta;
        _follow_rings(v->global_position());
        return;
    }
    if (!job) {
        // The distance to the pad includes height, so hovering far above it does not bring up the
        // menu.
        const auto* a = main->arsenal.get();
        if (v && v->is_air() && a && !main->chat_open && glm::distance(v->global_position(), a->pad) <= PAD_REACH) {
            main->prompt = "[E] Trabajos aéreos";
            if (pressed) open_menu();
        }
        return;
    }
    if (!v || !v->is_air()) {
        end("Has dejado el helicóptero");
        return;
    }
    // The clock runs for a drop as well, though neither its text nor its pay uses it.
    job->t += delta;
    if (job->kind == "drop") _drops();
    else _follow_rings(v->global_position());
}

// ---- starting and ending --------------------------------------------------------------------

void airjobs::start(const std::string& kind) {
    // An unknown kind is refused before the running job is touched.
    if (!main || (kind != "drop" && kind != "boat" && kind != "rings")) return;
    // One job at a time: whatever ran goes without a word.
    if (job) end("");
    job = AirJob{kind, 0.0, 0};
    hud* h = main->hud.get();
    if (kind == "drop") {
        auto& rng = eng::rng();
        // The picks are independent, so two zones may share an intersection. _drops() skips a
        // finished zone, and the next press then serves the other one.
        for (int k = 0; k < 3; ++k) {
            const int col = static_cast<int>(rng.range(0, 7));
            const int row = static_cast<int>(rng.range(0, 7));
            zones.emplace_back(_make_zone(city::intersection({col, row})));
        }
        if (h) h->big_screen("CONTRABANDO AÉREO", "Suelta los paquetes con [E] sobre las 3 zonas verdes", DROP_GREEN);
        if (rng.chance(SUSPICION)) {
            // Raises the wanted level to at least 2: 0 becomes 2, while 3 stays 3.
            main->set_wanted(std::max(main->wanted, 2));
            if (h) h->add_feed("¡La policía sospecha del vuelo!", POLICE_RED);
        }
    } else {
        for (const eng::Vec3& p : kind == "boat" ? buoy_points() : ring_points()) rings.emplace_back(_make_ring(p));
        // Needs the full list, since it also looks at the ring after the current one.
        _highlight();
        if (h) {
            if (kind == "boat")
                h->big_screen("CARRERA DE LANCHAS", "Da la vuelta a la isla pasando por las boyas", BOAT_BLUE);
            else
                h->big_screen("CARRERA DE ANILLOS", "Pasa por los 10 anillos lo más rápido que puedas", RING_GOLD);
        }
    }
    if (main->sfx) main->sfx->play("checkpoint");
}

// Ends a job whether it was finished, given up or replaced. An empty reason shows no message, and
// without a job nothing happens.
void airjobs::end(const std::string& why) {
    if (!job) return;
    _free_all();
    job.reset();
    if (!why.empty() && main && main->hud) main->hud->show_msg(why, ENDED_ORANGE, 2.5);
}

void airjobs::_free_all() {
    for (auto* list : {&zones, &rings}) {
        // A node may already be gone, hence the null check. Clearing the list drops the handles
        // whether or not their nodes were still there.
        for (auto& w : *list)
            if (eng::Node3D* n = w.get()) n->queue_free();
        list->clear();
    }
}

// ---- air smuggling --------------------------------------------------------------------------

eng::Node3D* airjobs::_make_zone(const eng::Vec3& at) {
    auto* z = make_child<eng::Node3D>("DropZone");
    // The height of the intersection is ignored and the column starts at y = 0.
    z->set_global_position({at.x, 0.0f, at.z});
    auto mat = std::make_shared<eng::StandardMaterial>(ZONE_GREEN);
    mat->unshaded = true;
    mat->transparent = true;
    mat->cull = eng::CullMode::Disabled;  // seen from inside the column too
    auto* col = z->make_child<eng::MeshInstance3D>(
        eng::Mesh::cylinder(ZONE_RADIUS, ZONE_RADIUS, ZONE_HEIGHT, 32, false, false), mat);
    col->set_name("Column");
    // Raised by half its height, 30 of 60, so that the column stands on the ground instead of
    // being half sunk.
    col->set_position({0.0f, ZONE_HEIGHT * 0.5f, 0.0f});
    col->cast_shadow = false;
    return z;
}

void airjobs::_drops() {
    car* v = driven(main);
    if (!v) return;
    const eng::Vec3 at = v->global_position();
    eng::Node3D* here = nullptr;
    for (const auto& w : zones) {
        eng::Node3D* z = w.get();
        if (!z || z->has_tag("hecho")) continue;
        // Takes the first open zone within reach, measured flat; the height has its own check
        // below, so that the pilot is told to descend.
        if (flat_distance(z->global_position(), at) <= ZONE_REACH) {
            here = z;
            break;
        }
    }
    if (!here) return;
    // Exactly at the ceiling still counts as low enough. The 60 m in this prompt and in the menu
    // are plain text and have to follow DROP_CEILING by hand.
    if (at.y > DROP_CEILING) {
        main->prompt = "Baja por debajo de 60 m para soltar el paquete";
        return;
    }
    main->prompt = "[E] Soltar el paquete";
    if (tree() && tree()->input().is_action_just_pressed("interact")) drop(here, at);
}

// Accepts just a zone of the running drop job that is not done yet; other calls change nothing.
void airjobs::drop(eng::Node3D* zone, const eng::Vec3& from) {
    if (!main || !job || job->kind != "drop" || !zone || zone->has_tag("hecho")) return;
    if (std::none_of(zones.begin(), zones.end(), [zone](const auto& w) { return w.get() == zone; })) return;
    // Set before anything else, so the same zone cannot count twice. target() and _drops() skip a
    // zone by this tag.
    zone->set_tag("hecho");
    // The crate is for show: without a city there is no body, but the drop still counts.
    if (auto* c = main->city.get()) {
        const eng::Vec3 sz(CRATE_SIZE);
        auto body = std::make_unique<eng::RigidBody3D>(c->world(), std::vector<eng::Shape>{eng::Shape::box(sz)},
                                                       40.0f, 0.1f, eng::layer::debris,
                                                       eng::layer::world | eng::layer::vehicle, "AirCrate");
        // The crate belongs to main and not to this job, so end() does not remove it and the last
        // one can still fall after the payout. The timer below removes it.
        auto* crate = static_cast<eng::RigidBody3D*>(main->add_child(std::move(body)));
        // Released under the vehicle and not at the zone's centre: from a height of 40 it starts
        // at 37.5.
        crate->set_global_position(from - eng::Vec3(0.0f, CRATE_BELOW, 0.0f));
        crate->make_child<eng::MeshInstance3D>(eng::Mesh::box(sz), std::make_shared<eng::StandardMaterial>(CRATE_BROWN));
        if (tree())
            tree()->after(CRATE_LIFE, [w = eng::Weak<eng::RigidBody3D>(crate)] {
                if (auto* b = w.get()) b->queue_free();
            }, crate);
    }
    if (auto* col = torus_of(zone)) {
        // A new material for this column alone; the other zones keep their green.
        auto mat = std::make_shared<eng::StandardMaterial>(ZONE_DONE);
        mat->unshaded = true;
        mat->transparent = true;
        mat->cull = eng::CullMode::Disabled;
        col->material_override = mat;
    }
    ++job->i;
    if (main->sfx) main->sfx->play("checkpoint", -4.0);
    // Must match the number of zones made in start().
    if (job->i < 3) return;
    // add_capped() is given 0 and the save's maximum as limits. The sum on the screen below and in
    // the menu is written out separately from DROP_PAY.
    main->money = main::add_capped(main->money, DROP_PAY, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(300);
    main->stats["contrabando_aereo"] = main::add_capped(main->stat("contrabando_aereo"), 1, 0, SaveRecord::MAX_STAT);
    if (main->hud) main->hud->big_screen("CONTRABANDO ENTREGADO", "+7.500 €", DROP_GREEN);
    end("");
}

// ---- the races ------------------------------------------------------------------------------

eng::Node3D* airjobs::_make_ring(const eng::Vec3& at) {
    auto* r = make_child<eng::Node3D>("Ring");
    r->set_global_position(at);
    auto* t = r->make_child<eng::MeshInstance3D>(eng::Mesh::torus(RING_INNER, RING_OUTER, 48), amber_);
    t->set_name("Torus");
    // Upright, its hole along the node's z.
    t->set_rotation({std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f});
    t->cast_shadow = false;
    return r;
}

void airjobs::_highlight() {
    if (!job) return;
    const size_t cur = static_cast<size_t>(std::max(job->i, 0));
    for (size_t k = 0; k < rings.size(); ++k) {
        eng::Node3D* r = rings[k].get();
        if (!r) continue;
        // Just the current ring, in green, and the next one, in amber, are visible; passed and
        // later ones are hidden.
        r->set_visible(k == cur || k == cur + 1);
        if (auto* t = torus_of(r)) t->material_override = k == cur ? green_ : amber_;
    }
    // The last ring has no successor to face, so it keeps the heading it was made with.
    if (cur + 1 >= rings.size()) return;
    eng::Node3D* r = rings[cur].get();
    const eng::Node3D* n = rings[cur + 1].get();
    if (!r || !n) return;
    const eng::Vec3 d = n->global_position() - r->global_position();
    // Turns the ring's z axis towards the next ring, by heading alone: a next ring straight along
    // +x gives atan2(100, 0), a quarter turn. Points closer than 1 give no useful direction and
    // are left out.
    if (glm::length(d) > 1.0f) r->set_rotation({0.0f, std::atan2(d.x, d.z), 0.0f});
}

// Expects a running race, which tick() has checked. At most one ring is passed per call, and only
// in order.
void airjobs::_follow_rings(const eng::Vec3& at) {
    const size_t cur = static_cast<size_t>(std::max(job->i, 0));
    if (cur >= rings.size()) return;
    eng::Node3D* r = rings[cur].get();
    if (!r) return;
    const eng::Vec3 c = r->global_position();
    const bool boat = job->kind == "boat";
    // Boats are measured flat, so the buoy's height does not matter; aircraft must come near the
    // centre in all three axes.
    if ((boat ? flat_distance(at, c) : glm::distance(at, c)) > (boat ? BUOY_REACH : RING_REACH)) return;
    ++job->i;
    if (main->sfx) main->sfx->play("checkpoint", -4.0);
    if (tree()) {
        fx::sparks(main, c, PASS_SPARKS);
        // _highlight() is about to hide the passed ring, so a copy plays the effect, growing from
        // 1 to 1.6 times its size. It is not in rings, so _free_all() leaves it alone and the
        // tween's callback frees it.
        auto* copy = _make_ring(c);
        copy->set_rotation(r->rotation());
        if (auto* t = torus_of(copy)) t->material_override = green_;
        auto tw = tree()->create_tween(copy);
        // The callbacks hold a weak handle because the copy may be gone before they run.
        eng::Weak<eng::Node3D> cw(copy);
        tw->tween_value([cw](float s) {
            if (eng::Node3D* n = cw.get()) n->set_scale({s, s, s});
        }, 1.0f, GROW_TO, GROW_TIME);
        tw->tween_callback([cw] {
            if (eng::Node3D* n = cw.get()) n->queue_free();
        });
    }
    // With 10 rings, i reaches 10 after the last one, which is past the end of the list and
    // finishes the race.
    if (static_cast<size_t>(job->i) >= rings.size()) _finish(job->t);
    else _highlight();
}

// The time comes by value, since end() clears the job it was read from.
void airjobs::_finish(double t) {
    const bool boat = job->kind == "boat";
    const int64_t prize = boat ? boat_prize(t) : ring_prize(t);
    // Cut down to whole tenths, so 52.37 s becomes 523. The clamp keeps the product within the
    // range of the integer type.
    const int64_t tenths = static_cast<int64_t>(std::clamp(t, 0.0, 1e12) * 10.0);
    const char* key = boat ? "lanchas_mejor" : "anillos_mejor";
    const int64_t best = main->stat(key);
    // A record of 0 or less counts as none. An equal time leaves it unchanged.
    if (best <= 0 || best > tenths) main->stats[key] = tenths;
    main->money = main::add_capped(main->money, prize, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(boat ? 200 : 250);
    if (boat) main->stats["carreras_lancha"] = main::add_capped(main->stat("carreras_lancha"), 1, 0, SaveRecord::MAX_STAT);
    if (main->hud)
        main->hud->big_screen(boat ? "CARRERA DE LANCHAS" : "CARRERA DE ANILLOS",
                              fmt::format("{} · +{} €", main::_fmt_time(t), main::fmt(prize)),
                              boat ? BOAT_BLUE : RING_GOLD);
    // Comes last because it clears the job and frees the rings.
    end("");
}

}  // namespace vq
