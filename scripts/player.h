#pragma once
// The local player's body with its camera.
#include "car.h"
#include "core/node.h"
#include "core/node3d.h"

namespace vq {

class main;

class player : public eng::Node3D {
public:
    player() : eng::Node3D("Player") {}

    vq::main* main = nullptr;

    eng::Weak<car> vehicle;  // the vehicle driven, none on foot
    double health = 100.0;
    double yaw = 0.0;
    double pitch = -0.3;
    double sens = 1.0;
    double spring_length = 4.5;  // camera arm
    double mouse_idle = 0.0;
    eng::Vec3 velocity{0.0f};
    double roll_t = 0.0;
    double roll_cd = 0.0;

    bool in_vehicle() const { return static_cast<bool>(vehicle); }
    void try_enter();
    void exit_vehicle();
    void roll();
    // Every damage to the player goes through here.
    void hurt(double amount);
    void _show_parachute();
};

}  // namespace vq
