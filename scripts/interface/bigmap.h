#pragma once
// The full-screen map and its waypoint.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class bigmap : public eng::Node3D {
public:
    bigmap() : eng::Node3D("BigMap") {}

    vq::main* main = nullptr;

    // The map destination; none clears it.
    void set_waypoint(std::optional<eng::Vec3> pos);
};

}  // namespace vq
