#pragma once
// The phone.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class phone : public eng::Node3D {
public:
    phone() : eng::Node3D("Phone") {}

    vq::main* main = nullptr;

    // The headphones: the radio then also plays on foot.
    bool music_on = false;
    bool is_open() const { return false; }
};

}  // namespace vq
