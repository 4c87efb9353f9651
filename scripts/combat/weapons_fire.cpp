// The shooting half of the weapons: the trigger pull, bullets with the person
// test, what each kind of victim does, rockets, sparks, tracers, gunfire noise
// and the police cars' fire from 3 stars.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "activities/events.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/damageable.h"
#include "combat/fx.h"
#include "combat/hittable.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "os/random.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/life.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

constexpr double PI = 3.141592653589793;
constexpr Color WARN{1.0f, 0.6f, 0.4f};
constexpr Color POLICE_TRACER{0.6f, 0.8f, 1.0f};
constexpr Color CASH_GREEN{0.45f, 1.0f, 0.45f};
constexpr Color COP_DOWN{1.0f, 0.75f, 0.3f};
// Other players stand in the person test, so their bodies never stop a bullet.
constexpr uint32_t SHOT_MASK = eng::layer::all & ~eng::layer::player;
constexpr double HEAR_RANGE = 35.0;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Null without a game or a city. Bullets and rockets then fly their full length, as there is
// nothing to cast the ray against.
eng::PhysicsWorld* world_of(const vq::main* m) { return m && m->city ? &m->city->world() : nullptr; }

// The player's body and vehicle, which no shot of his may hit.
std::vector<eng::BodyId> own_bodies(const player* p) {
    // The aiming ray starts at the camera and may pass through the player's own body or vehicle,
    // so both ids go on the ray's skip list.
    std::vector<eng::BodyId> out;
    if (!p) return out;
    if (auto* c = p->col.get()) out.push_back(c->body());
    if (car* v = p->vehicle.get())
        if (auto* b = v->body.get()) out.push_back(b->body());
    return out;
}

// A live node of a list, none once freed or on its way out.
eng::Node* live(const eng::NodeHandle& h) {
    // A node queued for deletion still resolves through its handle until it is really freed, so
    // the second test keeps it from being hit again in the meantime.
    eng::Node* n = h.get();
    return n && !n->is_queued_for_deletion() ? n : nullptr;
}

}  // namespace

// ---- the trigger pull ---------------------------------------------------------------------

void weapons::fire() {
    // Fists and guns not owned end here, so the code below can rely on both the table row and the
    // magazine. The cooldown, a running reload and can_use() are not looked at: the caller has to
    // check them before the call.
    const GunDef* g = gun_def(cur);
    auto it = owned.find(cur);
    if (!g || it == owned.end()) return;
    OwnedGun& own = it->second;
    hud* h = main ? main->hud.get() : nullptr;
    sfx* bank = main ? main->sfx.get() : nullptr;

    // 1. Click on an empty magazine.
    if (own.mag <= 0) {
        // An empty click has its own short wait instead of the gun's rate. It uses no bullet and
        // adds no heat, and starts a reload when spare bullets exist.
        cd = 0.3;
        if (bank) bank->play("empty");
        if (own.res > 0) _start_reload();
        else if (h) h->show_msg("Sin munición · cómprala en la ARMERÍA", WARN, 1.5);
        return;
    }
    // 2-3.
    --own.mag;
    cd = g->rate;
    player* p = main ? main->player.get() : nullptr;
    const bool on_foot = p && !p->in_vehicle();
    // The silencer matters in three places below: no gunfire in the city sound, a quieter shot
    // (-16 instead of -3), and no call to _noise, so neither the alarm nor the police call can
    // follow.
    const bool silent = has_mod(cur, "sil");
    const Vec3 ppos = p ? p->global_position() : Vec3(0.0f);
    if (!silent && main && main->citysound) main->citysound->gunfire(ppos);

    // 4-5. Aim frame and muzzle.
    Vec3 origin = ppos + Vec3(0.0f, 1.6f, 0.0f), fwd(0.0f, 0.0f, -1.0f), right(1.0f, 0.0f, 0.0f);
    // Bullets leave from the camera, not from the gun, so they go where the view points; the
    // muzzle only places the trace and effects. The camera looks down its negative Z axis, hence
    // the minus sign. The length tests keep a collapsed axis from giving NaN, with the defaults
    // above left in place.
    if (eng::Camera3D* cam = p ? p->camera.get() : nullptr) {
        const eng::Transform3D t = cam->global_transform();
        origin = t.origin;
        if (glm::length(t.basis[2]) > 1e-6f) fwd = -glm::normalize(t.basis[2]);
        if (glm::length(t.basis[0]) > 1e-6f) right = glm::normalize(t.basis[0]);
    }
    if (on_foot)
        if (eng::Node3D* m = p->model.get()) m->set_rotation({0.0f, static_cast<float>(p->yaw + PI), 0.0f});
    Vec3 muzzle = ppos + Vec3(0.0f, 1.6f, 0.0f);
    if (on_foot) {
        eng::MeshInstance3D* gm = gun.get();
        muzzle = (gm ? gm->global_position() : ppos + Vec3(0.0f, 1.2f, 0.0f)) + 0.3f * fwd;
    }

    // 6. Spread, then heat.
    const double spread =
        (g->spread * (aiming ? 0.45 : 1.0) + heat * 0.02) * (has_mod(cur, "mira") ? 0.6 : 1.0);
    heat = std::min(heat + 0.35, 2.0);

    // 7. The rocket, or the pellets.
    if (cur == "rpg") {
        _rocket(origin, fwd, muzzle);
    } else {
        const double mult = main && main->mega ? main->mega->dmg_mult() : 1.0;
        for (int i = 0; i < g->pellets; ++i) {
            // Three separate statements fix the order of the random draws; as arguments of one
            // call their order would be up to the compiler.
            const double a = eng::rng().uniform(-1.0, 1.0);
            const double b = eng::rng().uniform(-1.0, 1.0);
            const double c = eng::rng().uniform(-1.0, 1.0);
            Vec3 dir = fwd + Vec3(static_cast<float>(a * spread), static_cast<float>(b * spread),
                                  static_cast<float>(c * spread));
            // Back to unit length, because _person_hit reads its dot product as a distance in
            // metres.
            dir = glm::length(dir) > 1e-6f ? glm::normalize(dir) : fwd;
            // Every pellet carries the full damage and runs its own tests, so a shotgun can do up
            // to 7 x 13 = 91 before the multiplier. A victim downed by one pellet is passed over
            // by the next.
            _ray(origin, dir, muzzle, g->dmg * mult, g->range);
        }
    }

    // 8-9. Sound, flash, casing.
    if (bank && bank->has(g->snd)) bank->play(g->snd, silent ? -16.0 : -3.0);
    if (auto* f = flash.get()) {
        f->set_global_position(muzzle);
        f->energy = 6.0f;
    }
    if (main && main->tree()) {
        const bool big = cur == "escopeta" || cur == "fusil" || cur == "francotirador" || cur == "rpg";
        fx::muzzle(main, muzzle, fwd, big);
        if (on_foot && cur != "rpg") fx::casing(main, muzzle - 0.25f * fwd, right);
    }

    // 10-11. Shake and recoil.
    if (h) h->shake(cur == "escopeta" ? 0.35 : 0.12);
    // The kick lifts the pitch in full, within the player's limits, and turns the yaw by up to 35
    // % of it either way. An aimed shotgun kicks 0.05 x 0.7 = 0.035, of which three quarters,
    // 0.02625, go into recoil_acc.
    double kick = 0.025;
    if (cur == "subfusil") kick = 0.012;
    else if (cur == "escopeta") kick = 0.05;
    else if (cur == "francotirador" || cur == "rpg") kick = 0.07;
    if (aiming) kick *= 0.7;
    if (p) {
        p->pitch = std::clamp(p->pitch + kick, player::PITCH_MIN, player::PITCH_MAX);
        p->yaw += eng::rng().uniform(-1.0, 1.0) * kick * 0.35;
    }
    recoil_acc += 0.75 * kick;

    // 12-14.
    if (!silent) _noise(ppos);
    if (main) main->stats["disparos"] = main->stat("disparos") + 1;
    // The last bullet starts the reload by itself, without waiting for a click on the empty
    // magazine. With a magazine of one, that follows every rocket while spares last.
    if (own.mag <= 0 && own.res > 0) _start_reload();
}

// ---- bullets ---------------------------------------------------------------------------------

double weapons::_person_hit(const Vec3& origin, const Vec3& dir, const Vec3& feet, double max_d) {
    // A person is three spheres of 0.45 m radius stacked above the feet, tried from the top down.
    // For each, t is where the ray comes closest to the centre. From a height of 1.6 m, level, at
    // someone 10 m ahead, t is 10 and the ray passes 0.1 m from the top centre, so the result is
    // 10.
    for (const float height : {1.5f, 1.0f, 0.45f}) {
        const Vec3 c = feet + Vec3(0.0f, height, 0.0f);
        const double t = glm::dot(c - origin, dir);
        // Drops spheres behind the origin, nearer than half a metre or past max_d. Written as a
        // negated range so that a NaN t is refused as well.
        if (!(t >= 0.5 && t <= max_d)) continue;
        if (glm::distance(origin + dir * static_cast<float>(t), c) < 0.45f) return t;
    }
    return -1.0;
}

void weapons::_ray(const Vec3& origin, const Vec3& dir, const Vec3& muzzle, double dmg, double rng) {
    // A NaN or infinite value stops here, before it can reach the physics ray, the health of a
    // victim or the network.
    if (!std::isfinite(dmg) || !std::isfinite(rng) || !finite(origin) || !finite(dir) || !finite(muzzle)) return;
    player* p = main ? main->player.get() : nullptr;
    const Vec3 from = p ? p->global_position() : origin;

    // 1-2. What the ray meets first.
    const Vec3 far_end = origin + dir * static_cast<float>(rng + 4.5);
    Vec3 end = far_end;
    std::optional<eng::RayHit> hit;
    if (eng::PhysicsWorld* w = world_of(main)) {
        const std::vector<eng::BodyId> skip = own_bodies(p);
        hit = w->ray(origin, far_end, SHOT_MASK, skip);
        if (hit) end = hit->point;
    }
    // Starts at the wall or vehicle the ray met, so people behind it are out of reach. Each
    // accepted person shortens it, which leaves the nearest one as the single victim whatever the
    // order of the lists.
    double best = glm::distance(origin, end);

    // 3. The person test; a later list wins a tie.
    enum class Kind { none, person, gang, pedestrian, avatar, body };
    Kind kind = Kind::none;
    hittable* victim = nullptr;
    int peer = 0;
    auto test = [&](eng::Node* n, Kind k) {
        eng::Node3D* b = hittable::body(n);
        if (!b || hittable::of(n)->down()) return;
        const double d = _person_hit(origin, dir, b->global_position(), best);
        if (d < 0.0) return;
        best = d;
        kind = k;
        victim = hittable::of(n);
    };
    if (main && main->terr)
        for (const auto& zone : main->terr->members)
            for (const auto& h : zone) test(live(h), Kind::gang);
    if (main && main->life)
        for (const auto& h : main->life->peds) test(live(h), Kind::pedestrian);
    if (main && main->mega)
        for (const auto& h : main->mega->npcs) test(live(h), Kind::person);
    if (main && main->net)
        for (const auto& [id, h] : main->net->remotes) {
            auto* a = dynamic_cast<remote_player*>(live(h.handle()));
            if (!a || a->car) continue;  // an avatar driving is hit through its vehicle
            const double d = _person_hit(origin, dir, a->global_position(), best);
            if (d < 0.0) continue;
            best = d;
            kind = Kind::avatar;
            // Clears a person found earlier but farther away, who must not be hurt by a bullet
            // that stops at the avatar.
            victim = nullptr;
            peer = id;
        }

    // 4. A person moves the end; else the collider may be a damageable body.
    damageable* body = nullptr;
    if (kind != Kind::none) {
        end = origin + dir * static_cast<float>(best);
    } else if (hit) {
        // The collider's owner is looked up only when no person stood in front. A body that is not
        // damageable leaves the kind at none and is treated as plain scenery below.
        eng::Node* owner = live(hit->owner);
        body = owner ? damageable::of(owner) : nullptr;
        if (body) kind = Kind::body;
    }
    if (kind != Kind::avatar) peer = 0;
    const bool person = kind == Kind::person || kind == Kind::gang || kind == Kind::pedestrian || kind == Kind::avatar;

    // 5-8. Trace, impact, the shot message, the damage number.
    tracer(muzzle, end);
    if (!person && main && main->tree()) fx::impact(main, end, kind == Kind::body);
    // For an avatar this message is all that carries the damage: its peer id and dmg go out here,
    // and the switch below adds just the marker and the sound. With any other victim the peer is
    // 0.
    if (main && main->net) main->net->send_shot(muzzle, end, peer, dmg);
    if (main && main->mega && (kind == Kind::gang || kind == Kind::body))
        main->mega->dmg_number(end + Vec3(0.0f, 0.4f, 0.0f), dmg);

    // 9. By kind of victim.
    sfx* bank = main ? main->sfx.get() : nullptr;
    switch (kind) {
    case Kind::person:
    case Kind::gang:
        victim->take_hit(dmg, from);
        hit_marker = 0.15;
        if (bank) bank->play_at("hit", end);
        // The person test skipped everyone already down, so being down now means this bullet did
        // it, and each fall counts once.
        if (kind == Kind::gang && victim->down()) {
            kill_marker = 0.35;
            if (main) main->stats["bajas"] = main->stat("bajas") + 1;
        }
        break;
    case Kind::pedestrian: {
        victim->take_hit(dmg, from);
        hit_marker = 0.15;
        if (!main) break;
        // Paid for every bullet that hits, not just the one that brings the pedestrian down, and
        // capped so that the money cannot overflow.
        const int64_t drop = eng::rng().range(10, 60);
        main->money = main::add_capped(main->money, drop, 0, SaveRecord::MAX_AMOUNT);
        if (main->hud) main->hud->show_msg(fmt::format("+{} €", drop), CASH_GREEN, 1.0);
        const int w = main->wanted;
        // A hit brings the wanted level to at least 2. From 2 upwards there is a 30 % chance of
        // one more: 0 becomes 2, while 3 stays 3 or becomes 4.
        int to = std::max(w, 2);
        if (w >= 2 && eng::rng().chance(0.3)) ++to;
        main->set_wanted(to);
        break;
    }
    case Kind::avatar:
        hit_marker = 0.15;
        if (bank) bank->play_at("hit", end);
        break;
    case Kind::body:
        hit_marker = 0.15;
        _hit_car(body, dmg);
        break;
    case Kind::none:
        if (!hit) break;
        _spark(end);
        // A hole needs a usable normal to lie against, and kinematic bodies are left out because
        // they can move away from under it.
        if (glm::length(hit->normal) > 1e-4f && hit->kind != eng::BodyKind::kinematic && main && main->tree())
            fx::bullet_hole(main, end, hit->normal);
        if (eng::rng().chance(0.25) && bank) bank->play_at("ricochet", end);
        break;
    }
}

// ---- vehicles and other damageable bodies ------------------------------------------------------

void weapons::_hit_car(damageable* c, double dmg) {
    if (!c || !std::isfinite(dmg)) return;
    // A car wrecked by an earlier pellet may already be queued for deletion; leaving here keeps it
    // from being damaged or rewarded twice.
    eng::Node3D* node = c->hit_node();
    if (!node || node->is_queued_for_deletion()) return;
    const Vec3 pos = node->global_position();
    if (sfx* bank = main ? main->sfx.get() : nullptr) {
        bank->play_at("metal", pos);
        if (eng::rng().chance(0.3)) bank->play_at("glass", pos, 0.0, -6.0);
    }

    // 2. The event's target counts bullets as rams instead of taking damage.
    if (events* ev = main ? main->events.get() : nullptr) {
        car* t = ev->target.get();
        if (t && static_cast<damageable*>(t) == c) {
            // The count lives as a tag on the node, so it lasts between shots. Bullets 6, 12, 18
            // and so on register one hit each, and the return skips damage and wanted level for
            // this car.
            const double n = node->tag("balas") + 1.0;
            node->set_tag("balas", n);
            if (std::fmod(n, 6.0) == 0.0) ev->register_hit();
            return;
        }
    }

    // 3-4.
    const bool was_wrecked = c->health <= 0.0;
    // Bodies take 45 % of a bullet: a pistol's 34 costs 15.3 health. A caller that wants an exact
    // loss divides by 0.45 first.
    c->damage(dmg * 0.45);
    if (!main) return;
    if (c->is_police) {
        // Without this wait a burst would add a star per bullet. The first hit raises the level by
        // one and to at least 3, then six seconds must run down in _police_fire before another hit
        // can raise it.
        if (cop_hit_cd <= 0.0) {
            cop_hit_cd = 6.0;
            main->set_wanted(std::max(main->wanted + 1, 3));
        }
        if (c->health > 0.0) return;
        auto& list = main->police_cars;
        auto at = std::find_if(list.begin(), list.end(), [node](const auto& w) { return w.get() == node; });
        if (at == list.end()) return;  // a roadblock, stolen or patrolling car stays a wreck
        // Out of the list before the reward, so the same car cannot pay its experience and its
        // "patrullas" count a second time.
        list.erase(at);
        // The car's own wreck blast has just gone off when this bullet wrecked it.
        if (was_wrecked) _boom(pos);
        main->add_xp(80);
        main->stats["patrullas"] = main->stat("patrullas") + 1;
        if (main->hud) main->hud->show_msg("¡Patrulla fuera de combate!", COP_DOWN, 1.8);
        node->queue_free();
        return;
    }
    // 5.
    if (c->is_civil && c->health < 60.0 && std::abs(c->speed) > 1.0) c->speed *= 0.5;
}

// ---- rockets, tracers, sparks, blasts ------------------------------------------------------------

void weapons::_boom(const Vec3& pos) {
    // Picture, sound and shake only; nothing is damaged here. A rocket's blast goes through the
    // arsenal instead.
    if (!main) return;
    if (main->tree()) fx::explosion(main, pos);
    if (main->sfx) main->sfx->play_at("explosion", pos, 0.0, 8.0);
    if (main->hud) main->hud->shake(0.7);
}

void weapons::_rocket(const Vec3& origin, const Vec3& fwd, const Vec3& muzzle) {
    if (!main || !finite(origin) || !finite(fwd) || !finite(muzzle)) return;
    player* p = main->player.get();
    const Vec3 dir = glm::length(fwd) > 1e-6f ? glm::normalize(fwd) : Vec3(0.0f, 0.0f, -1.0f);
    const Vec3 far_end = origin + dir * 170.0f;
    Vec3 blast = far_end;
    // This single ray settles at launch where the rocket will burst. Nothing is tested during the
    // flight, so a car that drives into the path does not stop it, and people are not tested as
    // they are for bullets.
    if (eng::PhysicsWorld* w = world_of(main))
        if (auto hit = w->ray(origin, far_end, SHOT_MASK, own_bodies(p))) blast = hit->point;

    static const std::shared_ptr<eng::Mesh> mesh = eng::Mesh::cylinder(0.08f, 0.12f, 0.7f, 10);
    auto mat = std::make_shared<eng::StandardMaterial>(Color(0.3f, 0.32f, 0.25f));
    mat->emission_enabled = true;
    mat->emission = {1.0f, 0.5f, 0.1f, 1.0f};
    mat->emission_energy = 1.5f;
    auto mi = std::make_unique<eng::MeshInstance3D>(mesh, mat);
    mi->set_name("Rocket");
    auto* r = static_cast<eng::MeshInstance3D*>(main->add_child(std::move(mi)));
    const float dist = glm::distance(muzzle, blast);
    eng::Mat3 basis(1.0f);
    // At half a metre or less the direction is too short to turn the mesh by, so it keeps the
    // identity basis.
    if (dist > 0.5f) {
        // Looking at the blast point, then the cylinder's axis laid along the flight, nose first.
        basis = eng::basis_looking_at(blast - muzzle) *
                glm::mat3_cast(glm::angleAxis(static_cast<float>(-PI / 2.0), Vec3(1.0f, 0.0f, 0.0f)));
    }
    r->set_global_transform(eng::Transform3D(basis, muzzle));
    main->stats["cohetes"] = main->stat("cohetes") + 1;

    // Flies at 70 m/s, so 35 m take half a second. The floor of 0.05 s keeps a point-blank shot
    // from having a zero-length tween.
    const double flight = std::max(0.05, dist / 70.0);
    // The rocket or the weapons node may be freed during the flight, so the callbacks hold weak
    // references and look them up again when they run.
    eng::Weak<eng::MeshInstance3D> rw(r);
    eng::Weak<weapons> self(this);
    if (!r->tree()) return;
    auto tw = r->tree()->create_tween(r);
    tw->tween_value([rw](Vec3 at) {
        if (auto* x = rw.get()) x->set_global_position(at);
    }, muzzle, blast, flight);
    tw->tween_callback([rw, self, blast] {
        if (auto* x = rw.get()) x->queue_free();
        weapons* me = self.get();
        if (!me) return;
        // Set before the blast, so whatever explode() triggers already finds the new position.
        me->last_burst = blast;
        if (me->main && me->main->arsenal) me->main->arsenal->explode(blast);
    });
}

void weapons::tracer(const Vec3& a, const Vec3& b, const Color& col) {
    if (!main || !main->tree() || !finite(a) || !finite(b)) return;
    static const std::shared_ptr<eng::Mesh> unit = eng::Mesh::box(Vec3(1.0f));
    // The box mesh is shared by all tracers, but each needs its own material: the fade below
    // changes its alpha and would dim the others too.
    auto mat = std::make_shared<eng::StandardMaterial>(col);
    mat->unshaded = true;
    mat->transparent = true;
    auto mi = std::make_unique<eng::MeshInstance3D>(unit, mat);
    mi->set_name("Tracer");
    mi->cast_shadow = false;
    const float len = glm::distance(a, b);
    // A thin rod from a to b; straight up or down still gets a whole basis.
    eng::Mat3 basis = eng::basis_looking_at(len > 1e-5f ? b - a : Vec3(0.0f, 0.0f, -1.0f));
    // Scales a one-metre cube by its columns: 2.5 cm thick, and as long as the path on the Z axis.
    // The minimum length keeps the basis invertible when a and b coincide. The box is centred on
    // its origin, so it goes at the midpoint.
    basis[0] *= 0.025f;
    basis[1] *= 0.025f;
    basis[2] *= std::max(len, 1e-3f);
    auto* t = static_cast<eng::MeshInstance3D*>(main->add_child(std::move(mi)));
    t->set_global_transform(eng::Transform3D(basis, (a + b) * 0.5f));
    auto tw = main->tree()->create_tween(t);
    // The callback holds the material by shared pointer, so fading stays valid even if the mesh
    // goes first.
    tw->tween_value([mat](float v) { mat->albedo_color.a = v; }, col.a, 0.0f, 0.08);
    tw->tween_callback([h = t->handle()] {
        if (eng::Node* x = h.get()) x->queue_free();
    });
}

void weapons::_spark(const Vec3& pos) {
    if (!main || !main->tree() || !finite(pos)) return;
    static const std::shared_ptr<eng::Mesh> ball = eng::Mesh::sphere(0.03f, 0.06f, 6, 3);
    auto mat = std::make_shared<eng::StandardMaterial>(Color(1.0f, 0.8f, 0.3f));
    mat->unshaded = true;
    eng::Particles3D* e = fx::_burst(main, pos, 6, 0.25, ball, mat, 2.0f, 5.0f, {0.0f, -9.0f, 0.0f}, 180.0f);
    if (!e) return;
    e->set_name("Spark");
    e->explosiveness = 1.0f;
    main->tree()->after(0.6, [h = e->handle()] {
        if (eng::Node* x = h.get()) x->queue_free();
    }, e);
}

// ---- noise and the police's fire --------------------------------------------------------------------

void weapons::_noise(const Vec3& pos) {
    if (!main || !finite(pos)) return;
    life* l = main->life.get();
    // People are alarmed at any wanted level; the call to the police below matters only while the
    // player is not wanted yet.
    if (l) l->alarm(pos);
    if (main->wanted > 0 || !l) return;
    // The first standing pedestrian in earshot decides for the whole shot.
    for (const auto& h : l->peds) {
        eng::Node* n = live(h);
        eng::Node3D* b = hittable::body(n);
        if (!b || hittable::of(n)->down() || glm::distance(b->global_position(), pos) > HEAR_RANGE) continue;
        // The loop ends here whether or not the roll succeeds, so a crowd does not raise the
        // chance: it is 35 % a shot with one listener or twenty.
        if (eng::rng().chance(0.35)) {
            main->set_wanted(1);
            if (main->hud) main->hud->show_msg("Alguien ha llamado a la policía por los disparos", WARN, 2.0);
        }
        return;
    }
}

void weapons::_police_fire(double delta) {
    // Runs down before the wanted check, so the wait set in _hit_car also passes below 3 stars.
    cop_hit_cd -= delta;
    if (!main || main->wanted < 3) return;
    police_cd -= delta;
    if (police_cd > 0.0) return;
    // More stars shorten the wait: 0.54 to 1.24 s at 3, 0.3 to 1 s at 5. It is set before any car
    // is tried, so a volley that finds no clear line still uses up its turn.
    police_cd = eng::rng().uniform(0.9, 1.6) - 0.12 * main->wanted;
    player* p = main->player.get();
    if (!p) return;
    const Vec3 aim = p->global_position() + Vec3(0.0f, 1.0f, 0.0f);
    car* mine = p->vehicle.get();
    eng::PhysicsWorld* w = world_of(main);
    for (const auto& h : main->police_cars) {
        car* c = h.get();
        if (!c || c->is_queued_for_deletion() || c->health <= 0.0) continue;
        const Vec3 from = c->global_position() + Vec3(0.0f, 1.4f, 0.0f);
        const double d = glm::distance(from, aim);
        if (d > 32.0 || d < 3.0) continue;
        if (w) {
            std::vector<eng::BodyId> skip = own_bodies(p);
            if (auto* b = c->body.get()) skip.push_back(b->body());
            // With the shooter's and the player's own bodies skipped, anything the ray meets is an
            // obstacle, and the next car gets its try.
            if (w->ray(from, aim, eng::layer::all, skip)) continue;
        }
        // One shot a volley, from the first car with a clear line.
        const bool miss = eng::rng().randf() < std::clamp(d / 40.0 + (mine ? 0.25 : 0.0), 0.2, 0.8);
        Vec3 end = aim;
        if (miss) {
            const double x = eng::rng().uniform(-2.0, 2.0);
            const double y = eng::rng().uniform(-0.5, 1.5);
            const double z = eng::rng().uniform(-2.0, 2.0);
            // Moves just the drawn end of the trace. The miss is already decided, and nothing
            // along the new line is tested.
            end += Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        }
        tracer(from, end, POLICE_TRACER);
        if (main->sfx) main->sfx->play_at("shot", from, 0.0, -2.0);
        if (!miss) {
            // A vehicle takes the bullet for its driver, who is hurt only when its health is at
            // zero after the hit. On foot the damage grows with the stars: 8 at 3, 10 at 5.
            if (mine) {
                mine->damage(6.0);
                if (mine->health <= 0.0) p->hurt(4.0);
            } else {
                p->hurt(5.0 + main->wanted);
            }
        }
        return;
    }
}

}  // namespace vq
