/*
 * Runs the player on foot and his link to a vehicle: capsule movement, orbit camera, health,
 * rolling, getting in and out, and the parachute. _ready builds the nodes that the other methods
 * reach through weak handles. On foot, _physics_process turns input into velocity, moves the
 * capsule and passes the result to _feel; _process handles the camera and cosmetics. In a vehicle
 * the physics step stops early and _process copies the car's position onto the player. try_enter
 * and exit_vehicle switch between the two through _set_driving, which keeps collision, model and
 * camera arm in step.
 */
#include "people/player.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "online/admin.h"
#include "people/character.h"
#include "world/city.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "combat/fx.h"
#include "interface/hud.h"
#include "root/main.h"
#include "career/mega.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "physics/spring_arm.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "sound/sfx.h"
#include "activities/side.h"
#include "interface/touch.h"
#include "ui/gui.h"
#include "combat/weapons.h"

namespace vq {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr float FEET_TO_PIVOT = 1.7f;

// Brings an angle into -PI up to but not including PI, so a difference of angles becomes the
// shortest turn. 3.5 becomes -2.78. fmod keeps the sign of its input, hence the extra turn added
// for negatives.
double wrap_angle(double a) {
    a = std::fmod(a + PI, 2.0 * PI);
    if (a < 0) a += 2.0 * PI;
    return a - PI;
}

eng::Vec3 flat(const eng::Vec3& v) { return {v.x, 0.0f, v.z}; }

// A dome: the upper half of an ellipsoid, base at y = 0, top at `height`.
std::shared_ptr<eng::Mesh> dome(float radius, float height, int segments) {
    constexpr int rings = 8;
    eng::SurfaceArrays s;
    for (int j = 0; j <= rings; ++j) {
        const float phi = static_cast<float>(PI / 2) * static_cast<float>(j) / rings;  // 0 at the top
        const float r = radius * std::sin(phi), y = height * std::cos(phi);
        for (int i = 0; i <= segments; ++i) {
            const float t = static_cast<float>(2 * PI) * static_cast<float>(i) / segments;
            s.positions.emplace_back(r * std::sin(t), y, r * std::cos(t));
            s.uvs.emplace_back(static_cast<float>(i) / segments, static_cast<float>(j) / rings);
        }
    }
    // Each ring has one column more than there are segments, because the seam vertex is doubled to
    // carry u = 0 and u = 1. With 24 segments that makes 9 rows of 25 vertices, and b is the
    // vertex straight below a.
    const uint32_t cols = static_cast<uint32_t>(segments + 1);
    for (uint32_t j = 0; j < rings; ++j)
        for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
            const uint32_t a = j * cols + i, b = a + cols;
            s.indices.insert(s.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    s.generate_normals();
    return std::make_shared<eng::Mesh>(std::move(s));
}

}  // namespace

player::player() : eng::Node3D("Player") {}
player::~player() = default;

// Null until both main and its city exist. Callers must handle that: _ready then makes no capsule
// and _physics_process moves without collision.
eng::PhysicsWorld* player::world() const {
    if (!main || !main->city) return nullptr;
    return &main->city->world();
}

bool player::on_floor() const {
    auto* c = col.get();
    return c && c->is_on_floor();
}

// The model faces +z at rotation 0, the opposite of the camera and the cars, which look along -z.
// That is why the arrow adds PI on foot and not in a vehicle.
eng::Vec3 player::facing() const {
    const double y = model ? model->rotation().y : 0.0;
    return {static_cast<float>(std::sin(y)), 0.0f, static_cast<float>(std::cos(y))};
}

std::shared_ptr<eng::StandardMaterial> player::_mat(const eng::Color& c, float glow) {
    auto m = std::make_shared<eng::StandardMaterial>(c);
    if (glow > 0.0f) {
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy = glow;
    }
    return m;
}

// ---- creation -----------------------------------------------------------------

void player::_make_body(eng::Node3D* holder) {
    auto b = std::make_unique<character>();
    b->skin = skin;
    body = static_cast<character*>(holder->add_child(std::move(b)));
}

void player::_animate(const std::string& name, float speed) {
    if (auto* b = body.get()) b->play(name, speed);
}

void player::_ready() {
    // 1. The capsule, feet at the origin.
    if (eng::PhysicsWorld* w = world()) {
        auto c = std::make_unique<eng::CharacterBody3D>(*w, eng::Shape::capsule(0.35f, 1.8f).at(eng::Vec3(0, 0.9f, 0)),
                                                        eng::layer::player, eng::layer::world | eng::layer::vehicle,
                                                        "Capsule");
        col = static_cast<eng::CharacterBody3D*>(add_child(std::move(c)));
        // Ties the physics body to this node's handle, so a hit on the capsule can be traced back
        // to the player.
        w->set_owner(col->body(), handle());
    }

    // 2. The model holder and the body.
    auto* holder = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("Model")));
    model = holder;
    _make_body(holder);

    // 3. The map arrow, flat, apex ahead.
    {
        auto mi = std::make_unique<eng::MeshInstance3D>(eng::Mesh::prism(eng::Vec3(9.0f, 11.0f, 1.0f)),
                                                        _mat({1.0f, 0.15f, 0.15f}, 3.0f));
        // The player's camera draws layer bit 0 alone (its cull_mask is 1), so the arrow on bit 1
        // stays out of the normal view.
        mi->layers = 1u << 1;
        mi->cast_shadow = false;
        mi->set_position({0.0f, 95.0f, 0.0f});
        mi->set_rotation({static_cast<float>(-PI / 2), 0.0f, 0.0f});
        auto* holder_arrow = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("Arrow")));
        arrow = static_cast<eng::MeshInstance3D*>(holder_arrow->add_child(std::move(mi)));
    }

    // 4. Pivot, arm and camera.
    auto* pv = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("Pivot")));
    pv->set_position({0.0f, FEET_TO_PIVOT, 0.0f});
    pivot = pv;
    {
        auto arm = std::make_unique<eng::SpringArm3D>(world(), "Spring");
        arm->spring_length = static_cast<float>(spring_length);
        arm->margin = 0.3f;
        // The arm starts inside the capsule, so the capsule has to exist by now and be excluded,
        // or it would block the camera.
        if (auto* c = col.get()) arm->add_excluded(c->body());
        spring = static_cast<eng::SpringArm3D*>(pv->add_child(std::move(arm)));
        auto cam = std::make_unique<eng::Camera3D>("Camera");
        cam->cull_mask = 1u;
        cam->far = 700.0f;
        cam->fov = 70.0f;
        camera = static_cast<eng::Camera3D*>(spring->add_child(std::move(cam)));
        camera->make_current();
    }

    // 5. Fill light; it does not turn with the model.
    {
        auto l = std::make_unique<eng::OmniLight3D>("Fill");
        l->set_position({0.6f, 2.6f, 1.6f});
        l->range = 6.0f;
        l->color = {1.0f, 0.9f, 0.8f};
        l->energy = 0.0f;
        l->shadow = false;
        l->specular = 0.1f;
        fill = static_cast<eng::OmniLight3D*>(add_child(std::move(l)));
    }

    // 6. The pointer is captured for looking around.
    if (tree()) eng::Gui::of(*tree()).set_mouse_captured(true);
    set_process_unhandled_input(true);
}

void player::_transform_changed() {
    // Whoever else moves the player sets him down: no fall carries over.
    if (!moving_) fall_speed = 0.0;
    if (auto* c = col.get()) c->sync_to_physics();
}

// ---- look and input --------------------------------------------------------------

bool player::_input_locked() const { return main && main->chat_open; }

void player::look(double dyaw, double dpitch) {
    yaw += dyaw;
    pitch = std::clamp(pitch + dpitch, PITCH_MIN, PITCH_MAX);
    // Restarts the idle clock, which holds off the camera's automatic swing behind the car for 1.2
    // s.
    mouse_idle = 0.0;
}

bool player::_event_is(const eng::InputEvent& ev, const char* action) const {
    if (!tree()) return false;
    for (const eng::InputBinding& b : tree()->input().bindings(action)) {
        if (ev.type == eng::InputEventType::Key && b.kind == eng::InputBinding::Kind::Key &&
            b.code == ev.physical_key())
            return true;
        if (ev.type == eng::InputEventType::JoyButton && b.kind == eng::InputBinding::Kind::JoyButton &&
            b.code == ev.button)
            return true;
    }
    return false;
}

void player::_unhandled_input(const eng::InputEvent& ev) {
    const bool mouse = ev.type == eng::InputEventType::MouseMotion || ev.type == eng::InputEventType::MouseButton;
    // The touch pad steers the camera itself.
    if (mouse && main && main->touch && main->touch->active) return;
    if (ev.type == eng::InputEventType::MouseMotion) {
        // The mouse reports a distance, so there is no delta here, unlike the stick in _process.
        // At sens 1, 100 units to the right turn yaw by -0.3 rad.
        if (tree() && eng::Gui::of(*tree()).mouse_captured())
            look(-0.003 * sens * ev.relative.x, -0.003 * sens * ev.relative.y);
        return;
    }
    if (ev.type == eng::InputEventType::MouseButton) {
        // A click takes the pointer back after something released it, except while chat is open.
        if (ev.pressed && !_input_locked() && tree()) eng::Gui::of(*tree()).set_mouse_captured(true);
        return;
    }
    // Key repeats are dropped, so holding the vehicle key doesn't hop in and out.
    const bool press = ev.pressed && !ev.echo;
    if (!press) return;
    if (!_input_locked() && _event_is(ev, "vehicle")) {
        if (in_vehicle())
            exit_vehicle();
        else
            try_enter();
        return;
    }
    if (ev.type == eng::InputEventType::Key && ev.physical_key() == 'v' && in_vehicle()) {
        static constexpr const char* NAMES[3] = {"normal", "cerca", "lejos"};
        cam_mode = (cam_mode + 1) % 3;
        if (main && main->hud) main->hud->add_feed(fmt::format("Cámara: {}", NAMES[cam_mode]), {0.8f, 0.9f, 1.0f});
    }
}

// ---- every frame -------------------------------------------------------------------

void player::_process(double delta) {
    mouse_idle += delta;

    if (tree() && !_input_locked()) {
        const eng::Input& in = tree()->input();
        const double sx = in.joy_axis(eng::kAxisRightX), sy = in.joy_axis(eng::kAxisRightY);
        // The stick gives a rate, so it is scaled by delta. Deflections up to 0.2 are ignored,
        // which keeps a resting stick from drifting the view and resetting mouse_idle.
        if (std::hypot(sx, sy) > 0.2) look(-sx * 2.6 * sens * delta, -sy * 1.8 * sens * delta);
    }

    car* v = vehicle.get();
    // The car was freed while he was driving. exit_vehicle then takes its short path and restores
    // collision, model and arm length.
    if (!v && driving_) exit_vehicle();
    if (v) {
        set_global_position(v->global_position());
        const double base = cam_mode == 1 ? 4.8 : (cam_mode == 2 ? 12.5 : 7.5);
        // The camera draws back with speed, up to 3 units at 40 and beyond. In normal mode a speed
        // of 20 gives 7.5 + 1.5 = 9, or 10 while boosting.
        const double target = base + 3.0 * std::min(1.0, std::abs(v->speed) / 40.0) + (v->boosting ? 1.0 : 0.0);
        // Capping the factor at 1 makes a long frame land on the target and not swing past it. The
        // other eases here do the same.
        spring_length += (target - spring_length) * std::min(1.0, 3.0 * delta);
        if (mouse_idle > 1.2) {
            // Wrapping the difference turns the camera the short way round, even after yaw has
            // piled up several full turns.
            yaw += wrap_angle(v->rotation().y - yaw) * std::min(1.0, 2.5 * delta);
            pitch += (-0.22 - pitch) * std::min(1.0, 2.0 * delta);
        }
    }

    if (auto* pv = pivot.get()) pv->set_rotation({static_cast<float>(pitch), static_cast<float>(yaw), 0.0f});

    const double side_target = v ? 0.0 : 0.65;
    side_offset += (side_target - side_offset) * std::min(1.0, 6.0 * delta);
    if (auto* arm = spring.get()) {
        arm->set_position({static_cast<float>(side_offset), 0.0f, 0.0f});
        arm->spring_length = static_cast<float>(spring_length);
    }

    if (auto* l = fill.get()) {
        double sun = 1.0;
        if (main && main->sun)
            if (auto* s = dynamic_cast<eng::Light3D*>(main->sun.get())) sun = s->energy;
        // Fades in as the sun weakens: nothing at 1.2 or more, 0.4 at 0.75, and the full 0.8 at
        // 0.3 or less.
        l->energy = v ? 0.0f : static_cast<float>(std::clamp((1.2 - sun) / 0.9, 0.0, 1.0) * 0.8);
    }

    if (auto* a = arrow.get())
        if (auto* holder = a->parent_3d()) {
            const double ay = v ? v->rotation().y : (model ? model->rotation().y + PI : 0.0);
            holder->set_rotation({0.0f, static_cast<float>(ay), 0.0f});
        }
}

eng::Vec3 player::_dir() const {
    if (!tree() || _input_locked()) return eng::Vec3(0.0f);
    const eng::Input& in = tree()->input();
    glm::vec2 m(in.axis("left", "right"), in.axis("forward", "back"));
    // Shortens diagonals to length 1 so they aren't faster, and leaves a half-pushed stick at its
    // smaller length for slow walking.
    if (glm::length(m) > 1.0f) m = glm::normalize(m);
    const float c = std::cos(static_cast<float>(yaw)), s = std::sin(static_cast<float>(yaw));
    // (x, 0, y) turned about the vertical by yaw.
    return {m.x * c + m.y * s, 0.0f, -m.x * s + m.y * c};
}

// ---- physics step ----------------------------------------------------------------

void player::_physics_process(double dt) {
    // None of the timers below run in a vehicle, so regeneration and the cooldowns stand still
    // until he is back on foot.
    if (in_vehicle()) {
        velocity = eng::Vec3(0.0f);
        return;
    }
    const eng::Input* in = tree() ? &tree()->input() : nullptr;
    // This is the state after the previous move. The landing branches below therefore act one step
    // after contact, while _feel reads the floor again after this step's move.
    const bool floor = on_floor();

    // 2-3. Speed toward the input.
    const bool sprint = in && in->is_action_pressed("sprint");
    const double bonus = main && main->side ? main->side->sprint_bonus() : 0.0;
    const double sp = sprint ? SPRINT + bonus : SPEED;
    const eng::Vec3 dir = _dir();
    const bool steering = glm::length(dir) > 0.1f;
    double a = steering ? 13.0 : 16.0;
    if (!floor) a *= 0.3;
    // The exponential gives the same approach over a second at any step rate. At 1/60 s the factor
    // is about 0.19 with input on the ground and 0.06 in the air, so there is little control in
    // mid-air.
    const float k = static_cast<float>(1.0 - std::exp(-a * dt));
    const eng::Vec3 want = dir * static_cast<float>(sp);
    velocity.x += (want.x - velocity.x) * k;
    velocity.z += (want.z - velocity.z) * k;

    // 4. Roll.
    roll_cd -= dt;
    if (roll_t > 0.0) {
        roll_t -= dt;
        // Overrides the eased velocity, so a roll keeps its direction whatever the input. 0.38 s
        // at 12.5 covers about 4.75 units.
        velocity.x = roll_dir.x * 12.5f;
        velocity.z = roll_dir.z * 12.5f;
    }

    // 5-6. Falling, the parachute and the landing.
    const double landed = fall_speed;
    if (!floor) {
        velocity.y -= static_cast<float>(GRAVITY * dt);
        if (has_tag("para")) {
            velocity.y = std::max(velocity.y, -4.5f);
            velocity.x += 6.0f * dir.x;
            velocity.z += 6.0f * dir.z;
        }
        // Keeps the highest downward speed of the whole fall, because the slide may already have
        // removed velocity.y by the time the floor is noticed.
        fall_speed = std::max(fall_speed, static_cast<double>(-velocity.y));
    } else if (has_tag("para")) {
        clear_tag("para");
        fall_speed = 0.0;
        if (auto* p = parachute.get()) p->set_visible(false);
    } else if (fall_speed > 14.0) {
        // Landing at 14 or less costs nothing, and at 20 it costs (20 - 14) * 6 = 36 before hurt
        // applies its reductions.
        const double harm = (fall_speed - 14.0) * 6.0;
        fall_speed = 0.0;
        hurt(harm);
    } else {
        fall_speed = 0.0;
    }

    // 7. Regeneration.
    regen_t -= dt;
    if (regen_t <= 0.0 && health < 100.0) {
        const double mult = main && main->side ? main->side->regen_mult() : 1.0;
        health = std::min(100.0, health + 4.0 * dt * mult);
    }

    // 8. Jump with coyote time and a buffered press.
    coyote = floor ? 0.13 : coyote - dt;
    jump_buf -= dt;
    if (in && !_input_locked() && in->is_action_just_pressed("jump")) jump_buf = 0.15;
    // Joins a press up to 0.15 s early with ground left up to 0.13 s ago. Both timers are cleared
    // so one press gives one jump, and the velocity test stops another while he is still rising.
    if (coyote > 0.0 && jump_buf > 0.0 && velocity.y <= 0.5f) {
        velocity.y = static_cast<float>(JUMP);
        coyote = 0.0;
        jump_buf = 0.0;
        if (main && main->sfx) main->sfx->play("swing", -16.0);
    }

    // 9. Punch.
    punch_cd -= dt;
    // A non-null in means tree() exists, which the tween below relies on.
    if (in && !_input_locked() && in->is_action_just_pressed("punch") && punch_cd <= 0.0) {
        punch_cd = 0.45;
        const eng::Vec3 f = facing();
        // A short lunge on top of the current velocity; the easing above wears it off over the
        // next steps.
        velocity += 4.0f * f;
        if (auto* b = body.get()) {
            eng::Weak<eng::Node3D> bw(b);
            auto set = [bw](float x) {
                if (auto* n = bw.get()) {
                    eng::Vec3 r = n->rotation();
                    n->set_rotation({x, r.y, r.z});
                }
            };
            tree()->create_tween(b)->tween_value(set, 0.0f, 0.45f, 0.07).tween_value(set, 0.45f, 0.0f, 0.18);
        }
        if (main) main->on_punch(global_position() + 1.1f * f);
    }

    // 10. Slide.
    if (auto* c = col.get(); c && c->world() && c->collision_enabled()) {
        eng::PhysicsWorld* w = c->world();
        // The body must stand where the node is before the slide, which starts from the body's
        // position and writes the result back to the node.
        c->sync_to_physics();
        const eng::MoveResult& r = w->move_and_slide(c->body(), velocity, static_cast<float>(dt), c->slide);
        velocity = r.velocity;
        moving_ = true;
        set_global_position(w->position(c->body()));
        moving_ = false;
    } else {
        moving_ = true;
        set_global_position(global_position() + velocity * static_cast<float>(dt));
        moving_ = false;
    }

    // 11. Feel.
    _feel(dt, dir, sp, landed);

    // 12. Facing.
    if (steering)
        if (auto* m = model.get()) {
            // Turns the model toward the movement, not the camera. With no input it keeps its last
            // heading, which facing uses for the punch.
            const double cur = m->rotation().y;
            const double to = std::atan2(dir.x, dir.z);
            m->set_rotation({0.0f, static_cast<float>(cur + wrap_angle(to - cur) * std::min(1.0, 12.0 * dt)), 0.0f});
        }

    // 13. Animation.
    if (!on_floor())
        _animate("jump");
    else if (steering)
        _animate("run", static_cast<float>(sp / 8.0));
    else
        _animate("idle");
}

void player::_feel(double dt, const eng::Vec3&, double, double landed) {
    const bool now = on_floor();
    // Fires in the step of contact itself, since was_floor still holds the state after the
    // previous move. A landing at 6 gives amt 0.3, a squash of (1.18, 0.7, 1.18) and 15 for the
    // dust.
    if (now && !was_floor && landed > 5.5) {
        const double amt = std::clamp(landed / 20.0, 0.08, 0.3);
        if (auto* b = body.get(); b && tree()) {
            eng::Weak<eng::Node3D> bw(b);
            auto set = [bw](eng::Vec3 s) {
                if (auto* n = bw.get()) n->set_scale(s);
            };
            const float f = static_cast<float>(amt);
            const eng::Vec3 squash(1 + 0.6f * f, 1 - f, 1 + 0.6f * f);
            tree()->create_tween(b)->tween_value(set, eng::Vec3(1.0f), squash, 0.06)
                .tween_value(set, squash, eng::Vec3(1.0f), 0.2, eng::Ease::BackOut);
        }
        if (main) {
            fx::dust(main, global_position() + eng::Vec3(0, 0.1f, 0), static_cast<int>(6 + 30 * amt));
            if (main->sfx) main->sfx->play("land", -14.0 + 10.0 * (amt / 0.3));
            if (landed > 11.0 && main->hud) main->hud->shake(amt);
        }
    }
    was_floor = now;

    const double h = glm::length(flat(velocity));
    if (now && h > 1.5 && roll_t <= 0.0) {
        // Counts distance and not time, so a step sounds every 3.4 units and the rhythm follows
        // the speed.
        step_t -= dt * h;
        if (step_t <= 0.0) {
            step_t = 3.4;
            if (main && main->sfx) main->sfx->play("step", h < 7.0 ? -20.0 : -15.0);
        }
    }

    if (now) bob_t += dt * h * 1.4;
    // The phase advances with distance on the ground and holds in the air. The swing grows with
    // speed, from 0.0175 at 5 to 0.035 at 10 and above.
    const double bob = std::sin(bob_t) * 0.035 * std::min(1.0, h / 10.0);
    if (auto* pv = pivot.get()) {
        eng::Vec3 p = pv->position();
        p.y += static_cast<float>((FEET_TO_PIVOT + bob - p.y) * std::min(1.0, 12.0 * dt));
        pv->set_position(p);
    }
}

void player::roll() {
    // The cooldown outlasts the 0.38 s roll, so rolls can't be chained without a gap of about 0.7
    // s.
    if (roll_cd > 0.0 || !on_floor()) return;
    roll_cd = 1.1;
    roll_t = 0.38;
    eng::Vec3 d = _dir();
    if (glm::length(d) < 0.1f) d = facing();
    roll_dir = glm::length(d) > 1e-6f ? glm::normalize(d) : eng::Vec3(0, 0, 1);
    // Snaps the model round at once, so the somersault goes the way he travels.
    if (auto* m = model.get()) m->set_rotation({0.0f, std::atan2(roll_dir.x, roll_dir.z), 0.0f});
    if (auto* b = body.get(); b && tree()) {
        eng::Weak<eng::Node3D> bw(b);
        auto set = [bw](float x) {
            if (auto* n = bw.get()) {
                eng::Vec3 r = n->rotation();
                n->set_rotation({x, r.y, r.z});
            }
        };
        // Spins a full turn in the same 0.38 s as roll_t. The callback puts the pitch back to 0,
        // so no whole turn stays in the rotation.
        tree()->create_tween(b)->tween_value(set, 0.0f, static_cast<float>(2 * PI), 0.38).tween_callback([bw] {
            if (auto* n = bw.get()) {
                eng::Vec3 r = n->rotation();
                n->set_rotation({0.0f, r.y, r.z});
            }
        });
    }
    if (main && main->sfx) main->sfx->play("swing", -6.0);
}

// ---- health -----------------------------------------------------------------------

void player::hurt(double amount) {
    // Written as a negation so that NaN is turned away along with zero and negative amounts. A
    // player already at 0 can't go down a second time.
    if (!(amount > 0.0) || health <= 0.0) return;
    if (roll_t > 0.0) return;
    if (main && main->mega) amount *= main->mega->toughness();
    // Comes before absorb, so god mode doesn't reach the weapons' absorption at all.
    if (main && main->admin && main->admin->god) return;
    if (main && main->weapons) amount = main->weapons->absorb(amount);
    health -= amount;
    regen_t = 6.0;
    // A kit is used when a hit leaves him above 0 and below 25: 20 becomes 80. A hit that takes
    // health to 0 or below gets no such help.
    if (main && health > 0.0 && health < 25.0 && main->stat("botiquines") > 0) {
        const int64_t left = main->stat("botiquines") - 1;
        main->stats["botiquines"] = left;
        health = std::min(100.0, health + 60.0);
        if (main->hud) main->hud->add_feed(fmt::format("Botiquín usado (+60) · quedan {}", left), {0.5f, 1.0f, 0.6f});
    }
    if (main) {
        if (main->hud) {
            main->hud->shake(std::clamp(amount / 40.0, 0.2, 1.0));
            main->hud->flash_damage();
        }
        if (main->mega) main->mega->buzz(static_cast<int>(std::clamp(amount * 4.0, 40.0, 220.0)));
    }
    if (health <= 0.0) {
        health = 0.0;
        if (main) main->on_player_down();
    }
}

// ---- vehicles in and out ------------------------------------------------------------

void player::_set_driving(car* c) {
    driving_ = c != nullptr;
    auto* cb = col.get();
    if (cb) cb->set_collision_enabled(!c);
    if (auto* m = model.get()) m->set_visible(!c);
    if (auto* arm = spring.get()) {
        auto* box = c ? c->body.get() : nullptr;
        // Without this the arm would hit the car he sits in and pull the camera inside. The
        // matching removal is in exit_vehicle, which still has the car at hand.
        if (box) arm->add_excluded(box->body());
    }
}

void player::try_enter() {
    if (in_vehicle() || !main) return;
    const eng::Vec3 at = global_position();
    car* best = nullptr;
    bool best_police = false;
    float best_d = ENTER_REACH;
    auto scan = [&](const std::vector<eng::Weak<car>>& list, bool police) {
        for (const auto& w : list) {
            car* c = w.get();
            if (!c || c->remote_driven || c->has_tag("locked")) continue;
            const eng::Vec3 p = c->global_position();
            // Boats are measured on the flat, so a height difference between dock and deck doesn't
            // count, and they get 1 unit of extra reach.
            float d = c->is_boat() ? glm::length(flat(p - at)) - 1.0f : glm::distance(p, at);
            // The strict comparison lets the first of two equally near cars win, and main->cars is
            // scanned before the police list.
            if (d < best_d) {
                best_d = d;
                best = c;
                best_police = police;
            }
        }
    };
    scan(main->cars, false);
    scan(main->police_cars, true);
    car* c = best;
    if (!c) return;

    if (best_police) {
        // A stolen patrol car changes lists, so it is no longer kept with the police, and its
        // target is cleared. The wanted level rises to at least 2 but is not lowered if already
        // higher.
        auto& pl = main->police_cars;
        pl.erase(std::remove_if(pl.begin(), pl.end(), [c](const eng::Weak<car>& w) { return w.get() == c; }),
                 pl.end());
        main->cars.emplace_back(c);
        c->ai_target = {};
        main->set_wanted(std::max(main->wanted, 2));
        if (main->hud)
            main->hud->add_feed("¡Has robado un coche patrulla! Despista a la policía y pulsa [E] para el modo vigilante",
                                {0.55f, 0.75f, 1.0f});
    } else if (c->is_civil && main->mega) {
        // The traffic flag clears below; the car alarm still needs to know.
        c->set_tag(vq::mega::TAKEN_FROM_TRAFFIC);
        main->mega->carjack_victim(c);
    }

    vehicle = c;
    c->driver = this;
    c->is_civil = false;
    // The tag records that this car has the upgrade, so getting in again doesn't apply it twice.
    if (main->has_up("turbo") && !c->has_tag("turbo")) {
        c->set_tag("turbo");
        c->apply_stats();
    }
    c->set_lights(main->is_night);
    if (main->sfx) {
        main->sfx->play("door");
        main->sfx->play("engine_start", -8.0);
    }
    velocity = eng::Vec3(0.0f);
    fall_speed = 0.0;
    _set_driving(c);
    spring_length = 8.0;
    // Called last, when driver, collision and camera are already in their driving state.
    main->on_car_stolen(c);
}

eng::Vec3 player::_exit_spot(car* c) const {
    const eng::Transform3D g = c->global_transform();
    const eng::Vec3 o = g.origin;
    eng::Vec3 half(1.0f, 0.75f, 2.0f);
    float top = 1.6f;
    if (const VehicleType* t = c->type()) {
        half = car::collision_size(*t) * 0.5f;
        top = car::collision_center_y(*t) + half.y;
    }
    // Beyond the vehicle's own box, so no one steps out inside a long or wide body.
    const float side = std::max(2.3f, half.x + 0.6f);
    const float along = std::max(3.2f, half.z + 0.6f);
    const eng::Vec3 right = glm::normalize(g.basis * eng::Vec3(1, 0, 0));
    const eng::Vec3 back = glm::normalize(g.basis * eng::Vec3(0, 0, 1));
    // Tried in this order: left, right, front, back. Vehicles look along -z, so -back is the
    // front.
    const eng::Vec3 offsets[4] = {-right * side, right * side, -back * along, back * along};

    eng::PhysicsWorld* w = world();
    std::vector<eng::BodyId> skip;
    if (auto* box = c->body.get()) skip.push_back(box->body());
    if (auto* cb = col.get()) skip.push_back(cb->body());
    const eng::Vec3 up(0, 0.9f, 0);
    for (const eng::Vec3& off : offsets) {
        // Casts from the vehicle's middle to the spot at 0.9 above its origin and takes the first
        // clear one. The car and the capsule are skipped, as the ray would otherwise meet them.
        // Without a world the left side is taken unchecked.
        if (!w || !w->ray(o + up, o + off + up, eng::layer::all, skip)) return o + off + eng::Vec3(0, 0.5f, 0);
    }
    // All four sides are blocked, so he is put on the roof, at least 0.3 above the vehicle's box.
    return o + eng::Vec3(0, std::max(2.6f, top + 0.3f), 0);
}

void player::exit_vehicle() {
    car* c = vehicle.get();
    if (!c) {
        vehicle.reset();
        // The car went away under the player: back on foot where he is.
        if (driving_) {
            spring_length = 4.5;
            _set_driving(nullptr);
        }
        return;
    }
    vehicle.reset();
    c->driver.reset();
    c->set_lights(main ? main->is_night : false);
    if (main && main->sfx) main->sfx->play(main->sfx->has("door_close") ? "door_close" : "door");
    if (auto* arm = spring.get())
        if (auto* box = c->body.get()) arm->remove_excluded(box->body());
    spring_length = 4.5;
    // The move comes before _set_driving(nullptr), so the capsule gets its collision back outside
    // the car and not within it.
    set_global_position(_exit_spot(c));
    velocity = eng::Vec3(0.0f);
    fall_speed = 0.0;
    // The para tag limits the fall in _physics_process and is cleared there on landing, which also
    // hides the canopy.
    if (c->is_air() && c->global_position().y > 8.0f) {
        set_tag("para");
        _show_parachute();
    }
    _set_driving(nullptr);
    if (main) main->on_car_left(c);
}

void player::_show_parachute() {
    // Built on first use and then kept; later jumps just show it again.
    if (!parachute) {
        auto canopy = std::make_unique<eng::Node3D>("Parachute");
        canopy->set_position({0.0f, 4.2f, 0.0f});
        auto two_sided = [](const eng::Color& col) {
            auto m = _mat(col);
            // The camera looks up into the canopy, so the inner faces must be drawn too.
            m->cull = eng::CullMode::Disabled;
            return m;
        };
        auto cap = std::make_unique<eng::MeshInstance3D>(dome(2.4f, 1.6f, 24), two_sided({1.0f, 0.45f, 0.1f}));
        canopy->add_child(std::move(cap));
        auto stripe =
            std::make_unique<eng::MeshInstance3D>(dome(2.42f, 1.62f, 8), two_sided({1.0f, 1.0f, 1.0f}));
        // The stripe's dome is 0.02 larger, which lifts it off the orange one and avoids flicker.
        // Squeezed to 0.35 in x, it becomes a band over the top.
        stripe->set_scale({0.35f, 1.0f, 1.0f});
        canopy->add_child(std::move(stripe));
        auto line_mat = _mat({0.9f, 0.9f, 0.9f});
        for (int k = 0; k < 6; ++k) {
            const float a = static_cast<float>(k * PI / 3.0);
            auto line = std::make_unique<eng::MeshInstance3D>(eng::Mesh::cylinder(0.015f, 0.015f, 3.6f), line_mat);
            line->set_position({1.1f * std::cos(a), -1.8f, 1.1f * std::sin(a)});
            // Each line leans outward at the top by 0.55 rad. Its ends lie about 2.04 and 0.16
            // from the axis, so the six run from the rim together above the player.
            line->set_rotation({0.55f * std::sin(a), 0.0f, -0.55f * std::cos(a)});
            canopy->add_child(std::move(line));
        }
        parachute = static_cast<eng::Node3D*>(add_child(std::move(canopy)));
    }
    parachute->set_visible(true);
    if (main && main->hud) main->hud->show_msg("¡Paracaídas abierto!", {1.0f, 0.7f, 0.3f}, 1.5);
}

}  // namespace vq
