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

    bool in_vehicle() const { return static_cast<bool>(vehicle); }
};

}  // namespace vq
