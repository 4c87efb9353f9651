#pragma once
// The sea side: quay, beach, island, boats and fishing.
#include <optional>
#include <string>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace vq {

class main;
class city;

class coast : public eng::Node3D {
public:
    coast() : eng::Node3D("Coast") {}

    vq::main* main = nullptr;
    eng::Weak<vq::city> city;
    float size = 574.0f;
    // Reference points of the bait kiosk and the boat office.
    eng::Vec3 kiosk{140.0f, 0.0f, 574.0f + 58.0f};
    eng::Vec3 nautica{108.0f, 0.0f, 574.0f + 58.0f};

    // Builds the sea side onto the city node; makes no draw of the global generator.
    void build(vq::city* c);
    void tick(double delta);
    // The sea smuggling run's objective line and destination; idle until it is built.
    std::string smuggle_text() const { return {}; }
    std::optional<eng::Vec3> smuggle_target() const { return std::nullopt; }
    // The bait shop's and the boat office's menus.
    void open_shop() {}
    void open_nautica() {}
};

}  // namespace vq
