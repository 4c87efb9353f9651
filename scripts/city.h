/*
 * Declares the city node and the plain records it offers: places to rob, points of interest and
 * parking places, next to the spawn, hospital and station positions. Everything is public data,
 * with lists that start empty, points that start at the origin and a main pointer that starts
 * null.
 */
#pragma once
// The city built from the fixed seed: grid, places, rob spots and parked spots.
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

struct RobSpot {
    std::string name;
    eng::Vec3 pos{0.0f};
    int rank = 0;
    int max = 0;
    double cooldown = 0.0;
    double cd = 0.0;
};

struct Poi {
    std::string kind;
    std::string name;
    eng::Vec3 pos{0.0f};
    eng::Color color;
};

struct ParkedSpot {
    eng::Vec3 pos{0.0f};
    float rot = 0.0f;
};

class city : public eng::Node3D {
public:
    city() : eng::Node3D("City") {}

    vq::main* main = nullptr;

    void build();
    void build_ramps();
    void build_atms();
    void build_props();
    void update_props(double delta);

    std::vector<RobSpot> rob_spots;
    std::vector<Poi> pois;
    std::vector<ParkedSpot> parked_spots;
    eng::Vec3 spawn_point{0.0f};
    float spawn_yaw = 0.0f;
    eng::Vec3 hospital_point{0.0f};
    eng::Vec3 station_point{0.0f};
};

}  // namespace vq
