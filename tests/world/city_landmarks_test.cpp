/*
 * Checks the landmarks by their geometry and placement, without rendering. Some tests build the
 * full city with a fixed seed and then walk a body through it, cast rays or measure node
 * positions. Others call one pass on an unbuilt city, so that its random draws and new children
 * can be counted alone. The seed has to be set before each counted pass, since seeding also
 * restarts the draw count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "world/city.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "physics/physics_world.h"

using eng::Vec3;
using vq::city;

namespace {

constexpr uint64_t CITY_SEED = 20261113;

struct Built {
    eng::SceneTree tree;
    city* c = nullptr;
    Built() {
        eng::rng().set_seed(CITY_SEED);
        c = tree.root()->make_child<city>();
        c->build();
        c->build_ramps();
        c->build_atms();
        c->build_props();
    }
};

// Distance on the ground plane; height is ignored because a body's centre and the spot it walks to
// lie at different heights.
float flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Looks at direct children only and leaves out a matching node that is not a Node3D.
std::vector<eng::Node3D*> named(eng::Node* parent, const std::string& name) {
    std::vector<eng::Node3D*> out;
    for (auto& ch : parent->children())
        if (ch->name() == name)
            if (auto* n = dynamic_cast<eng::Node3D*>(ch.get())) out.push_back(n);
    return out;
}

// Half of a 56 m block from its corner: block (4,4) starts at 294, so its centre is at 322 on both
// axes.
Vec3 park_centre(int bx, int bz) { return city::block_origin(bx, bz) + Vec3(28, 0, 28); }

// Lies in block (6,1), 17 east and 17 north of that park's centre at (462, 112), which makes it 24
// away.
const Vec3 HELIPAD(479, 0, 95);

}  // namespace

TEST(Bank, TheWalkFromTheStartBetweenTheColumnsThroughTheHallAndIntoTheVaultIsOpen) {
    Built b;
    auto& w = b.c->world();
    // The index follows the order in which the build adds spots, so the name is checked before the
    // position is used.
    const vq::RobSpot& spot = b.c->rob_spots[4];
    ASSERT_EQ(spot.name, "Banco Central");

    eng::BodyDesc d;
    d.kind = eng::BodyKind::kinematic;
    d.shapes = {eng::Shape::capsule(0.35f, 1.8f)};
    d.transform.origin = b.c->spawn_point + Vec3(0, -0.09f, 0);
    d.layer = eng::layer::player;
    d.mask = eng::layer::world | eng::layer::vehicle;
    const eng::BodyId me = w.create(d);

    const float dt = 1.0f / 60.0f;
    float x_at_columns = -1.0f;
    // At 4 m/s the 1800 steps allow 120 m of walking, and a blocked walk ends here instead of
    // looping forever. Stopping at 0.5 also keeps the direction below from being normalized at
    // zero length.
    for (int i = 0; i < 60 * 30 && flat(w.position(me), spot.pos) > 0.5f; ++i) {
        const Vec3 p = w.position(me);
        Vec3 to = spot.pos - p;
        to.y = 0;
        // The downward part holds the body to the floor, while sliding carries it along whatever
        // it brushes against.
        const Vec3 v = glm::normalize(to) * 4.0f + Vec3(0, -3.0f, 0);
        const float before = p.z;
        w.move_and_slide(me, v, dt);
        const Vec3 now = w.position(me);
        // Records x on the step that crosses the line of columns. If the walk never gets there,
        // the starting -1 fails the range check below.
        if (before < 232.6f && now.z >= 232.6f) x_at_columns = now.x;
    }
    // The spot is at z = 257.5, so being within 3.5 means z is past 254, behind the vault wall at
    // 252.6.
    EXPECT_LT(flat(w.position(me), spot.pos), 3.5f);
    EXPECT_GT(x_at_columns, 249.5f + 0.7f);
    EXPECT_LT(x_at_columns, 254.5f - 0.7f);

    // What the walk got through: a column and the front wall stand beside the way.
    auto column = w.ray({244.5f, 1, 217}, {244.5f, 1, 240});
    ASSERT_TRUE(column);
    EXPECT_NEAR(column->point.z, 232.6f - 0.7f, 0.05f);
    auto front = w.ray({242, 1, 217}, {242, 1, 240});
    ASSERT_TRUE(front);
    EXPECT_NEAR(front->point.z, 233.8f, 0.05f);
    // The counters and the vault wall close the hall beside the passage.
    auto counter = w.ray({247, 0.8f, 240}, {247, 0.8f, 256});
    ASSERT_TRUE(counter);
    EXPECT_NEAR(counter->point.z, 246.5f, 0.05f);
    auto vault = w.ray({246, 2.0f, 250}, {246, 2.0f, 256});
    ASSERT_TRUE(vault);
    EXPECT_NEAR(vault->point.z, 252.6f, 0.05f);
}

TEST(Bank, BuildingTheBankDrawsOnlyItsSixClerkSkins) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    // Seeded after the city node is made, so the count covers the bank alone.
    eng::rng().set_seed(7);
    c->_bank(city::block_origin(3, 3));
    EXPECT_EQ(eng::rng().draws(), 6u);
    EXPECT_EQ(named(c, "Clerk").size(), 6u);
    ASSERT_EQ(c->rob_spots.size(), 1u);
    EXPECT_EQ(c->rob_spots[0].pos, Vec3(252, 0, 257.5f));
    EXPECT_FALSE(c->rob_spots[0].till.has_value());
}

TEST(PoliceStation, TheStationSetsTheReleasePointBeforeItsDoor) {
    Built b;
    EXPECT_EQ(b.c->station_point, Vec3(112, 0.5f, 427));
    auto wall = b.c->world().ray({112, 2, 427}, {112, 2, 450});
    ASSERT_TRUE(wall);
    EXPECT_NEAR(wall->point.z, 441.0f, 0.05f);
}

TEST(Parks, SixPalmsStandTwelveMetresFromTheCentreAtSixtyDegreeSteps) {
    Built b;
    for (const Vec3& mid : {park_centre(4, 4), park_centre(6, 1)}) {
        std::set<long> angles;
        for (auto* palm : named(b.c, "Palm")) {
            const Vec3 p = palm->position();
            // Both parks' palms share one name; those farther than 20 belong to the other park.
            if (flat(p, mid) > 20.0f) continue;
            EXPECT_NEAR(flat(p, mid), 12.0f, 1e-3f);
            EXPECT_NEAR(p.y, 2.1f, 1e-4f);
            // Rounding to whole degrees removes float noise, and two palms at one angle would
            // merge and leave the set short.
            angles.insert(std::lround(std::atan2(p.z - mid.z, p.x - mid.x) * 180.0 / M_PI));
        }
        EXPECT_EQ(angles, (std::set<long>{-120, -60, 0, 60, 120, 180}));
    }
}

TEST(Parks, ATreeTryNearTheFountainMakesTwoDrawsAndOneFartherFour) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    const Vec3 o = city::block_origin(4, 4);
    int near = 0, far = 0;
    // Each seed is used twice: first to work out where the try will fall, then, after reseeding,
    // by the pass itself, which must take x and z as its first two draws. Trees pile up in the one
    // city, so only the change in their number is compared.
    for (uint64_t seed = 1; seed < 200; ++seed) {
        eng::rng().set_seed(seed);
        const float x = static_cast<float>(eng::rng().uniform(4.0, 52.0));
        const float z = static_cast<float>(eng::rng().uniform(4.0, 52.0));
        const bool dropped = std::hypot(x - 28.0f, z - 28.0f) < 8.0f;
        const size_t trees = named(c, "Tree").size();
        eng::rng().set_seed(seed);
        c->_park_tree(o);
        EXPECT_EQ(eng::rng().draws(), dropped ? 2u : 4u) << seed;
        EXPECT_EQ(named(c, "Tree").size() - trees, dropped ? 0u : 1u) << seed;
        (dropped ? near : far)++;
    }
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
}

TEST(Parks, ATreeThatWouldStandOnTheHelipadMakesItsDrawsButIsNotPlaced) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    const Vec3 o = city::block_origin(6, 1);
    int on_pad = 0;
    for (uint64_t seed = 1; seed < 400; ++seed) {
        eng::rng().set_seed(seed);
        const float x = static_cast<float>(eng::rng().uniform(4.0, 52.0));
        const float z = static_cast<float>(eng::rng().uniform(4.0, 52.0));
        // Places on the pad lie more than 15 from the fountain's centre, since the two are 24
        // apart. The 8 m fountain rule therefore never cuts these tries short, and the full four
        // draws are expected.
        if (flat(o + Vec3(x, 0, z), HELIPAD) >= 9.0f) continue;
        ++on_pad;
        const size_t trees = named(c, "Tree").size();
        eng::rng().set_seed(seed);
        c->_park_tree(o);
        EXPECT_EQ(eng::rng().draws(), 4u) << seed;
        EXPECT_EQ(named(c, "Tree").size(), trees) << seed;
    }
    EXPECT_GT(on_pad, 0);
}

TEST(Parks, TreesKeepOffTheFountainAndTheHelipadAndTheFirstParkComesFirst) {
    Built b;
    const Vec3 first = park_centre(4, 4), second = park_centre(6, 1);
    bool in_second = false;
    int counts[2] = {0, 0};
    for (auto* t : named(b.c, "Tree")) {
        const Vec3 p = t->position();
        const bool second_park = flat(p, second) < 40.0f;
        ASSERT_TRUE(second_park || flat(p, first) < 40.0f);
        // Every tree of block (4,4) is built before any of block (6,1).
        if (second_park) in_second = true;
        // The flag stays set once a tree of the second park appears, so a later tree of the first
        // park fails here.
        EXPECT_EQ(second_park, in_second);
        EXPECT_GE(flat(p, second_park ? second : first), 8.0f);
        EXPECT_GE(flat(p, HELIPAD), 9.0f);
        ++counts[second_park ? 1 : 0];
    }
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[1], 0);
}

TEST(Parks, TheGrassBladesOfTheTwoParksCoverTheLawnAroundTheFountainWithTheirFixedSeeds) {
    struct Case {
        int bx, bz, seed;
    };
    for (const Case& k : {Case{4, 4, 888}, Case{6, 1, 818}}) {
        const city::GrassPatch g = city::park_grass(city::block_origin(k.bx, k.bz));
        EXPECT_EQ(g.seed, k.seed);
        EXPECT_EQ(g.center, park_centre(k.bx, k.bz) + Vec3(0, 0.14f, 0));
        // Around the centre at 28, a half of 26 reaches from 2 to 54 on the 56 m block.
        EXPECT_EQ(g.half, 26.0f);
        EXPECT_EQ(g.hole, 5.0f);
        EXPECT_EQ(g.count, 14000);
    }
}
