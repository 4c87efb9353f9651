/*
 * Runs one gang member: its look, its wandering, its fights with the player, and being knocked
 * down and getting up. tick works through the states by priority, and a state that takes over
 * returns early: down, stunned, run over, fighting, and wandering as what remains. The root node
 * holds place and heading, while the look node beneath it takes the fall and the lunge. Branches
 * that move only set the wanted heading in face; _turn then eases the root toward it. take_hit and
 * revive are the two ends of the down state.
 */
#include "people/gang.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "career/mega.h"
#include "career/territory.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "os/random.h"
#include "people/character.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr double PI = std::numbers::pi;

bool finite(const eng::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Distance on the ground plane; height differences do not count toward any range that uses it.
double flat_dist(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

}  // namespace

gang::gang() : eng::Node3D("Gang") { armed = eng::rng().chance(ARMED_CHANCE); }
gang::~gang() = default;

void gang::_ready() {
    if (!built_) _build();
}

void gang::_build() {
    built_ = true;
    auto holder = std::make_unique<eng::Node3D>("Look");
    auto b = std::make_unique<character>();
    // An unknown skin name falls back to the first known one, and this is settled before the body
    // is handed to its parent.
    b->skin = character::is_skin(skin) ? skin : std::string(character::SKINS[0]);
    body = static_cast<character*>(holder->add_child(std::move(b)));

    // One glowing material serves both the head band and the map marker, so a change to it shows
    // on both.
    auto mat = std::make_shared<eng::StandardMaterial>(color);
    mat->emission_enabled = true;
    mat->emission = {color.r, color.g, color.b, 1.0f};
    mat->emission_energy = 0.6f;
    auto* hb = holder->make_child<eng::MeshInstance3D>(eng::Mesh::box({0.42f, 0.12f, 0.42f}), mat);
    hb->set_position({0.0f, 1.62f, 0.0f});
    band = hb;
    look = static_cast<eng::Node3D*>(add_child(std::move(holder)));

    auto* mk = make_child<eng::MeshInstance3D>(eng::Mesh::box({4.0f, 1.0f, 4.0f}), mat);
    // Layer numbers start at 1 and mask bits at 0, hence the minus one.
    mk->layers = 1u << (render_layer::MAP - 1);
    mk->cast_shadow = false;
    mk->set_position({0.0f, map_height::PEOPLE_ABOVE_OWNER, 0.0f});
    marker = mk;

    _place_home();
    // Wandering starts at its own goal with the timer spent, so the first _wander call draws a
    // fresh goal at once.
    wander = position();
    wander_t = 0.0;
    _play("idle", 1.0f);
}

void gang::_place_home() {
    auto& r = eng::rng();
    const float dx = static_cast<float>(r.uniform(-4.0, 4.0));
    const float dz = static_cast<float>(r.uniform(-1.5, 1.5));
    set_position({home.x + dx, GROUND, home.z + dz});
}

void gang::_play(const char* clip, float speed) {
    if (auto* b = body.get()) b->play(clip, speed);
}

void gang::take_hit(double dmg, const eng::Vec3& from) {
    // A member already down ignores further hits, so the territory is told once per knockdown.
    // Non-finite input would otherwise poison health or position for good.
    if (is_down || !std::isfinite(dmg) || !finite(from)) return;
    health -= dmg;
    stun_t = STUN_TIME;
    is_hostile = true;
    const eng::Vec3 at = position();
    eng::Vec3 away{at.x - from.x, 0.0f, at.z - from.z};
    const float len = std::hypot(away.x, away.z);
    // A hit from the very same spot has no direction. The length test avoids dividing by zero, and
    // such a hit costs health without a push or a flinch.
    if (len > 1e-4f) set_position(at + away / len * static_cast<float>(PUSH));

    if (health <= 0.0) {
        is_down = true;
        down_t = DOWN_TIME;
        is_hostile = false;
        _play("idle", 0.0f);
        if (eng::Node3D* l = look.get(); l && tree()) {
            eng::Weak<eng::Node3D> w(l);
            // The look node is placed relative to the root, which stands at 0.08, so 0.22 here
            // puts the lying body at 0.3.
            const float drop = 0.3f - GROUND;
            tree()->create_tween(l)->tween_value(
                [w, drop](float k) {
                    if (auto* n = w.get()) {
                        n->set_rotation({static_cast<float>(-PI / 2.0) * k, 0.0f, 0.0f});
                        n->set_position({0.0f, drop * k, 0.0f});
                    }
                },
                0.0f, 1.0f, 0.32);
        } else if (l) {
            // Outside a scene tree there is no tween to run, so the final lying pose is set
            // directly.
            l->set_rotation({static_cast<float>(-PI / 2.0), 0.0f, 0.0f});
            l->set_position({0.0f, 0.3f - GROUND, 0.0f});
        }
        // Told last, when is_down, the timer and hostility are already settled, so the territory
        // sees a member that is fully down.
        if (terr) terr->on_member_down(this);
        return;
    }
    if (auto* b = body.get(); b && len > 1e-4f) b->flinch(away / len);
}

void gang::revive() {
    health = HEALTH;
    is_down = false;
    down_t = 0.0;
    is_hostile = false;
    stun_t = 0.0;
    // Undoes the fallen pose left by take_hit; without it the member would walk about lying flat.
    if (auto* l = look.get()) {
        l->set_rotation({0.0f, 0.0f, 0.0f});
        l->set_position({0.0f, 0.0f, 0.0f});
    }
    _place_home();
    wander = position();
    wander_t = 0.0;
    _play("idle", 1.0f);
}

void gang::_turn_to(const eng::Vec3& at) {
    const eng::Vec3 p = position();
    const double dx = static_cast<double>(at.x) - p.x, dz = static_cast<double>(at.z) - p.z;
    // Heading 0 looks along +z and pi/2 along +x. Right on top of the point there is no direction,
    // so the old heading stays.
    if (std::hypot(dx, dz) > 1e-4) face = std::atan2(dx, dz);
}

void gang::_turn() {
    const double y = rotation().y;
    // remainder gives the signed short way round. From -3.0 toward 3.0 the difference is -0.283
    // rather than 6, and a quarter of it leads to -3.071.
    const double d = std::remainder(face - y, 2.0 * PI);
    set_rotation({0.0f, static_cast<float>(y + d * 0.25), 0.0f});
}

void gang::_move_to(const eng::Vec3& goal, double speed, double delta) {
    eng::Vec3 p = position();
    const double dx = static_cast<double>(goal.x) - p.x, dz = static_cast<double>(goal.z) - p.z;
    const double d = std::hypot(dx, dz);
    // Guards the division by d below. The step is capped at d, so the member lands on the goal
    // instead of swinging around it.
    if (d < 1e-6) return;
    const double step = std::min(d, speed * std::max(0.0, delta));
    p.x += static_cast<float>(dx / d * step);
    p.z += static_cast<float>(dz / d * step);
    p.y = GROUND;
    set_position(p);
}

void gang::_wander(double delta) {
    wander_t -= delta;
    // The timer runs whether or not the goal was reached, so a goal that is far off may be dropped
    // midway. The area is wide in x and narrow in z around home.
    if (wander_t <= 0.0) {
        auto& r = eng::rng();
        wander_t = r.uniform(3.0, 7.0);
        wander = {home.x + static_cast<float>(r.uniform(-6.0, 6.0)), GROUND,
                  home.z + static_cast<float>(r.uniform(-1.5, 1.5))};
    }
    // The half metre of slack lets the member stand still near its goal instead of shuffling over
    // it.
    if (flat_dist(position(), wander) > 0.5) {
        _turn_to(wander);
        _move_to(wander, WALK_SPEED, delta);
        _play("run", 0.25f);
    } else {
        _play("idle", 1.0f);
    }
}

void gang::_lunge() {
    eng::Node3D* l = look.get();
    if (!l || !tree()) return;
    eng::Weak<eng::Node3D> w(l);
    // Only the look node leans, so the punch leaves the heading that _turn controls alone. The
    // weak handle covers a look node freed during the tween.
    auto lean = [w](float a) {
        if (auto* n = w.get()) n->set_rotation({a, 0.0f, 0.0f});
    };
    tree()->create_tween(l)->tween_value(lean, 0.0f, 0.4f, 0.08).tween_value(lean, 0.4f, 0.0f, 0.2);
}

void gang::tick(double delta) {
    if (!std::isfinite(delta) || delta < 0.0) return;
    // 1. Down: a gang's own member gets up; friends and attackers of a held zone stay down.
    if (is_down) {
        down_t -= delta;
        if (down_t <= 0.0) {
            // Held at zero, so the test below runs again each tick. A member who stays down
            // because the zone is held gets up on the first tick after the zone is lost, unless
            // friendly.
            down_t = 0.0;
            if (!is_friendly && !(terr && terr->is_owned(zone))) revive();
        }
        return;
    }
    // 2.
    hit_cd -= delta;
    if (stun_t > 0.0) {
        stun_t -= delta;
        return;
    }
    player* p = main ? main->player.get() : nullptr;
    if (p) {
        const eng::Vec3 pp = p->global_position();
        car* v = p->vehicle.get();
        // 3. Run over.
        if (v) {
            // Comes before the friendly test, so friends can be run over too. abs makes reversing
            // count, and 999 damage is far above the full 60 health.
            const eng::Vec3 vp = v->global_position();
            const eng::Vec3 chest = global_position() + eng::Vec3(0.0f, 0.6f, 0.0f);
            if (std::abs(v->speed) > RUN_OVER_SPEED && glm::distance(vp, chest) <= RUN_OVER_RANGE) {
                if (main->sfx) main->sfx->play_at("hit", global_position());
                take_hit(999.0, vp);
                return;
            }
        }
        if (!is_friendly) {
            // 5. Hostility.
            const double d = flat_dist(global_position(), pp);
            if (!is_hostile && !v && d <= SPOT_RANGE)
                is_hostile = true;
            else if (is_hostile && (d > CALM_RANGE || (v && d > CALM_RANGE_DRIVING)))
                is_hostile = false;

            // 6. With a gun.
            if (is_hostile && armed && main->mega) {
                _turn_to(pp);
                shoot_cd -= delta;
                // Between 14 and 26 it closes in and shoots in the same tick; nearer than 14 it
                // stands and shoots.
                if (d > GUN_CLOSE) {
                    _move_to(pp, RUN_SPEED, delta);
                    _play("run", 0.6f);
                } else {
                    _play("idle", 1.0f);
                }
                if (d <= GUN_RANGE && shoot_cd <= 0.0) {
                    shoot_cd = eng::rng().uniform(1.3, 2.4);
                    main->mega->npc_shoot(this, p);
                }
                _turn();
                return;
            }
            // 7. With the fists, only at a player on foot.
            if (is_hostile && !armed && !v) {
                _turn_to(pp);
                if (d > FIST_REACH) {
                    _move_to(pp, RUN_SPEED, delta);
                    _play("run", 0.6f);
                } else {
                    _play("idle", 1.0f);
                    if (hit_cd <= 0.0) {
                        hit_cd = 1.3;
                        _lunge();
                        // With the vest a punch costs 5.5 x 0.6 = 3.3.
                        p->hurt(main->has_up("chaleco") ? PUNCH * PUNCH_VEST : PUNCH);
                        if (main->sfx) main->sfx->play_at("punch", global_position());
                    }
                }
                _turn();
                return;
            }
        }
    }
    // 4 and 8. Wandering.
    _wander(delta);
    _turn();
}

}  // namespace vq
