#pragma once
// The sea side: quay, beach, island, boats and fishing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace eng {
class MeshInstance3D;
}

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
    // ---- fishing ----
    // One catch: name, price in euros, base weight, night bonus, professional-rod bonus.
    struct FishRow {
        const char* name;
        int price;
        int base;
        int night;
        int pro;
    };
    static constexpr FishRow FISH[] = {
        {"Bota vieja", 0, 8, 0, -4},  {"Sardina", 30, 30, 0, 0}, {"Caballa", 60, 22, 0, 0},
        {"Dorada", 150, 15, 0, 2},    {"Lubina", 220, 10, 2, 3}, {"Pulpo", 400, 5, 6, 2},
        {"Atún rojo", 1200, 2, 1, 3}, {"Tiburón pequeño", 2500, 0, 0, 1},
    };
    static constexpr int COOLER = 10;
    // A line out: waiting ("espera") or biting ("pica"), time left in the phase.
    struct FishCast {
        std::string phase;
        double t = 0.0;
        eng::Vec3 from{0.0f};
        eng::Vec3 spot{0.0f};
    };
    std::optional<FishCast> fish;
    eng::Weak<eng::Node3D> bobber;
    eng::Weak<eng::MeshInstance3D> line;

    bool on_fishing_deck(const eng::Vec3& p) const;
    eng::Vec3 _cast_dir(const eng::Vec3& p) const;
    // Where a cast from p floats: 8 m out, carried past the pier head when it would end under it.
    eng::Vec3 _cast_spot(const eng::Vec3& p) const;
    int cooler_n() const;
    void cast();
    // The row of FISH drawn as the catch.
    int roll() const;
    // The row a draw r lands on, with the rod and by night as given.
    static int _fish_row(int64_t r, bool pro, bool night);
    static int _fish_total(bool pro, bool night);
    // Lands the fish drawn by roll (a keyword takes the plain name).
    void catch_fish();
    // Lands the catch of that row of FISH.
    void _land(int row);
    void _stop(const std::string& msg);
    void _line(const eng::Vec3& a, const eng::Vec3& b);
    void _splash(const eng::Vec3& pos, int n = 14);
    void _build_bobber();
    void _fishing(double delta);

    // ---- the treasure chest ----
    void open_chest();
    void _chest_prompt();
    // Seconds until the chest is full again, never more than its 15 minutes.
    int64_t chest_left() const;

    // ---- sea smuggling ----
    struct SmuggleRun {
        int got = 0;
        int phase = 0;
    };
    std::optional<SmuggleRun> smuggle;
    std::vector<eng::Weak<eng::Node3D>> crates;
    std::string smuggle_text() const;
    std::optional<eng::Vec3> smuggle_target() const;
    bool smuggling() const { return smuggle.has_value(); }
    void start_smuggle();
    void _update_smuggle(bool in_boat);
    void _end_smuggle();
    // The bait shop's and the boat office's menus.
    void open_shop();
    void open_nautica();

    // The second half of the build: sea walls, rock, office, island, chest.
    void _build_sea();
    // One sloped slab with its collider, x-centred, w wide, rising from ya at za to yb at zb.
    void _ramp(float x, float w, float za, float zb, float ya, float yb, const eng::Color& col);
};

}  // namespace vq
