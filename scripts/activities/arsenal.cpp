#include "activities/arsenal.h"

#include <algorithm>

#include "world/city.h"

namespace vq {

eng::Vec3 arsenal::_tower_door(int i) {
    const TowerDef& t = TOWERS[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(TOWERS.size()) - 1))];
    return {t.bx * city::CELL + city::ROAD + city::HALF, 0.0f, t.bz * city::CELL + city::ROAD + 4.0f};
}

bool arsenal::in_zone(const eng::Vec3& p) {
    return p.x > std::min(ZONE_A.x, ZONE_B.x) && p.x < std::max(ZONE_A.x, ZONE_B.x) &&
           p.z > std::min(ZONE_A.y, ZONE_B.y) && p.z < std::max(ZONE_A.y, ZONE_B.y);
}

}  // namespace vq
