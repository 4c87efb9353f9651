#pragma once
// The local player's body: a kinematic capsule with the humanoid model, a
// third-person camera on a spring arm, a fill light and a map arrow. It walks,
// sprints, jumps, rolls, glides under a parachute, punches, takes every damage
// through `hurt`, and steps into and out of vehicles.
#include <memory>
#include <string>

#include "vehicles/car.h"
#include "core/input_event.h"
#include "core/node.h"
#include "core/node3d.h"

namespace eng {
class Camera3D;
class CharacterBody3D;
class MeshInstance3D;
class OmniLight3D;
class PhysicsWorld;
class SpringArm3D;
class StandardMaterial;
}  // namespace eng

namespace vq {

class main;
class character;

class player : public eng::Node3D {
public:
    static constexpr double SPEED = 5.5;
    static constexpr double SPRINT = 10.0;
    static constexpr double JUMP = 7.0;
    static constexpr double GRAVITY = 22.0;
    static constexpr double PITCH_MIN = -1.2;
    static constexpr double PITCH_MAX = 0.35;
    static constexpr float ENTER_REACH = 4.5f;

    player();
    ~player() override;

    vq::main* main = nullptr;

    eng::Weak<car> vehicle;  // the vehicle driven, none on foot
    double health = 100.0;
    double regen_t = 0.0;
    double yaw = 0.0;
    double pitch = -0.3;
    int cam_mode = 0;  // in vehicles: 0 normal, 1 close, 2 far
    double mouse_idle = 0.0;
    double sens = 1.0;
    // The camera arm's length; the arm itself follows it every frame.
    double spring_length = 4.5;
    eng::Vec3 velocity{0.0f};

    eng::Weak<eng::Node3D> pivot;
    eng::Weak<eng::SpringArm3D> spring;
    eng::Weak<eng::Camera3D> camera;
    eng::Weak<eng::OmniLight3D> fill;
    eng::Weak<eng::MeshInstance3D> arrow;
    eng::Weak<eng::Node3D> model;  // holder of the body; its yaw is the facing, +z forward
    eng::Weak<character> body;
    std::string skin = "criminalMaleA";
    eng::Weak<eng::CharacterBody3D> col;  // the capsule

    double fall_speed = 0.0;  // fastest downward speed of the current fall
    double coyote = 0.0;
    double jump_buf = 0.0;
    bool was_floor = true;
    double step_t = 0.0;
    double bob_t = 0.0;
    double punch_cd = 0.0;
    double roll_t = 0.0;
    double roll_cd = 0.0;
    eng::Vec3 roll_dir{0.0f};
    eng::Weak<eng::Node3D> parachute;
    double side_offset = 0.65;  // the arm's sideways place, over the right shoulder on foot

    bool in_vehicle() const { return static_cast<bool>(vehicle); }
    // Floor contact of the last slide move.
    bool on_floor() const;
    // The model's facing on the ground (+z of the model).
    eng::Vec3 facing() const;

    void try_enter();
    void exit_vehicle();
    void roll();
    // Every damage to the player goes through here.
    void hurt(double amount);
    void _show_parachute();
    eng::Vec3 _exit_spot(car* c) const;
    static std::shared_ptr<eng::StandardMaterial> _mat(const eng::Color& c, float glow = 0.0f);

    // Look input by a pointer or a stick: turns the view, pitch held to its limits.
    void look(double dyaw, double dpitch);

    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double delta) override;
    void _unhandled_input(const eng::InputEvent& ev) override;

protected:
    void _transform_changed() override;

private:
    eng::PhysicsWorld* world() const;
    // The movement input on the ground, turned by yaw; zero under the input lock.
    eng::Vec3 _dir() const;
    void _feel(double dt, const eng::Vec3& dir, double sp, double landed);
    void _set_driving(car* c);
    bool _input_locked() const;
    void _make_body(eng::Node3D* holder);
    void _animate(const std::string& name, float speed = 1.0f);
    bool _event_is(const eng::InputEvent& ev, const char* action) const;

    bool driving_ = false;  // collision off and model hidden for a vehicle
    bool moving_ = false;  // the player moves itself; outside moves clear the fall
};

}  // namespace vq
