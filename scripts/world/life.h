#pragma once
// City life: pedestrians, traffic and the weather cycle.
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;
class car;

class life : public eng::Node3D {
public:
    life() : eng::Node3D("Life") {}

    vq::main* main = nullptr;

    std::vector<eng::NodeHandle> peds;
    std::vector<eng::NodeHandle> traffic;
    bool raining = false;
    bool storm = false;
    double flash_t = 0.0;
    double weather_t = 0.0;

    // Every standing pedestrian within 35 m of pos flees.
    void alarm(const eng::Vec3& pos);
    void set_night(bool night);
    // Puts a car the player sold or stored back on the roads as traffic.
    void respawn_traffic(car* c);

    // Where alarms were raised, for tests.
    std::vector<eng::Vec3> alarms;
    // Every night switch asked of the city, in order, for tests.
    std::vector<bool> night_switches;
};

}  // namespace vq
