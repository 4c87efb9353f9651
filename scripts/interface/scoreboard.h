#pragma once
// The online scoreboard.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class scoreboard : public eng::Node3D {
public:
    scoreboard() : eng::Node3D("Scoreboard") {}

    vq::main* main = nullptr;

};

}  // namespace vq
