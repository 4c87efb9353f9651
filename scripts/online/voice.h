#pragma once
// Push-to-talk voice chat.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class voice : public eng::Node3D {
public:
    voice() : eng::Node3D("Voice") {}

    vq::main* main = nullptr;

};

}  // namespace vq
