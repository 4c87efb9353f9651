#pragma once
// The pause menu with the game settings.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class pause : public eng::Node3D {
public:
    pause() : eng::Node3D("PauseMenu") {}

    vq::main* main = nullptr;

    bool is_open() const { return false; }
};

}  // namespace vq
