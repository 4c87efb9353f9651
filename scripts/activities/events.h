#pragma once
// The rotation of random city events (armoured van, fugitive, crate).
#include <optional>
#include <string>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;
class car;

class events : public eng::Node3D {
public:
    events() : eng::Node3D("Events") {}

    vq::main* main = nullptr;

    void update(double delta);
    std::string objective() const { return {}; }
    std::optional<eng::Vec3> target_pos() const { return std::nullopt; }
    std::string kind() const { return {}; }
    // The event's target vehicle, none when idle.
    car* target() const { return nullptr; }
    void register_hit();
};

}  // namespace vq
