#pragma once
// The city's ambient sound.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class citysound : public eng::Node3D {
public:
    citysound() : eng::Node3D("CitySound") {}

    vq::main* main = nullptr;

    void gunfire(const eng::Vec3& pos);
};

}  // namespace vq
