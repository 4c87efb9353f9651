#pragma once
// The sea side: quay, beach, island, boats and fishing.
#include <cstdint>
#include <optional>
#include <string>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace vq {

class main;
class city;
class car;

class coast : public eng::Node3D {
public:
    coast() : eng::Node3D("Coast") {}

    // The road bridge from the beach to the port quay runs along this x.
    static constexpr float BRIDGE_X = 357.0f;
    // The treasure island: a fixed point far out at sea, not tied to the city's size.
    static constexpr eng::Vec3 ISLAND{330.0f, 0.0f, 1004.0f};
    static constexpr float ISLAND_R = 42.0f;
    // Below this height the player has fallen into the sea.
    static constexpr float RESCUE_Y = -4.0f;
    // The island's palms and grass come from fixed seeds of their own.
    static constexpr uint64_t PALM_SEED = 77;
    static constexpr int PALMS = 14;
    // The island's grass, as handed to the city's blade scatter.
    struct GrassPatch {
        eng::Vec3 center;
        float half;
        float hole;
        int count;
        int seed;
        bool round_area;
    };
    static constexpr GrassPatch ISLAND_GRASS{{330.0f, 0.4f, 1004.0f}, 34.0f, 0.0f, 7000, 9, true};

    vq::main* main = nullptr;
    eng::Weak<vq::city> city;
    float size = 574.0f;
    // Reference points of the bait kiosk and the boat office.
    eng::Vec3 kiosk{140.0f, 0.0f, 574.0f + 58.0f};
    eng::Vec3 nautica{108.0f, 0.0f, 574.0f + 58.0f};
    // The island's treasure chest and the sea smuggling's delivery point.
    eng::Vec3 chest{342.0f, 0.4f, 1014.0f};
    eng::Vec3 dropoff{246.0f, 0.0f, 574.0f + 125.0f};
    // The boat rented here (none before the first rental), and whether the
    // player sat in a boat at the previous tick.
    eng::Weak<vq::car> boat;
    bool was_boat = false;

    // Builds the sea side onto the city node; makes no draw of the global generator.
    void build(vq::city* c);
    void tick(double delta);
    // The landing nearest to p, horizontally; the earlier candidate on a tie.
    eng::Vec3 dock_point(const eng::Vec3& p) const;
    // Rents a boat of type tid ("jetski" or "lancha") at that price.
    void rent(const std::string& tid, int price);
    // The sea smuggling run's objective line and destination; idle until it is built.
    std::string smuggle_text() const { return {}; }
    std::optional<eng::Vec3> smuggle_target() const { return std::nullopt; }
    bool smuggling() const { return false; }
    void start_smuggle() {}
    void _end_smuggle() {}
    // The bait shop's and the boat office's menus.
    void open_shop() {}
    void open_nautica();

    // The second half of the build: sea walls, rock, office, island, chest.
    void _build_sea();
    // One sloped slab with its collider, x-centred, w wide, rising from ya at za to yb at zb.
    void _ramp(float x, float w, float za, float zb, float ya, float yb, const eng::Color& col);
};

}  // namespace vq
