#pragma once
// On-screen touch controls.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class touch : public eng::Node3D {
public:
    touch() : eng::Node3D("Touch") {}

    vq::main* main = nullptr;

    // On a mobile device or with "--tactil"; fixed at creation.
    bool active = false;
    bool menu_open() const { return false; }
};

}  // namespace vq
