#pragma once
// One class for every vehicle: parked, traffic, police and activity vehicles.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/math.h"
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
    eng::Color paint;
    double speed = 0.0;  // signed, m/s
    double max_speed = 0.0;
    double accel = 0.0;
    double health = 100.0;
    bool burnt = false;
    bool flat = false;
    double nitro = 0.0;
    bool boosting = false;
    bool drifting = false;
    double air_t = 0.0;
    eng::Vec3 velocity{0.0f};
    // Pursuit target; none for traffic.
    eng::NodeHandle ai_target;
    double ai_mult = 1.0;
    int route_prev = -1;
    int route_next = -1;
    bool brake_on = false;

    std::string type_name() const { return type_id; }
    void damage(double amount);
    void repair();
    void apply_stats();
    void set_paint(const eng::Color& c);
    void set_neon(const std::optional<eng::Color>& c);
    void set_kit(const std::string& kit);
    void set_lights(bool on);
    void make_service();
    int64_t value() const { return 0; }
    // The stored record of this vehicle (a GarageCar).
    nlohmann::json to_data() const { return nlohmann::json::object(); }
    double nitro_cap() const { return 2.0; }
    bool is_air() const { return false; }
    bool is_boat() const { return false; }
};

}  // namespace vq
