#pragma once
// What the root asks of every activity object: its frame step, its objective
// line and destination, whether it runs, the arrest hook and its hideout row.
#include <optional>
#include <string>

#include "core/math.h"
#include "core/node3d.h"
#include "interface/shop.h"

namespace vq {

class main;

class activity : public eng::Node3D {
public:
    using eng::Node3D::Node3D;

    vq::main* main = nullptr;

    virtual void tick(double /*delta*/) {}
    // Objective line; empty while idle.
    virtual std::string text() const { return {}; }
    // Destination; none while idle.
    virtual std::optional<eng::Vec3> target() const { return std::nullopt; }
    virtual bool active() const { return false; }
    // The player was arrested or knocked down.
    virtual void on_busted() {}
    // Its row of the hideout menu, when it offers one.
    virtual std::optional<PlaceItem> hideout_row() { return std::nullopt; }
};

}  // namespace vq
