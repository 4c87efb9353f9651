#pragma once
// One class for every vehicle: parked, traffic, police and activity vehicles.
#include <string>

#include "core/node3d.h"

namespace vq {

class main;

class car : public eng::Node3D {
public:
    car() : eng::Node3D("Car") {}

    vq::main* main = nullptr;

    // A parked car's index (0 or more), or an origin code below 0.
    int car_id = 0;
    std::string type_id;
    bool is_police = false;
    bool is_civil = false;
    bool is_service = false;
    bool remote_driven = false;
    double speed = 0.0;  // signed, m/s
    double max_speed = 0.0;
    double health = 100.0;

    std::string type_name() const { return type_id; }
};

}  // namespace vq
