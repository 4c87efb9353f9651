/*
 * Checks the fixed places of the tower doors and the military zone through static functions, with
 * no game started.
 */
#include <gtest/gtest.h>

#include "activities/arsenal.h"

namespace {

TEST(ArsenalPoints, TowerDoorsAndTheMilitaryZoneLieWhereOthersLookForThem) {
    struct Row {
        int i;
        float x, z;
    };
    // An index out of range is held to the nearest door: -1 gives door 0 and 7 gives door 2.
    constexpr Row DOORS[] = {{0, 182, 228}, {1, 322, 228}, {2, 252, 298}, {-1, 182, 228}, {7, 252, 298}};
    for (const Row& r : DOORS) {
        const eng::Vec3 d = vq::arsenal::_tower_door(r.i);
        EXPECT_FLOAT_EQ(d.x, r.x) << r.i;
        EXPECT_FLOAT_EQ(d.y, 0.0f) << r.i;
        EXPECT_FLOAT_EQ(d.z, r.z) << r.i;
    }
    EXPECT_TRUE(vq::arsenal::in_zone({536, 2.1f, 712}));
    EXPECT_FALSE(vq::arsenal::in_zone({515, 2.1f, 712}));  // on the fence line
    EXPECT_FALSE(vq::arsenal::in_zone({505, 2, 712}));
}

}  // namespace
