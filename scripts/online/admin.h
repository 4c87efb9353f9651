#pragma once
// The admin panel of an online game.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class admin : public eng::Node3D {
public:
    admin() : eng::Node3D("Admin") {}

    vq::main* main = nullptr;

    // God mode of the panel: the hurt pipeline ignores every damage.
    bool god = false;

    // Moves the player, or the vehicle he drives, to pos and stops it there.
    void teleport(const eng::Vec3& pos);
};

}  // namespace vq
