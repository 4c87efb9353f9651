#pragma once
// The four gang territories and their members.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

struct TerritoryAttack {
    int zone = 0;
    double t = 0.0;  // seconds left
};

class territory : public eng::Node3D {
public:
    territory() : eng::Node3D("Territory") {}

    vq::main* main = nullptr;

    struct ZoneRow {
        const char* name;
    };
    // The district rows, index = quadrant; filled with the territories.
    static constexpr std::array<ZoneRow, 0> ZONES{};

    // Gang members per district.
    std::vector<std::vector<eng::NodeHandle>> members;
    std::vector<int> owned;
    std::optional<TerritoryAttack> attack;

    void update(double delta);
    void set_owned(const std::vector<int>& zones);
    std::optional<eng::Vec3> attack_target() const { return std::nullopt; }
    int zone_at(const eng::Vec3& /*p*/) const { return 0; }
    std::string zone_text() const { return {}; }
};

}  // namespace vq
