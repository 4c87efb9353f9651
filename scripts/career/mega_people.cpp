// People on foot: the spawner, the police on foot and what a knock-down means.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "activities/crew.h"
#include "activities/fights.h"
#include "career/mega.h"
#include "combat/fx.h"
#include "combat/hittable.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/label3d.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

// Puts people on foot into the world, keeps them ticking and decides what follows when they shoot,
// are punched or go down. Everybody enters through spawn_npc_ex, which adds the node to the scene
// and its handle to npcs; counting, ticking and punching all work from that list. _cops fills the
// streets from stopped patrol cars up to a limit set by stars and difficulty. npc_shoot settles a
// shot with one random draw, and on_npc_down turns a fall into stars, money or a call to another
// activity by role. Handles rather than pointers are kept because a person can be freed at any
// time.
constexpr Color RADIO_BLUE{0.55f, 0.75f, 1.0f};
constexpr Color AMBER{1.0f, 0.75f, 0.3f};
constexpr Color PRISONER_BLUE{0.5f, 0.85f, 1.0f};
constexpr Color HERO_GREEN{0.45f, 1.0f, 0.5f};
constexpr Color SHOT_BLUE{0.6f, 0.8f, 1.0f};
constexpr Color GREY{0.5f, 0.5f, 0.5f};
constexpr Color WHITE{1.0f, 1.0f, 1.0f};
constexpr std::array<const char*, 4> VICTIM_LINES{"¡Mi coche!", "¡Socorro, me roban!", "¡Ladrón!",
                                                  "¡No me hagas daño!"};

// Checks all three components, since one NaN or infinity is enough to spoil distances, rays and
// node positions.
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Turns a handle into a usable person, or null when the node is gone, is of another type or is
// waiting to be deleted. Callers skip null and leave the removal to _tick_people.
npc_mega* person(const eng::NodeHandle& h) {
    auto* n = dynamic_cast<npc_mega*>(h.get());
    return n && !n->is_queued_for_deletion() ? n : nullptr;
}

// Adds through add_capped, so money stays between 0 and MAX_AMOUNT however large the sum.
void pay_cash(vq::main* m, int64_t euros) { m->money = main::add_capped(m->money, euros, 0, SaveRecord::MAX_AMOUNT); }

}  // namespace

// A generator set in people_rng takes over the draws made here, which allows a repeatable
// sequence; without one the shared generator is used.
eng::Random& mega::people_draws() const { return people_rng ? *people_rng : eng::rng(); }

// Three stars at difficulty 1 allow 6 officers, and five stars would give 10 but stop at 8. There
// is no lower bound: the caller passes at least one star.
int mega::cop_limit(int stars, int difficulty) { return std::min(2 * stars + difficulty - 1, 8); }

// At 19 m on foot the chance is 19 / 38 = 0.5, and driving raises it to 0.8. The clamp leaves both
// outcomes possible: point blank still misses a quarter of the time, and a far shot still lands 15
// % of the time.
double mega::miss_chance(double dist, bool driving, bool rolling) {
    return std::clamp(dist / 38.0 + (driving ? 0.3 : 0.0) + (rolling ? 0.25 : 0.0), 0.25, 0.85);
}

// With three stars an ordinary shot does 7; with five, a swat shot does 4 + 5 * 1.5 = 11.5 against
// 9 for the others.
double mega::shot_damage(std::string_view role, int stars) {
    return 4.0 + stars * (role == "swat" ? 1.5 : 1.0);
}

// ---- the spawner --------------------------------------------------------------------------------

npc_mega* mega::spawn_npc(const std::string& role, const Vec3& pos) {
    return spawn_npc_ex(role, pos, std::string{}, Color{0.85f, 0.1f, 0.1f, 1.0f});
}

// Makes the person, hands it to the scene and lists it. The returned pointer does not own the node
// and may dangle once the person is freed, so code that waits should keep a handle.
npc_mega* mega::spawn_npc_ex(const std::string& role, const Vec3& pos, const std::string& tag, const Color& col) {
    auto n = std::make_unique<npc_mega>();
    // The fields are filled in before add_child, so the person joins the scene with its owner,
    // role and height already in place.
    n->main = main;
    n->mega = this;
    n->npc_role = role;
    n->tag_text = tag;
    n->gang_color = col;
    // A broken position falls back to the origin instead of putting NaN into the scene.
    const Vec3 at = finite(pos) ? pos : Vec3(0.0f);
    // Heights up to 1 m snap to street level, anything above keeps its own floor: 0.5 becomes 0.08
    // and 3.0 becomes 3.08.
    n->base_y = at.y > 1.0f ? at.y + 0.08 : 0.08;
    n->set_position({at.x, static_cast<float>(n->base_y), at.z});
    eng::Node* parent = main ? static_cast<eng::Node*>(main) : static_cast<eng::Node*>(this);
    // add_child takes the ownership. The cast holds because the node handed back is the one just
    // made.
    auto* made = static_cast<npc_mega*>(parent->add_child(std::move(n)));
    // Without this entry the person would stand in the scene but would not be ticked, counted or
    // reachable by a punch.
    npcs.push_back(made->handle());
    return made;
}

std::vector<npc_mega*> mega::cops() const {
    std::vector<npc_mega*> out;
    for (const auto& h : npcs) {
        auto* n = person(h);
        // Officers who are down do not count, so each one knocked down makes room for another
        // under the limit.
        if (n && n->is_cop() && !n->is_down) out.push_back(n);
    }
    return out;
}

double mega::nearest_cop(const Vec3& pos) const {
    // Stays infinite with no officer standing, so a test against a range is simply false.
    double best = std::numeric_limits<double>::infinity();
    for (auto* n : cops()) {
        if (n->npc_role == "k9") continue;
        best = std::min(best, static_cast<double>(glm::distance(n->global_position(), pos)));
    }
    return best;
}

// The loop goes by index and reads the size afresh, so it stays valid if a tick spawns somebody
// and the vector reallocates. Newcomers are then ticked in the same pass.
void mega::_tick_people(double delta) {
    // A person freed during another's tick leaves the list too.
    for (size_t i = 0; i < npcs.size(); ++i)
        if (auto* n = person(npcs[i])) n->tick(delta);
    // Runs after the loop, because erasing during it would shift the indices and skip people.
    std::erase_if(npcs, [](const eng::NodeHandle& h) {
        auto* n = h.get();
        return !n || n->is_queued_for_deletion();
    });
}

// ---- police on foot -----------------------------------------------------------------------------

void mega::_cops(double delta) {
    // 1.
    cop_cd -= delta;
    // Counted down before the early return, so the pause after hurting an officer also runs out
    // while the player has no stars.
    cop_hurt_cd -= delta;
    if (!main || main->wanted <= 0 || cop_cd > 0.0) return;
    // Set before searching, so the list of cars is walked at most once a second even when no car
    // fits.
    cop_cd = 1.0;
    player* p = main->player.get();
    if (!p) return;
    // 2.
    const int stars = main->wanted;
    const int limit = cop_limit(stars, diff());
    const int count = static_cast<int>(cops().size());
    if (count >= limit) return;
    // 3. The first stopped patrol car near the player that has not let anyone out yet.
    const Vec3 pp = p->global_position();
    for (const auto& w : main->police_cars) {
        car* c = w.get();
        // The tag marks a car that has already let its crew out; without it one parked car would
        // go on producing officers.
        if (!c || c->is_queued_for_deletion() || c->has_tag("bajados")) continue;
        const eng::Transform3D xf = c->global_transform();
        // Both limits apply: within 30 m of the player and slower than 7, in either direction
        // because of the absolute value.
        if (glm::distance(xf.origin, pp) > 30.0 || std::abs(c->speed) >= 7.0) continue;
        c->set_tag("bajados");
        // The car's own axes, normalised so that a scaled transform does not stretch the distances
        // below.
        const Vec3 right = glm::normalize(xf.basis[0]);
        const Vec3 ahead = -glm::normalize(xf.basis[2]);
        const Vec3 base = xf.origin - Vec3(0.0f, 0.5f, 0.0f);
        const std::string role = stars >= 5 ? "swat" : "cop";
        // At most two leave, fewer if the limit is near: with 7 officers and a limit of 8, one
        // gets out. The return above ensures that this is at least 1.
        const int out = std::min(2, limit - count);
        // One on each side of the car, 1.8 m from its centre line.
        for (int i = 0; i < out; ++i) spawn_npc(role, base + right * (i == 0 ? 1.8f : -1.8f));
        // The dog is drawn separately and is not part of the two officers' share of the limit.
        if (stars >= 3 && people_draws().chance(0.6)) {
            spawn_npc("k9", base + ahead * 3.0f);
            if (main->hud) main->hud->add_feed("[RADIO] Unidad canina desplegada", RADIO_BLUE);
        }
        if (main->sfx) main->sfx->play_at("door", xf.origin);
        // One car per pass; the next one gets its turn a second later, with the officers counted
        // again.
        return;
    }
}

// Fires one shot at the player's chest or car. Whether it hits is drawn first, and the tracer is
// drawn to suit. A car takes a flat 5, while a player on foot takes damage that grows with the
// stars.
void mega::npc_shoot(eng::Node3D* shooter, player* p) {
    if (!main || !shooter || !p || shooter->is_queued_for_deletion()) return;
    hittable* who = hittable::of(shooter);
    // A shooter that is not hittable gets an empty role and so fires as an ordinary officer.
    const std::string role = who ? std::string(who->role()) : std::string{};
    // 1.
    const Vec3 muzzle = shooter->global_position() + Vec3(0.0f, 1.45f, 0.0f);
    const Vec3 aim = p->global_position() + Vec3(0.0f, 1.0f, 0.0f);
    if (!finite(muzzle) || !finite(aim)) return;
    car* driven = p->vehicle.get();
    // 2. Anything in between and the shot is never fired.
    if (main->city) {
        // The player's own body and the car around it must be left out: the ray ends inside them
        // and would otherwise report an obstacle for each shot.
        std::vector<eng::BodyId> skip;
        if (auto* c = p->col.get()) skip.push_back(c->body());
        if (driven)
            if (auto* b = driven->body.get()) skip.push_back(b->body());
        if (main->city->world().ray(muzzle, aim, eng::layer::all, skip)) return;
    }
    // 3-4.
    eng::Random& r = people_draws();
    const double dist = glm::distance(muzzle, aim);
    const bool miss = r.randf() < miss_chance(dist, driven != nullptr, p->roll_t > 0.0);
    Vec3 end = aim;
    if (miss) {
        // Drawn in separate statements because C++ leaves the order of evaluation of function
        // arguments open, and a fixed seed should give the same x, y and z.
        const double x = r.uniform(-2.0, 2.0);
        const double y = r.uniform(-0.5, 1.5);
        const double z = r.uniform(-2.0, 2.0);
        // Just moves the end of the tracer. Even if it lands close to the player, the shot stays a
        // miss.
        end += Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    }
    // 5.
    const bool swat = role == "swat";
    if (main->weapons) main->weapons->tracer(muzzle, end, SHOT_BLUE);
    if (main->sfx) main->sfx->play_at(swat ? "rifle" : "shot", muzzle, 0.0, -3.0);
    if (main->tree()) {
        Vec3 dir = aim - muzzle;
        // Dividing by a length of nearly zero would give NaN, so a muzzle on top of its target
        // keeps the raw vector.
        if (glm::length(dir) > 1e-4f) dir = glm::normalize(dir);
        fx::muzzle(main, muzzle, dir, swat);
    }
    // Told about misses too, so the player learns where the fire comes from before being hit.
    if (main->hud) main->hud->hit_from(muzzle, !miss);
    if (miss) return;
    // 6.
    if (driven)
        driven->damage(5.0);
    else
        p->hurt(shot_damage(role, main->wanted));
}

void mega::on_cop_hurt() {
    if (cop_hurt_cd > 0.0 || !main) return;
    // Several blows in quick succession count once: for six seconds further calls do nothing.
    cop_hurt_cd = 6.0;
    // Hurting an officer means at least two stars: 0 and 1 both become 2, and 3 becomes 4.
    main->set_wanted(std::max(main->wanted + 1, 2));
}

void mega::on_npc_down(npc_mega* n) {
    if (!n || !main) return;
    // A reference into the person, so n has to stay alive until the handler ends.
    const std::string& r = n->npc_role;
    if (r == "victim") {
        main->set_wanted(main->wanted == 0 ? 1 : main->wanted + 1);
    } else if (r == "boxer") {
        // Boxers and the crew's opponents are passed on: those activities keep the score and pay
        // for them.
        if (auto* f = main->fights.get()) f->on_down(n);
    } else if (r == "target" || r == "escort" || r == "rival") {
        if (auto* c = main->crew.get()) c->on_hostile_down(n);
    } else if (n->is_cop()) {
        main->stats["polis_pie"] = main->stat("polis_pie") + 1;
        const bool cop = r == "cop";
        main->add_xp(cop ? 50 : 120);
        if (main->hud) main->hud->add_feed(cop ? "Agente reducido" : "¡SWAT reducido!", AMBER);
        // Goes through the shared pause, so a fall soon after a blow that already raised the stars
        // adds no further one.
        on_cop_hurt();
    } else if (r == "robber" && n->has_tag("preso")) {
        // The escaped prisoner is also a "robber", so this case must come before the plain one, or
        // he would pay the street robber's loot.
        pay_cash(main, 600);
        main->add_xp(80);
        main->stats["presos"] = main->stat("presos") + 1;
        main->stats["heroe"] = main->stat("heroe") + 1;
        if (main->hud) main->hud->show_msg("¡Preso reducido! +600 €", PRISONER_BLUE, 2.0);
    } else if (r == "robber") {
        // Drawn once and kept, so the amount paid and the amount on the screen agree.
        const int64_t loot = people_draws().range(800, 1600);
        pay_cash(main, loot);
        main->add_xp(150);
        main->stats["heroe"] = main->stat("heroe") + 1;
        if (main->hud)
            main->hud->big_screen("LADRÓN DETENIDO", fmt::format("Te quedas con su bolsa: +{} €", main::fmt(loot)),
                                  HERO_GREEN);
        if (main->sfx) main->sfx->play("cash", -4.0);
        // The street robbery is over once its robber is.
        if (ev.is_object() && ev.value("kind", std::string{}) == "robber") ev = nullptr;
    }
}

// ---- the taken car's driver, punches, bubbles ----------------------------------------------------

void mega::carjack_victim(car* c) {
    if (!main || !c || c->is_queued_for_deletion()) return;
    const eng::Transform3D xf = c->global_transform();
    if (!finite(xf.origin)) return;
    // 1.
    const Vec3 at = xf.origin + glm::normalize(xf.basis[0]) * 2.2f;
    eng::Random& r = people_draws();
    // One owner in five fights back; the others are spawned as victims with a random line.
    if (r.chance(0.2)) {
        // 2. The owner wants the car back.
        npc_mega* n = spawn_npc_ex("boxer", at, "", GREY);
        n->set_tag("punch", 5.0);
        n->health = 50.0;
        _bubble(n, "¡Ese es mi coche!");
        if (tree()) {
            // The callback holds a handle instead of the pointer, because the owner may be gone
            // long before the twelve seconds are over.
            eng::NodeHandle h = n->handle();
            tree()->after(12.0, [h] {
                if (auto* x = h.get(); x && !x->is_queued_for_deletion()) x->queue_free();
            }, this);
        }
    } else {
        // 3.
        npc_mega* n = spawn_npc_ex("victim", at, "", WHITE);
        _bubble(n, VICTIM_LINES[r.index(static_cast<uint32_t>(VICTIM_LINES.size()))]);
    }
    // 4.
    if (main->life) main->life->alarm(at);
}

// Hits the first standing person in list order who is within reach, not the nearest, and reports
// whether anyone was hit.
bool mega::punch_npcs(const Vec3& pos, double damage) {
    if (!finite(pos) || !std::isfinite(damage)) return false;
    for (const auto& h : npcs) {
        auto* n = person(h);
        if (!n || n->is_down) continue;
        const Vec3 d = n->global_position() - pos;
        // Measured on the ground plane, so a difference in height does not matter.
        if (std::hypot(d.x, d.z) > 1.7) continue;
        Vec3 from = pos;
        // The blow comes from the player's position when there is one, since pos is where the
        // punch lands.
        if (main && main->player) from = main->player->global_position();
        n->take_hit(damage, from);
        // Leaving here limits a punch to one person, and the list is not walked further after
        // take_hit has run other code.
        return true;
    }
    return false;
}

void mega::_bubble(eng::Node3D* n, const std::string& text) {
    if (!n || n->is_queued_for_deletion()) return;
    // A child of the speaker, so it moves with them and disappears with them.
    auto* l = n->make_child<eng::Label3D>(text);
    l->set_name("Bubble");
    l->font_size = 32;
    l->outline_size = 8;
    l->pixel_size = 0.006f;
    l->modulate = WHITE;
    l->billboard = eng::Billboard::Enabled;
    l->set_position({0.0f, 2.3f, 0.0f});
    eng::SceneTree* t = tree();
    if (!t) return;
    // The speaker can be freed during the fade and take the label along; the weak handle lets the
    // steps below notice that.
    eng::Weak<eng::Label3D> wl = l;
    // Full strength for 2 s, then a fade of 0.6 s, then the label is freed, so bubbles do not pile
    // up on a person.
    t->create_tween(l)
        ->tween_interval(2.0)
        .tween_value(
            [wl](float a) {
                if (auto* x = wl.get()) {
                    // Text and outline fade together, or a dark outline would be left hanging in
                    // the air.
                    x->modulate.a = a;
                    x->outline_modulate.a = a;
                }
            },
            1.0f, 0.0f, 0.6)
        .tween_callback([wl] {
            if (auto* x = wl.get()) x->queue_free();
        });
}

}  // namespace vq
