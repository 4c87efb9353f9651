// The grenade throw and the blast it shares with rockets and the tank cannon.
#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/fx.h"
#include "combat/hittable.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {
constexpr eng::Color WARN_ORANGE{1.0f, 0.6f, 0.2f};
constexpr eng::Color CASH_GREEN{0.45f, 1.0f, 0.45f};
constexpr eng::Color BALL_GREEN{0.2f, 0.26f, 0.16f};
constexpr eng::Color BLINK_RED{1.0f, 0.15f, 0.1f};
constexpr float BLINK_ENERGY = 2.5f;

// Guards against NaN and infinity, which would otherwise spread through the distance and velocity
// sums below.
bool finite(const eng::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

// ---- the throw ------------------------------------------------------------------------------

eng::Vec3 arsenal::throw_dir(const eng::Vec3& forward) {
    eng::Vec3 d = finite(forward) ? forward : eng::Vec3(0.0f, 0.0f, -1.0f);
    d.y = std::max(d.y, static_cast<float>(THROW_MIN_Y));
    return d;
}

eng::Vec3 arsenal::throw_velocity(const eng::Vec3& forward) {
    eng::Vec3 d = throw_dir(forward);
    // Straight down leaves nothing to throw along but the lift.
    d = glm::length(d) > 1e-6f ? glm::normalize(d) : eng::Vec3(0.0f, -1.0f, 0.0f);
    // The lift is added after scaling, so the ball leaves faster than 13 m/s on a level throw: (0,
    // 0, -1) gives (0, 4.5, -13), about 13.8 m/s.
    return d * static_cast<float>(THROW_SPEED) + eng::Vec3(0.0f, static_cast<float>(THROW_LIFT), 0.0f);
}

// Takes one grenade from the stock, launches a physics ball from the player and sets its fuse. The
// ball is a child of the root, and this class keeps only a weak handle to it.
void arsenal::throw_grenade() {
    if (!main) return;
    if (main->stat("granadas") <= 0) {
        if (main->hud) main->hud->show_msg("No tienes granadas · cómpralas en EL SABUESO", WARN_ORANGE, 1.8);
        return;
    }
    player* p = main->player.get();
    // Tested before the stock is touched, so a throw that cannot happen costs no grenade.
    if (!p || !main->city) return;
    main->stats["granadas"] = main->stat("granadas") - 1;
    main->stats["granadas_lanzadas"] = main::add_capped(main->stat("granadas_lanzadas"), 1, 0, SaveRecord::MAX_STAT);

    // The camera's third basis vector points backward, hence the minus sign. With no camera or a
    // degenerate basis the throw goes along world -z.
    eng::Vec3 fwd(0.0f, 0.0f, -1.0f);
    if (eng::Camera3D* cam = p->camera.get()) {
        const eng::Transform3D t = cam->global_transform();
        if (glm::length(t.basis[2]) > 1e-6f) fwd = -glm::normalize(t.basis[2]);
    }
    const eng::Vec3 dir = throw_dir(fwd);
    const eng::Vec3 unit = glm::length(dir) > 1e-6f ? glm::normalize(dir) : eng::Vec3(0.0f, -1.0f, 0.0f);
    // Starts 1.6 m above the player's origin and 0.6 m out along the throw, using the same limited
    // direction as the velocity.
    const eng::Vec3 start = p->global_position() + eng::Vec3(0.0f, 1.6f, 0.0f) + unit * 0.6f;

    // On the debris layer: it bounces off the world and vehicles, never off the thrower.
    auto ball = std::make_unique<eng::RigidBody3D>(
        main->city->world(), std::vector<eng::Shape>{eng::Shape::sphere(static_cast<float>(BALL_RADIUS))},
        static_cast<float>(BALL_MASS), static_cast<float>(BALL_BOUNCE), eng::layer::debris,
        eng::layer::world | eng::layer::vehicle, "Grenade");
    // The root takes ownership here; ball is empty afterwards, and b is the pointer to use.
    auto* b = static_cast<eng::RigidBody3D*>(main->add_child(std::move(ball)));
    b->set_global_position(start);
    static const auto ball_mesh = eng::Mesh::sphere(static_cast<float>(BALL_RADIUS), 2.0f * static_cast<float>(BALL_RADIUS), 12, 6);
    b->make_child<eng::MeshInstance3D>(ball_mesh, std::make_shared<eng::StandardMaterial>(BALL_GREEN));
    auto* light = b->make_child<eng::OmniLight3D>("Blink");
    light->color = BLINK_RED;
    light->range = 2.0f;
    // Dark at first; _blinks drives the energy from here on.
    light->energy = 0.0f;
    b->set_velocity(throw_velocity(fwd));
    auto& rng = eng::rng();
    const eng::Vec3 spin(static_cast<float>(rng.uniform(-SPIN_MAX, SPIN_MAX)), 0.0f,
                         static_cast<float>(rng.uniform(-SPIN_MAX, SPIN_MAX)));
    if (eng::PhysicsWorld* w = b->world()) w->set_angular_velocity(b->body(), spin);
    grenades.emplace_back(b);
    if (main->sfx) main->sfx->play("swing", -4.0);
    _blinks(b, eng::Weak<eng::Node3D>(light));

    if (!tree()) return;
    // Weak handles, because either object may be gone when the fuse ends. With no ball nothing
    // happens; with a ball but no arsenal the ball is removed without a blast.
    tree()->after(FUSE, [self = eng::Weak<arsenal>(this), bw = eng::Weak<eng::RigidBody3D>(b)] {
        eng::RigidBody3D* g = bw.get();
        arsenal* a = self.get();
        if (!g) return;
        // The position is read before the ball is queued for deletion, and the blast uses this
        // copy.
        const eng::Vec3 at = g->global_position();
        g->queue_free();
        if (!a) return;
        // Also clears out handles whose ball has already gone by other means.
        std::erase_if(a->grenades, [g](const auto& w) { return !w || w.get() == g; });
        a->explode(at);
    }, b);
}

// Queues a flash and click followed by a fade, once per entry in BLINK_FADES. The shrinking fades
// make the blinking speed up; together they last 1.41 s, which fits inside the 2 s fuse. A change
// to either must keep that fit.
void arsenal::_blinks(eng::RigidBody3D* ball, eng::Weak<eng::Node3D> light) {
    if (!tree() || !ball) return;
    auto tw = tree()->create_tween(ball);
    eng::Weak<eng::RigidBody3D> bw(ball);
    eng::Weak<arsenal> self(this);
    // The light is a child of the ball and can disappear with it, so it is looked up again at each
    // step.
    auto set = [light](float e) {
        if (auto* l = dynamic_cast<eng::OmniLight3D*>(light.get())) l->energy = e;
    };
    for (double fade : BLINK_FADES) {
        tw->tween_callback([set, bw, self] {
            set(BLINK_ENERGY);
            arsenal* a = self.get();
            eng::RigidBody3D* b = bw.get();
            if (a && b && a->main && a->main->sfx) a->main->sfx->play_at("click", b->global_position(), 0.0, -6.0);
        });
        tw->tween_value(set, BLINK_ENERGY, 0.0f, fade);
    }
}

// ---- the blast ------------------------------------------------------------------------------

void arsenal::explode(const eng::Vec3& pos) {
    if (!main || !finite(pos)) return;
    last_blast = pos;
    // Noted before any damage, since the steps below can raise the wanted level themselves.
    const bool had_stars = main->wanted > 0;
    const float R = static_cast<float>(BLAST_R);
    player* p = main->player.get();
    // Noted now, so that steps 7-8 treat the player as riding or on foot according to where he was
    // when the blast came, even if the damage changes that.
    car* ridden = p ? p->vehicle.get() : nullptr;

    // 1-2. Effect, sound, and the shake the player feels.
    if (tree()) fx::explosion(main, pos);
    if (main->sfx) main->sfx->play_at("explosion", pos, 0.0, 8.0);
    if (p) {
        const double d = glm::distance(p->global_position(), pos);
        if (d <= SHAKE_R) {
            // Full shake up to 6 m, 0.7 at 15 m, and never under 0.2 from 30 m out to the 40 m
            // limit.
            if (main->hud) main->hud->shake(std::clamp(1.2 - d / 30.0, 0.2, 1.0));
            if (main->mega) main->mega->buzz(150);
        }
    }

    // 3. Vehicles: chase cars through the weapons' car-hit path, so the police escalation and
    // the destroyed-patrol reward apply; it keeps 0.45 of what it gets, hence the division.
    std::vector<car*> vehicles;
    // A car can be in both lists; the set lets it in once, so it is damaged and bounced only once.
    std::set<const car*> listed;
    auto collect = [&](const std::vector<eng::Weak<car>>& list) {
        for (const auto& w : list)
            if (car* c = w.get(); c && !c->is_queued_for_deletion() && listed.insert(c).second) vehicles.push_back(c);
    };
    collect(main->cars);
    collect(main->police_cars);
    auto is_chase = [this](const car* c) {
        return std::any_of(main->police_cars.begin(), main->police_cars.end(),
                           [c](const auto& w) { return w.get() == c; });
    };
    for (car* c : vehicles) {
        const float d = glm::distance(c->global_position(), pos);
        // Wrecks take no more damage, but they stay in vehicles and still bounce in step 9.
        if (c->health <= 0.0 || d > R) continue;
        // Falls off in a straight line to 0 at the edge. At 3 m it is 160 * 0.6 = 96; a chase car
        // is handed 96 / 0.45, about 213, and so ends up with the same 96.
        const double dmg = CAR_DAMAGE * (1.0 - d / BLAST_R);
        if (is_chase(c) && main->weapons)
            main->weapons->_hit_car(c, dmg / CAR_HIT_SHARE);
        else
            c->damage(dmg);
    }

    // 4. People on foot and gang members.
    if (mega* mg = main->mega.get()) {
        // A copy, so that a hit which changes the list cannot disturb the loop. The entries are
        // handles and are still tested one by one.
        const std::vector<eng::NodeHandle> people = mg->npcs;
        for (const auto& h : people) {
            auto* n = dynamic_cast<npc_mega*>(h.get());
            if (!n || n->is_queued_for_deletion() || n->is_down) continue;
            // No falloff here: anyone within the radius takes the full 150, unlike vehicles and
            // the player.
            if (glm::distance(n->global_position(), pos) <= R) n->take_hit(PERSON_HIT, pos);
        }
    }
    if (territory* t = main->terr.get()) {
        // Copied for the same reason as the list of people above.
        const auto zones = t->members;
        for (const auto& zone : zones)
            for (const auto& h : zone) {
                hittable* m = hittable::of(h.get());
                eng::Node3D* b = hittable::body(h.get());
                if (!m || !b || m->down() || glm::distance(b->global_position(), pos) > R) continue;
                m->take_hit(PERSON_HIT, pos);
                // Members already down were skipped above, so this counts only those the present
                // hit brought down, each once.
                if (m->down()) main->stats["bajas"] = main::add_capped(main->stat("bajas"), 1, 0, SaveRecord::MAX_STAT);
            }
    }

    // 5. Pedestrians fall; the player did not run them over.
    bool knocked = false;
    if (life* l = main->life.get()) {
        const auto peds = l->peds;
        for (const auto& h : peds) {
            hittable* m = hittable::of(h.get());
            eng::Node3D* b = hittable::body(h.get());
            if (!m || !b || m->down() || glm::distance(b->global_position(), pos) > R) continue;
            if (auto* ped = dynamic_cast<pedestrian*>(h.get()))
                ped->knock(false);
            else
                m->take_hit(PERSON_HIT, pos);
            knocked = true;
        }
    }

    // 6. Cash machines burst open.
    if (main->city) {
        auto& rng = eng::rng();
        for (RobSpot& s : main->city->rob_spots) {
            // Only spots whose name begins with "Cajero" count. One still cooling down is passed
            // over, so a second blast does not pay again until its cooldown has run out.
            if (!std::string_view(s.name).starts_with("Cajero") || s.cooldown > 0.0) continue;
            // Horizontal distance only, so a blast high above the machine counts as well.
            if (flat_distance(s.pos, pos) > ATM_REACH) continue;
            s.cooldown = s.cd;
            const int64_t cash = rng.range(ATM_MIN, ATM_MAX);
            main->money = main::add_capped(main->money, cash, 0, SaveRecord::MAX_AMOUNT);
            for (const char* k : {"cajeros", "robos"})
                main->stats[k] = main::add_capped(main->stat(k), 1, 0, SaveRecord::MAX_STAT);
            // max keeps a higher level: four stars stay four, while none or one becomes two.
            main->set_wanted(std::max(main->wanted, 2));
            main->_cash_burst(s.pos + eng::Vec3(0.0f, 1.0f, 0.0f));
            if (main->hud) main->hud->show_msg(fmt::format("¡Cajero reventado! +{} €", main::fmt(cash)), CASH_GREEN, 2.5);
        }
    }

    // 7-8. The player: hurt and pushed on foot, his vehicle's springs kicked.
    if (p) {
        const eng::Vec3 at = p->global_position();
        const double d = glm::distance(at, pos);
        // At 2 m this is 45 * 0.6 = 27. A player in a vehicle takes no direct hurt from the blast.
        if (!ridden && d <= PLAYER_HURT_R) p->hurt(PLAYER_HURT * (1.0 - d / PLAYER_HURT_R));
        if (d <= PUSH_R) {
            const double f = 1.0 - d / PUSH_R;
            if (!ridden) {
                eng::Vec3 away(at.x - pos.x, 0.0f, at.z - pos.z);
                // A blast right above or below has no sideways direction, so only the upward push
                // remains.
                away = glm::length(away) > 1e-4f ? glm::normalize(away) : eng::Vec3(0.0f);
                // Added to the current velocity. At 3 m f is 2/3, which gives about 6.7 outward
                // and 4 upward.
                p->velocity += away * static_cast<float>(10.0 * f) + eng::Vec3(0.0f, static_cast<float>(6.0 * f), 0.0f);
            } else {
                // Comes on top of step 9, which kicks the same vehicle again if it is in the list.
                ridden->bounce_v += 4.0 * f;
            }
        }
    }

    // 9. Every vehicle's springs near the blast.
    const double spring_r = 1.4 * BLAST_R;
    for (car* c : vehicles) {
        const double d = glm::distance(c->global_position(), pos);
        if (d <= spring_r) c->bounce_v += 5.0 * (1.0 - d / spring_r);
    }

    // 10-11. Heard like gunfire; a fallen pedestrian or a chase already on makes it two stars.
    if (main->weapons) main->weapons->_noise(pos);
    // With no stars at the start and no pedestrian hit, this line leaves the level as the earlier
    // steps set it.
    if (knocked || had_stars) main->set_wanted(std::max(main->wanted, 2));
}

}  // namespace vq
