#pragma once
// Safe houses, grenades, bullet time, the helipad and the military zone.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"

#include "root/activity.h"

namespace vq {

class arsenal : public activity {
public:
    arsenal() : activity("Arsenal") {}

    // Fixed points other activities read (heists, photo spots, helicopter jobs, map labels).
    struct TowerDef {
        const char* name;
        int bx, bz;
    };
    static constexpr std::array<TowerDef, 3> TOWERS{{
        {"TORRE SOMBRA", 2, 3},
        {"PUERTO PLAZA", 4, 3},
        {"AURORA TOWER", 3, 4},
    }};
    // The helipad centre in the northern park.
    static constexpr eng::Vec3 PAD{479.0f, 0.0f, 95.0f};
    eng::Vec3 pad = PAD;
    // Opposite corners (x, z) of the military zone on the port quay.
    static constexpr glm::vec2 ZONE_A{515.0f, 690.0f};
    static constexpr glm::vec2 ZONE_B{557.0f, 734.0f};
    // The door point of tower i at street level; an index out of range reads the nearest end.
    static eng::Vec3 _tower_door(int i);
    // Strictly inside the military rectangle in x and z.
    static bool in_zone(const eng::Vec3& p);

    void open_pad() {}
    void _build_pad() {}
    void _build_zone() {}
    // The blast of grenades, rockets and the tank cannon.
    void explode(const eng::Vec3& /*pos*/) {}
};

}  // namespace vq
