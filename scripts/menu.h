#pragma once
// The start menu: name, address, look and the three ways to play.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class menu : public eng::Node3D {
public:
    menu() : eng::Node3D("Menu") {}

    vq::main* main = nullptr;

};

}  // namespace vq
