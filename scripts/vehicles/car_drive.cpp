/*
 * Moves the vehicle in the physics step and animates it in the frame step. _physics_process()
 * takes controls from the local player, an AI or nobody, turns them into speed, heading and
 * velocity, hands the velocity to _move(), and treats speed lost in a collision as a crash.
 * Aircraft branch off to _flight() once the controls are known. _process() only reads what the
 * physics step left, such as speed, steer_vis, drifting and brake_on, to lean the model and turn
 * the wheels.
 */
#include "vehicles/car.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstdlib>

#include "audio/audio_player.h"
#include "world/city.h"
#include "combat/fx.h"
#include "world/look.h"
#include "interface/hud.h"
#include "root/main.h"
#include "people/player.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/log.h"
#include "core/scene_tree.h"
#include "physics/physics_body.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/model_loader.h"
#include "render/particles.h"
#include "render/texture.h"
#include "sound/sfx.h"

#include "vehicles/car_detail.h"

namespace vq {

using namespace car_detail;

// ---- driving ------------------------------------------------------------------------

eng::Node3D* car::_player_body() const {
    if (!main) return nullptr;
    return main->player.get();
}

car::Controls car::_player_input() const {
    Controls c;
    // With the chat open the controls stay at their defaults, so typing doesn't drive the car.
    if (!tree() || (main && main->chat_open)) return c;
    const eng::Input& in = tree()->input();
    c.throttle = in.action_strength("forward") - in.action_strength("back");
    c.steer = in.action_strength("left") - in.action_strength("right");
    // Each key has two roles: jump brakes a car and lifts an aircraft, sprint gives nitro or
    // descends. Both held together cancel to a climb of 0.
    const bool up = in.is_action_pressed("jump"), down = in.is_action_pressed("sprint");
    c.brake = up;
    c.nitro = down;
    c.climb = (up ? 1.0 : 0.0) - (down ? 1.0 : 0.0);
    return c;
}

bool car::_on_floor() const {
    auto* b = body.get();
    return b && b->world() && b->is_on_floor();
}

// Returns null when there is no physics world. The vehicle is then simply shifted by velocity
// times dt, and callers keep the wanted velocity and skip their collision handling.
const eng::MoveResult* car::_move(const eng::Vec3& vel, double dt) {
    auto* b = body.get();
    eng::PhysicsWorld* w = b ? b->world() : nullptr;
    if (!w) {
        set_global_position(global_position() + vel * static_cast<float>(dt));
        return nullptr;
    }
    b->sync_to_physics();  // the box stands where the vehicle stands, with its heading
    w->move_and_slide(b->body(), vel, static_cast<float>(dt), b->slide);
    // The box is a child at the origin: the vehicle goes where the box ended.
    set_global_position(w->position(b->body()));
    return &w->last_move(b->body());
}

void car::_physics_process(double dt) {
    if (!built_ || remote_driven) return;
    const VehicleType* t = type();
    if (!t) return;
    const bool local = player_driven();
    eng::Node3D* me = _player_body();
    const eng::Vec3 pos = global_position();
    // False when there is no player, so a parked car can then fall asleep too.
    auto player_within = [&](float m) { return me && glm::distance(me->global_position(), pos) <= m; };

    // A parked car at rest sleeps while the player is away; only on the floor,
    // or a car left in mid-air would hang there.
    if (!local && !is_police && !is_civil && !is_service && !t->water && !t->air && std::abs(speed) < 0.05) {
        // The timer keeps running during sleep and these tests repeat every step. A player coming
        // into range therefore wakes the car at once, and it sleeps again as soon as he leaves if
        // it hasn't moved.
        idle_t += dt;
        if (idle_t > SLEEP_AFTER && !player_within(static_cast<float>(WAKE_RANGE)) && _on_floor()) {
            asleep = true;
            return;
        }
    } else {
        idle_t = 0.0;
    }
    asleep = false;

    // Who drives, first match wins.
    Controls in;
    bool ai = false;
    if (local) {
        in = _player_input();
        const double want = in.steer;
        // Steering moves at 9 per second when it shrinks or changes sign and at 5.5 when it grows.
        // Letting go at full lock centres it in about 0.11 s.
        const bool easing_back = std::abs(want) < std::abs(steer_in) || sign_of(want) != sign_of(steer_in);
        steer_in = toward(steer_in, want, (easing_back ? 9.0 : 5.5) * dt);
        in.steer = steer_in;
    } else if ((is_police || is_service) && ai_target.valid()) {
        in = _ai(dt);
        // The brake request is dropped; these vehicles slow down through negative throttle
        // instead.
        in.brake = false;
        ai = true;
    } else if (is_civil) {
        in = _civil_ai(dt);
        // Above 0.5 forward, reverse throttle becomes the brake. Below that it passes through, so
        // a civil car can still back up.
        if (in.throttle < 0.0 && speed > 0.5) {
            in.brake = true;
            in.throttle = 0.0;
        }
        ai = true;
    }
    // Only the local player may boost or climb, whatever the AI filled in.
    if (!local) in.nitro = false, in.climb = 0.0;

    // Leaves before the ground handling: nitro, drifting, grip and slopes don't apply in the air.
    if (t->air) {
        _flight(dt, in, local, local || ai);
        return;
    }

    // Nitro.
    if (local) {
        // Boost drains one unit per second and refills at 0.22, so a second of boost takes about
        // 4.5 s to regain.
        boosting = in.nitro && in.throttle > 0.0 && nitro > 0.05 && !(main && main->chat_open) && health > 0.0;
        if (boosting)
            nitro = std::max(0.0, nitro - dt);
        else if (nitro < nitro_cap())
            nitro = std::min(nitro_cap(), nitro + 0.22 * dt);
    } else {
        boosting = false;
    }

    // Flags.
    if (auto* f = flame.get()) f->emitting = boosting;
    // Kept for _process(), which leans the body and turns the front wheels by it.
    steer_vis = in.steer;
    drifting = local && in.brake && std::abs(speed) > 12.0 && std::abs(in.steer) > 0.2;
    if (auto* s = tire_smoke.get()) s->emitting = drifting;
    if (auto* e = exhaust.get()) e->emitting = t->water ? std::abs(speed) > 4.0 : (local || ai) && health > 0.0;

    // Speed.
    const double before = speed;
    // Throttle against the direction of motion counts 2.5 times. With accel 10 and full reverse, a
    // car going forward loses 25 per second, and from standstill it gains only 8 per second
    // backwards.
    const double acc = boosting ? accel * 2.2 : accel;
    if (in.throttle > 0.0)
        speed += in.throttle * acc * dt * (speed < 0.0 ? 2.5 : 1.0);
    else if (in.throttle < 0.0)
        speed += in.throttle * acc * dt * (speed > 0.0 ? 2.5 : 0.8);
    else
        speed = toward(speed, 0.0, 5.0 * dt);
    // toward() stops exactly at zero, so braking never pushes the car into reverse.
    if (in.brake) speed = toward(speed, 0.0, (drifting ? 6.0 : brake_force) * dt);
    const double top = max_speed * (boosting ? 1.3 : 1.0);
    // A car already over the limit, as when nitro ends, comes down by 12 per second instead of
    // snapping. With max_speed 30 the boosted 39 takes 0.75 s to fall back.
    if (speed > top) speed = before > top ? std::max(top, before - 12.0 * dt) : top;
    speed = std::max(speed, -12.0);

    // Brake lights.
    const bool braking = in.brake || (in.throttle < 0.0 && speed > 0.5);
    // The lamp materials are touched only when the state flips, not on every step.
    if (braking != brake_on) {
        brake_on = braking;
        for (auto& r : rear_l)
            if (auto* mi = r.get())
                if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override))
                    sm->emission_energy = braking ? 5.0f : 1.5f;
    }

    // Turning: none at rest, reversed when reversing, 40 % less at top speed.
    const double turn = std::clamp(speed / 8.0, -1.0, 1.0);
    double yaw_step = in.steer * steer_speed * turn * dt *
                      (1.0 - 0.4 * std::clamp(std::abs(speed) / std::max(max_speed, 0.001), 0.0, 1.0));
    if (drifting) yaw_step *= 1.9;
    eng::Vec3 rot = rotation();
    rot.y = wrap(rot.y + static_cast<float>(yaw_step));
    set_rotation(rot);

    // Direction of travel: a player's car slides while drifting.
    const eng::Vec3 fwd = heading_of(*this);
    if (glm::length(travel) < 0.1f || !local) travel = fwd;
    // Share of the heading taken over in this step. At 60 steps per second that is about 23 %
    // normally and 4 % in a drift, which lets the car slide on in its old direction.
    const float k = static_cast<float>(std::clamp((drifting ? 2.5 : 14.0) * dt, 0.0, 1.0));
    travel = glm::mix(travel, fwd, k);
    // Blending nearly opposite directions can give almost zero length, which cannot be normalized;
    // the heading takes its place.
    travel = glm::length(travel) > 1e-5f ? glm::normalize(travel) : fwd;

    eng::Vec3 vel = travel * static_cast<float>(speed);
    vel.y = 0.0f;
    // Vertical speed carries over from the last move, so a fall builds up from step to step.
    double vy = velocity.y;
    if (t->water) {
        // A spring toward the water with a bob whose phase differs per vehicle.
        const double ms = static_cast<double>(eng::clock().ms_since_start());
        vy = (WATER_Y + 0.06 * std::sin(0.002 * ms + car_id) - pos.y) * 8.0;
        // Pitch rocks gently with time, and up to 0.06 more is taken off as speed nears the
        // maximum.
        rot.x = static_cast<float>(0.03 * std::sin(0.0017 * ms) -
                                   0.06 * std::clamp(speed / std::max(max_speed, 0.001), 0.0, 1.0));
        set_rotation(rot);
        air_t = 0.0;
    } else if (_on_floor()) {
        // Follow the slope and press a little into it: the body stays level.
        const eng::Vec3 n = body->floor_normal();
        // Motion along the floor has no part along its normal, which gives vy. At 10 along -z with
        // normal (0, 0.8, 0.6) that is 6 / 0.8 = 7.5, less 0.3 of pressure that keeps contact. The
        // floor of 0.3 under the divisor limits vy on steep ground.
        vy = -(vel.x * n.x + vel.z * n.z) / std::max(n.y, 0.3f) - 0.3;
        // air_t still holds the length of the jump here, so the landing effects must come before
        // it is cleared.
        if (air_t > 0.7 && local && main) main->on_stunt(air_t);
        if (air_t > 0.35) {
            // A kick for the suspension spring in _process(): half a second in the air gives 2.5
            // downward.
            bounce_v -= std::clamp(5.0 * air_t, 1.0, 6.0);
            if (local && main && main->hud) main->hud->shake(std::clamp(0.4 * air_t, 0.15, 0.6));
            if (main && player_within(50.0f) && tree()) fx::dust(main, pos + eng::Vec3(0, 0.2f, 0), 14);
        }
        air_t = 0.0;
    } else {
        vy -= GRAVITY * dt;
        air_t += dt;
    }
    vel.y = static_cast<float>(vy);

    const eng::MoveResult* r = _move(vel, dt);
    // Stores what the collision left over, so a landing or a wall also ends the speed carried into
    // the next step.
    velocity = r ? r->velocity : vel;

    // Reports of the local player's car: drift, skid marks.
    if (local && main) {
        if (drifting) main->on_drift(dt, speed);
        if ((drifting || brake_on) && std::abs(speed) > 8.0) {
            skid_t -= dt;
            // The small tolerance absorbs rounding. Without it a tiny rest after the third step
            // could delay the mark by one more.
            if (skid_t <= 1e-9 && _on_floor()) {  // 0.05 s is three whole steps
                skid_t = 0.05;
                const eng::Transform3D xf = global_transform();
                // One mark per side, 0.8 in from the rear end, since the vehicle's front is -z.
                for (float s : {-1.0f, 1.0f})
                    main->add_skid(xf.xform({s * 0.45f * t->size.w, 0.0f, t->size.l / 2 - 0.8f}), rotation().y);
            }
        }
    }

    // Crash: the move lost speed against something.
    if (r && r->collided()) {
        const double real = glm::length(eng::Vec2(r->velocity.x, r->velocity.z));
        // Small losses, up to 0.5, count as scraping and leave speed alone.
        if (real < std::abs(speed) - 0.5) {
            // Effects come in tiers: shake and sound above 5, sparks above 6, damage above 9.
            // Hitting at 20 and leaving at 6 loses 14, which passes 14 * 1.4 = 19.6 to damage()
            // before armor.
            const double lost = std::abs(speed) - real;
            if (lost > 6.0 && main && player_within(60.0f) && tree())
                fx::sparks(main, r->contacts.front().point + eng::Vec3(0, 0.5f, 0),
                           static_cast<int>(std::clamp(2.0 * lost, 8.0, 30.0)));
            if (lost > 9.0 && !is_police) {
                damage(1.4 * lost);
                if (local && main) main->on_player_crash(lost);
            }
            if (lost > 5.0 && local && main && main->hud) {
                main->hud->shake(std::clamp(lost / 22.0, 0.15, 1.0));
                if (main->sfx) {
                    const double db = -12.0 + 10.0 * std::clamp(lost / 25.0, 0.0, 1.0);
                    main->sfx->play(main->sfx->has("metal") ? "metal" : "hit", db);
                }
            }
            // Takes over the speed that is really left, keeping its sign. Otherwise the car would
            // push on at the old speed and count the same loss again next step.
            speed = sign_of(speed) * real;
        }
    }

    if (is_police || is_service) _light_bar(dt);
}

void car::_flight(double dt, const Controls& in, bool local, bool driven) {
    const double climb = local ? in.climb : 0.0;
    // Without a driver or without health the rotor runs down to zero, and lift goes with it.
    const double target = driven && health > 0.0 ? 32.0 : 0.0;
    // Closes 0.9 of the gap per second, so from rest the 18 needed for lift is reached after about
    // 0.9 s.
    rotor_speed += (target - rotor_speed) * std::clamp(0.9 * dt, 0.0, 1.0);
    if (auto* r = rotor.get()) {
        eng::Vec3 a = r->rotation();
        a.y = wrap(a.y + static_cast<float>(rotor_speed * dt));
        r->set_rotation(a);
    }
    if (auto* r = tail_rotor.get()) {
        eng::Vec3 a = r->rotation();
        a.x = wrap(a.x + static_cast<float>(1.5 * rotor_speed * dt));
        r->set_rotation(a);
    }
    const bool lift = rotor_speed > 18.0 && health > 0.0;
    // On the ground it counts as flying only once the pilot climbs with enough rotor speed; that
    // is how it takes off.
    const bool flying = !_on_floor() || (climb > 0.0 && lift);
    eng::Vec3 rot = rotation();
    if (flying && lift) {
        // Throttle sets a speed to reach, not a push: at half throttle the craft settles at half
        // of max_speed.
        speed = toward(speed, in.throttle * max_speed, accel * dt);
        rot.y = wrap(rot.y + static_cast<float>(in.steer * steer_speed * dt));
    } else {
        speed = toward(speed, 0.0, 10.0 * dt);
    }
    steer_vis = in.steer;
    const float ease = static_cast<float>(std::clamp(3.0 * dt, 0.0, 1.0));
    const double share = std::clamp(speed / std::max(max_speed, 0.001), -1.0, 1.0);
    const float want_pitch = flying ? static_cast<float>(-0.18 * share) : 0.0f;
    const float want_roll =
        flying ? static_cast<float>(0.18 * in.steer * std::clamp(std::abs(speed) / 10.0, 0.0, 1.0)) : 0.0f;
    rot.x += (want_pitch - rot.x) * ease;
    rot.z += (want_roll - rot.z) * ease;
    set_rotation(rot);

    eng::Vec3 vel = heading_of(*this) * static_cast<float>(speed);
    // With lift, climb asks for up to 10 either way, and 0 holds the height. Without lift the
    // craft sinks toward 9 per second.
    double want_vy = lift ? 10.0 * climb : -9.0;
    // Above a height of 150 only level flight or descent can be asked for.
    if (global_position().y > 150.0f) want_vy = std::min(want_vy, 0.0);
    vel.y = static_cast<float>(velocity.y + (want_vy - velocity.y) * ease);

    if (auto* e = exhaust.get()) e->emitting = rotor_speed > 5.0;
    if (auto* f = flame.get()) f->emitting = false;
    boosting = false;

    const eng::MoveResult* r = _move(vel, dt);
    velocity = r ? r->velocity : vel;
    if (local && main) {
        auto& best = main->stats["altura_max"];
        best = std::max<int64_t>(best, static_cast<int64_t>(std::floor(global_position().y)));
    }
    if (r && r->collided()) {
        const double real = glm::length(eng::Vec2(r->velocity.x, r->velocity.z));
        const double lost = std::abs(speed) - real;
        // Milder contacts do no damage but still correct the speed below, as on a soft landing.
        if (lost > 10.0) {
            damage(2.0 * lost);
            if (local && main) main->on_player_crash(lost);
        }
        speed = sign_of(speed) * real;
    }
}

void car::_process(double delta) {
    if (!built_) return;
    float cam = 0.0f;  // no camera: everything moves
    if (tree())
        if (auto* c = eng::Camera3D::window_current(*tree())) cam = glm::distance(c->global_position(), global_position());
    const VehicleType* t = type();
    const float ft = static_cast<float>(delta);

    // Body roll, pitch and bounce of an imported model.
    if (auto* m = model.get(); m && t && !t->water && !t->air && cam <= 80.0f) {
        const double s = std::clamp(std::abs(speed) / std::max(max_speed, 1.0), 0.0, 1.0);
        const double a = (speed - last_speed) / std::max(delta, 0.001);
        last_speed = speed;
        double want_roll = steer_vis * 0.07 * s;
        if (drifting) want_roll *= 1.6;
        // Braking gives a fixed pitch of 0.05. Otherwise it follows acceleration: gaining 10 per
        // second gives -0.04.
        const double want_pitch = brake_on && speed > 2.0 ? 0.05 : std::clamp(-0.004 * a, -0.05, 0.06);
        roll_v += (want_roll - roll_v) * std::clamp(6.0 * delta, 0.0, 1.0);
        pitch_v += (want_pitch - pitch_v) * std::clamp(5.0 * delta, 0.0, 1.0);
        // A damped spring: the first term pulls the body back to rest, the second takes out the
        // swing. Landings feed it through bounce_v.
        bounce_v += (-120.0 * bounce - 9.0 * bounce_v) * delta;
        bounce = std::clamp(bounce + bounce_v * delta, -0.25, 0.2);
        // The rotation is replaced as a whole, so the half turn that faces the model forward has
        // to be written each time.
        m->set_rotation({static_cast<float>(pitch_v), kPi, static_cast<float>(roll_v)});
        eng::Vec3 p = m->position();
        p.y = static_cast<float>(model_y0 + 0.6 * bounce);
        m->set_position(p);
    }
    if (cam > 60.0f) return;
    // Wheels of the model, then the procedural ones (they turn even while hidden).
    for (auto& w : model_wheels) {
        auto* n = w.node.get();
        if (!n) continue;
        eng::Vec3 r = n->rotation();
        // Angle is distance over the 0.35 radius: speed 7 gives 20 radians per second. The model
        // stands turned by half a circle, so its wheels spin with the opposite sign to the
        // procedural ones.
        r.x = wrap(r.x + static_cast<float>(speed) * ft / 0.35f);
        if (w.front) r.y = ease_angle(r.y, static_cast<float>(-0.45 * steer_vis), 10.0f * ft);
        n->set_rotation(r);
    }
    for (auto& w : wheels) {
        // Spin and steering sit on separate nodes, so rolling and turning don't disturb each
        // other.
        if (auto* s = w.spin.get()) {
            eng::Vec3 r = s->rotation();
            r.x = wrap(r.x - static_cast<float>(speed) * ft / 0.42f);
            s->set_rotation(r);
        }
        if (auto* p = w.pivot.get(); p && w.front) {
            eng::Vec3 r = p->rotation();
            r.y = ease_angle(r.y, static_cast<float>(0.45 * steer_vis), 10.0f * ft);
            p->set_rotation(r);
        }
    }
}

}  // namespace vq
