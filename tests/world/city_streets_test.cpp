/*
 * Checks the street furniture of the city: traffic lights, aviation lights, palms, benches,
 * hydrants and billboards. Most tests build just the props in a small scene tree and then read the
 * results back from the city's children, picking batches by their position in child order. Random
 * layouts are checked by running a second generator with the same seed through the same draws, so
 * these tests fix the number and order of draws as well as the final positions. The two light
 * clocks move only through update_props, so each delta passed there adds to the ones before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/scene_tree.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/multimesh.h"
#include "world/city.h"

using eng::Color;
using eng::Vec3;
using vq::city;

namespace {

// Keeps the order in which the city added its children. The tests below index into this list (0
// benches, 1 bins, 2 hydrants, 3 poles, 4 arms, 5 heads), so building the props in another order
// breaks them. The pointers are borrowed from the city and end with it.
std::vector<eng::MultiMeshInstance3D*> batches_of(const city& c) {
    std::vector<eng::MultiMeshInstance3D*> out;
    for (auto& ch : c.children())
        if (auto* b = dynamic_cast<eng::MultiMeshInstance3D*>(ch.get())) out.push_back(b);
    return out;
}

// Needs both the body type and the name to match, so other static bodies and visual batches are
// left out of the count.
size_t palm_bodies(const city& c) {
    size_t n = 0;
    for (auto& ch : c.children())
        if (dynamic_cast<eng::StaticBody3D*>(ch.get()) && ch->name() == "Palm") ++n;
    return n;
}

float lamp_energy(const city& c, int axis, int colour) { return c.lamp_mats[axis][colour]->emission_energy; }

// The props of a city on its own, with a fixed global seed.
struct Props {
    // Declared before the pointer and kept as long as the fixture lives, because the city hangs
    // under this tree's root.
    eng::SceneTree tree;
    city* c = nullptr;
    explicit Props(std::vector<vq::RoofRecord> roofs = {}) {
        // Seeding comes first so the props draw from a known state, and the roofs go in before
        // build_props, which picks the billboard sites from them.
        eng::rng().set_seed(7);
        c = tree.root()->make_child<city>();
        c->roofs = std::move(roofs);
        c->build_props();
    }
};

}  // namespace

// ---- light clock ----

TEST(TrafficLights, TheClockRunsEachAxisThroughGreenAmberRedNeverBothRed) {
    // States are 2 green, 1 amber, 0 red, the same numbers that index lamp_mats.
    struct Case {
        double clock;
        int axis0, axis1;
    };
    // One cycle lasts 24 s: 9 s green and 3 s amber for axis 0, then the same for axis 1. Each
    // change is probed just before and exactly on its boundary, so 8.99 is still green while 9.0
    // is already amber. At 24.0 the cycle starts over.
    for (const auto& k : std::vector<Case>{{0.0, 2, 0}, {8.99, 2, 0}, {9.0, 1, 0}, {11.99, 1, 0}, {12.0, 0, 2},
                                           {20.99, 0, 2}, {21.0, 0, 1}, {23.99, 0, 1}, {24.0, 2, 0}}) {
        EXPECT_EQ(city::light_state_at(k.clock, 0), k.axis0) << k.clock;
        EXPECT_EQ(city::light_state_at(k.clock, 1), k.axis1) << k.clock;
    }
    // 2400 steps of 0.01 s run from 0 to 23.99, which is one whole cycle.
    for (int n = 0; n < 2400; ++n) {
        const double t = n * 0.01;
        EXPECT_FALSE(city::light_state_at(t, 0) == 0 && city::light_state_at(t, 1) == 0) << t;
    }
}

TEST(TrafficLights, UpdatesAdvanceTheClockAndLightOneLampPerAxis) {
    Props p;
    // Before the first update: axis 0 green, axis 1 red, every lamp dark.
    EXPECT_EQ(p.c->light_state(0), 2);
    EXPECT_EQ(p.c->light_state(1), 0);
    // The state is already defined at clock 0, but lamp energies are written by update_props, so
    // until the first call all six stay at the dim 0.05.
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(lamp_energy(*p.c, a, c), 0.05f) << a << c;

    struct Case {
        double delta;  // added to the clock
        int axis0, axis1;
    };
    // The deltas add up: 8.99, 9.0, 12.0, 21.5, then 24.5, which wraps to 0.5 and gives axis 0
    // green again.
    for (const auto& k : std::vector<Case>{{8.99, 2, 0}, {0.01, 1, 0}, {3.0, 0, 2}, {9.5, 0, 1}, {3.0, 2, 0}}) {
        p.c->update_props(k.delta);
        EXPECT_EQ(p.c->light_state(0), k.axis0) << p.c->light_clock();
        EXPECT_EQ(p.c->light_state(1), k.axis1) << p.c->light_clock();
        // Checking all three lamps of both axes also shows that the lamp lit in the previous step
        // has been dimmed again.
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(lamp_energy(*p.c, 0, c), c == k.axis0 ? 3.0f : 0.05f) << c;
            EXPECT_FLOAT_EQ(lamp_energy(*p.c, 1, c), c == k.axis1 ? 3.0f : 0.05f) << c;
        }
    }
    // Without the wrap the clock would stand at 24.5 here.
    EXPECT_LT(p.c->light_clock(), 24.0);
}

TEST(TrafficLights, LampsAreSixOwnGlowingMaterialsOfTheirColours) {
    Props p;
    // In state order, so index 0 is red, 1 amber and 2 green.
    const Color colours[] = {{0.9f, 0.1f, 0.05f}, {1.0f, 0.7f, 0.05f}, {0.1f, 0.9f, 0.3f}};
    std::vector<eng::Material*> seen;
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 3; ++c) {
            auto& m = p.c->lamp_mats[a][c];
            ASSERT_TRUE(m);
            EXPECT_EQ(m->albedo_color, colours[c]);
            EXPECT_EQ(m->emission, colours[c]);
            EXPECT_TRUE(m->emission_enabled);
            // Compares pointers, not colours. Both axes use the same three colours, and if they
            // shared a material, lighting green on one axis would light it on the other too.
            for (auto* s : seen) EXPECT_NE(s, m.get());
            seen.push_back(m.get());
        }
    // Each lamp batch holds one lamp per inner crossing, red above green.
    int lamp_batches = 0;
    for (auto* b : batches_of(*p.c)) {
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 3; ++c)
                if (b->material_override == p.c->lamp_mats[a][c]) {
                    ++lamp_batches;
                    // Seven by seven inner crossings. The assert also guards the read of instance
                    // 0 just below.
                    ASSERT_EQ(b->multimesh->instance_count(), 49u);
                    const Vec3 first = b->multimesh->instance_transform(0).origin;
                    // Crossing (1, 1) centre (77, 77); the heads hang 4.4 m over the base.
                    const Vec3 head = a == 0 ? Vec3(77 + 7.8f - 4.2f, 4.48f, 77 + 7.8f) : Vec3(77 - 7.8f, 4.48f, 77 - 7.8f + 4.2f);
                    // The lamps sit 0.22 m in front of the head, toward +z on axis 0 and toward -x
                    // on axis 1. For axis 0 the head is at (80.6, 4.48, 84.8), so red is at height
                    // 4.86, amber at 4.48 and green at 4.10, all at z 85.02.
                    const Vec3 face = a == 0 ? Vec3(0, 0, 0.22f) : Vec3(-0.22f, 0, 0);
                    EXPECT_LT(glm::distance(first, head + face + Vec3(0, 0.38f * (1 - c), 0)), 1e-3f) << a << c;
                    EXPECT_FALSE(b->cast_shadow);
                }
    }
    // One batch per axis and colour, so a whole axis changes by writing to a single material.
    EXPECT_EQ(lamp_batches, 6);
}

// ---- aviation lights ----

TEST(AviationLights, BlinkHalfASecondOfEveryOnePointSixAndSkipMaterialsNeverMade) {
    {
        // Neither material exists: nothing is made, nothing breaks.
        city c;
        // Looking a material up through mat() would create it, so an unchanged count shows that
        // the update finds the aviation materials without making them.
        const size_t before = c.material_count();
        c.update_props(0.1);
        c.update_props(1.0);
        EXPECT_EQ(c.material_count(), before);
    }
    city c;
    // The update finds this material by its colour and glow, so both must match exactly. The test
    // keeps the shared pointer and watches its energy change.
    auto crown = c.mat({1.0f, 0.1f, 0.05f}, 5.0f);
    struct Case {
        double delta;
        bool lit;
    };
    // Running times are 0.1, 0.4, 0.6, 1.5 and 1.65 s. The light is on for the first 0.5 s of each
    // 1.6 s, so 1.65 falls 0.05 s into the second period and is lit again.
    for (const auto& k : std::vector<Case>{{0.1, true}, {0.3, true}, {0.2, false}, {0.9, false}, {0.15, true}}) {
        c.update_props(k.delta);
        EXPECT_FLOAT_EQ(crown->emission_energy, k.lit ? 5.0f : 0.2f) << k.delta;
    }
    // The spire material made later joins in on the next frame.
    auto spire = c.mat({1.0f, 0.1f, 0.05f}, 8.0f);
    c.update_props(0.1);  // 1.75 s: lit
    EXPECT_FLOAT_EQ(spire->emission_energy, 8.0f);
    // 2.25 s is 0.65 s into the second period, past the lit half second, so both materials go dark
    // together.
    c.update_props(0.5);
    EXPECT_FLOAT_EQ(spire->emission_energy, 0.2f);
    EXPECT_FLOAT_EQ(crown->emission_energy, 0.2f);
}

// ---- draws ----

TEST(StreetPalms, ABlockOfPalmsMakesAShuffleAndFivePlusLeavesDrawsPerPalm) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    // The same city serves all four seeds, so bodies and queued segments pile up: four palms per
    // seed, sixteen in the end.
    for (uint64_t seed : {1u, 2u, 3u, 99u}) {
        eng::rng().set_seed(seed);
        // Replays the palm draws on a second generator to learn each palm's leaves.
        eng::Random replay(seed);
        // Shuffling the four sides of the block takes three draws.
        for (int i = 0; i < 3; ++i) replay.raw();
        uint64_t expected = 3;
        for (int p = 0; p < 4; ++p) {
            // Each palm takes three draws, one for its leaf count, one more, and then one per
            // leaf. With 8 leaves that makes 13. The replay has to consume the leaf draws too, or
            // the next palm's count would be read from the wrong place.
            for (int i = 0; i < 3; ++i) replay.raw();
            const int n = static_cast<int>(replay.range(7, 9));
            replay.raw();
            for (int k = 0; k < n; ++k) replay.raw();
            expected += 5 + n;
        }
        c->_street_palms(city::block_origin(2, 2));
        // The counter starts again at set_seed, so this covers one call. With 7 to 9 leaves per
        // palm the total lies between 51 and 59.
        EXPECT_EQ(eng::rng().draws(), expected) << seed;
    }
    // The colliders exist as soon as _street_palms returns, while trunks and leaves wait in lists
    // until _flush_palms turns them into batches.
    EXPECT_EQ(palm_bodies(*c), 16u);
    const size_t before = c->batch_count();
    c->_flush_palms();
    EXPECT_EQ(c->batch_count(), before + 2);
    auto b = batches_of(*c);
    ASSERT_GE(b.size(), 2u);
    // The flush adds trunks first and leaves second, so the trunks are next to last: 80 segments
    // for 16 palms.
    EXPECT_EQ(b[b.size() - 2]->multimesh->instance_count(), 16u * 5u);  // five trunk segments each
    const size_t leaves = b.back()->multimesh->instance_count();
    // 7 to 9 leaves for each of 16 palms gives 112 to 144.
    EXPECT_GE(leaves, 16u * 7u);
    EXPECT_LE(leaves, 16u * 9u);
    EXPECT_TRUE(b[b.size() - 2]->cast_shadow);
    EXPECT_TRUE(b.back()->cast_shadow);
    // The lists are emptied: a second flush draws nothing.
    c->_flush_palms();
    EXPECT_EQ(c->batch_count(), before + 2);
}

TEST(StreetPalms, PalmsStandOnTwoShuffledSidesAtTenAndFortySixWithAStraightCollider) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    eng::rng().set_seed(5);
    const Vec3 o = city::block_origin(1, 2);
    c->_street_palms(o);
    std::vector<Vec3> at;
    // The collider's centre is 2.0 m above the palm's base, so subtracting that gives the point
    // where the palm stands.
    for (auto& ch : c->children())
        if (ch->name() == "Palm") at.push_back(static_cast<eng::Node3D*>(ch.get())->position() - Vec3(0, 2.0f, 0));
    ASSERT_EQ(at.size(), 4u);
    // Each pair shares a side: one coordinate 1.4 m in from an edge, the other 10 then 46.
    for (size_t p = 0; p < 4; p += 2) {
        const Vec3 a = at[p] - o, b = at[p + 1] - o;
        EXPECT_NEAR(a.y, 0.08f, 1e-4f);
        // Two palms with the same z stand in a row along x, so z is then the distance from the
        // edge. Otherwise x is. A block is 56 m wide, so the far row lies at 56 - 1.4 = 54.6.
        const bool along_x = std::abs(a.z - b.z) < 1e-4f;
        const float edge = along_x ? a.z : a.x;
        EXPECT_TRUE(std::abs(edge - 1.4f) < 1e-3f || std::abs(edge - 54.6f) < 1e-3f) << edge;
        EXPECT_NEAR(along_x ? a.x : a.z, 10.0f, 1e-3f);
        EXPECT_NEAR(along_x ? b.x : b.z, 46.0f, 1e-3f);
    }
    // The two sides differ.
    EXPECT_FALSE(glm::distance(at[0], at[2]) < 1e-3f);
}

TEST(Props, BenchTriesNearTheMiddleDrawButPlaceNothingAndTheChopShopGetsNothing) {
    Props p;
    // Replays the own generator's tries to learn how many benches stand.
    eng::Random r(4242);
    size_t benches = 0, blocks = 0;
    for (int bx = 0; bx < 8; ++bx)
        for (int bz = 0; bz < 8; ++bz) {
            // The skipped block makes no draws from this generator, so the replay must leave it
            // out before drawing.
            if (bx == 5 && bz == 5) continue;
            ++blocks;
            for (int n = 0; n < 2; ++n) {
                // Both values are drawn before either check. A try at t = 30 is rejected for being
                // 2 m from the middle, yet its side draw is still spent and the next try lines up.
                const double t = r.uniform(14.0, 42.0);
                const uint32_t side = r.index(4);
                if (std::abs(t - 28.0) < 5.0) continue;
                // Only side 1 (2.6 m inside the +z edge) can fall on a landmark's podium.
                const Vec3 o = city::block_origin(bx, bz);
                if (side == 1 && city::in_podium(o.x + static_cast<float>(t), o.z + 53.4f)) continue;
                ++benches;
            }
        }
    // Two tries for each of 63 blocks make 126, so a smaller bench count proves that some were
    // rejected.
    ASSERT_EQ(blocks, 63u);
    ASSERT_LT(benches, 126u);  // some tries fell near the middle
    auto b = batches_of(*p.c);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[0]->multimesh->instance_count(), benches);
    EXPECT_EQ(b[1]->multimesh->instance_count(), benches);  // a bin beside every bench
    ASSERT_EQ(b[2]->multimesh->instance_count(), 63u);      // one hydrant per block
    for (size_t i = 0; i < 63; ++i) {
        const Vec3 h = b[2]->multimesh->instance_transform(i).origin;
        // Block 5 starts at 14 + 5 * 70 = 364 and is 56 m wide, ending at 420.
        EXPECT_FALSE(h.x > 364 && h.x < 420 && h.z > 364 && h.z < 420) << i;  // not in block (5, 5)
    }
    EXPECT_LT(glm::distance(b[2]->multimesh->instance_transform(0).origin, Vec3(17.2f, 0.43f, 15.0f)), 1e-3f);
    for (size_t i = 0; i < benches; ++i) {
        const auto& bench = b[0]->multimesh->instance_transform(i);
        const Vec3 bin = b[1]->multimesh->instance_transform(i).origin;
        // The offset goes through the bench's basis, so the bin stays at the same end of the bench
        // whichever side of the block it faces. Both batches must list their copies in the same
        // order.
        EXPECT_LT(glm::distance(bin, bench.origin + bench.basis * Vec3(1.6f, 0.475f, 0)), 1e-3f) << i;
        EXPECT_FALSE(bench.origin.x > 364 && bench.origin.x < 420 && bench.origin.z > 364 && bench.origin.z < 420);
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(b[i]->cast_shadow) << i;
    // The benches, bins, hydrants, poles, arms, heads and six lamps: twelve batches.
    EXPECT_EQ(p.c->batch_count(), 12u);
}

TEST(Props, TheBenchIsASeatABackOnPlusZAndTwoLegs) {
    city c;
    const auto m = c._bench_mesh();
    // One merged surface lets every bench be drawn from a single batch.
    ASSERT_EQ(m->surface_count(), 1u);
    const auto box = m->aabb();
    EXPECT_NEAR(box.position.x, -0.9f, 1e-4f);
    EXPECT_NEAR(box.size.x, 1.8f, 1e-4f);
    EXPECT_NEAR(box.position.y, -0.005f, 1e-4f);
    EXPECT_NEAR(box.position.y + box.size.y, 0.78f + 0.225f, 1e-4f);
    EXPECT_NEAR(box.position.z, -0.25f, 1e-4f);
    EXPECT_NEAR(box.position.z + box.size.z, 0.275f, 1e-4f);
    // Four boxes of twelve triangles each.
    EXPECT_EQ(m->triangle_count(), 4u * 12u);
}

TEST(Props, TrafficLightsStandAtTheFortyNineInnerCrossingsOnly) {
    Props p;
    auto b = batches_of(*p.c);
    ASSERT_GE(b.size(), 6u);
    const auto* poles = b[3]->multimesh.get();
    // Two poles, one per axis, at each of the 49 inner crossings.
    ASSERT_EQ(poles->instance_count(), 98u);
    for (size_t i = 0; i < poles->instance_count(); ++i) {
        const Vec3 o = poles->instance_transform(i).origin;
        // Poles stand 7.8 m off a crossing's centre on both axes, never at the outer lines.
        for (float v : {o.x, o.z}) {
            // Folds the coordinate to its offset from the road line below it. 84.8 gives 7.8, and
            // 69.2 gives 62.2, which is 7.8 short of the next line. Adding 70 keeps the value
            // positive for fmod.
            const float off = std::fmod(v - 7.0f + 70.0f, 70.0f);
            EXPECT_TRUE(std::abs(off - 7.8f) < 1e-3f || std::abs(off - 62.2f) < 1e-3f) << v;
            // The fold hides which line a pole belongs to, so these bounds rule out the outer
            // lines at 7 and 567.
            EXPECT_GT(v, 77.0f - 7.9f);
            EXPECT_LT(v, 497.0f + 7.9f);
        }
    }
    EXPECT_TRUE(b[3]->cast_shadow);
    EXPECT_EQ(b[4]->multimesh->instance_count(), 98u);
    EXPECT_FALSE(b[4]->cast_shadow);  // arms
    EXPECT_EQ(b[5]->multimesh->instance_count(), 98u);
    EXPECT_FALSE(b[5]->cast_shadow);  // heads
}

// ---- billboards ----

TEST(Billboards, TallWideRoofsCarryFourteenBoardsWithTheAdvertisersInTurn) {
    const auto roof = [](float x, float w, float h) { return vq::RoofRecord{{x, 0, 100}, w, h, w, w}; };
    struct Case {
        int good;       // roofs tall and wide enough
        size_t boards;  // boards placed
    };
    for (const auto& k : std::vector<Case>{{0, 0}, {1, 1}, {9, 9}, {14, 14}, {20, 14}}) {
        std::vector<vq::RoofRecord> roofs;
        for (int i = 0; i < k.good; ++i) roofs.push_back(roof(10.0f * i, 15.0f, 13.0f));
        // This roof is exactly 14 wide and the next exactly 12 tall, so both limits are strict: a
        // value on the limit does not qualify.
        roofs.push_back(roof(500, 14.0f, 30.0f));  // not wide enough
        roofs.push_back(roof(510, 20.0f, 12.0f));  // not tall enough
        eng::rng().set_seed(7);
        eng::SceneTree tree;
        auto* c = tree.root()->make_child<city>();
        c->roofs = roofs;
        c->build_props();
        // The shuffle of the candidates is the only global draw.
        EXPECT_EQ(eng::rng().draws(), k.good > 1 ? static_cast<uint64_t>(k.good - 1) : 0u) << k.good;
        // The count stops at fourteen, so 20 good roofs still give 14 boards.
        ASSERT_EQ(c->billboards.size(), k.boards) << k.good;
        for (size_t i = 0; i < k.boards; ++i) {
            auto* b = c->billboards[i].get();
            ASSERT_TRUE(b);
            // The good roofs are 13 tall and the board sits 0.5 m above that.
            EXPECT_NEAR(b->position().y, 13.5f, 1e-4f);
            // The two unfit roofs stand at x 500 and 510 and the good ones at 190 or less, so this
            // shows neither unfit roof got a board.
            EXPECT_LT(b->position().x, 500.0f);
            // Brings the yaw into -pi to pi before the comparison. A board may face 0 or pi with
            // up to 0.3 rad of turn: a yaw of 3.0 is 0.14 from pi and passes.
            const float yaw = std::remainder(b->rotation().y, 2.0f * 3.14159265f);
            EXPECT_LE(std::abs(std::abs(yaw) < 1.6f ? yaw : std::abs(yaw) - 3.14159265f), 0.3001f);
            std::vector<std::string> texts;
            for (auto& ch : b->children())
                if (auto* l = dynamic_cast<eng::Label3D*>(ch.get())) texts.push_back(l->text);
            // The advertiser follows the order of placement, not the roof, so board 8 starts again
            // with row 0. Each board shows brand and slogan twice, hence four labels.
            const auto& ad = vq::ADS[i % 8];
            EXPECT_EQ(texts, (std::vector<std::string>{ad.brand, ad.slogan, ad.brand, ad.slogan})) << i;
        }
    }
}

TEST(Billboards, TheAdvertisersAreTheEightRowsInOrder) {
    // The board test above wraps its index at eight, so adding or removing a row means changing it
    // there as well.
    ASSERT_EQ(std::size(vq::ADS), 8u);
    EXPECT_STREQ(vq::ADS[0].brand, "PIZZA LOCA");
    EXPECT_STREQ(vq::ADS[4].brand, "RADIO PUERTO 98.4");
    EXPECT_STREQ(vq::ADS[7].brand, "ABOGADOS PÉREZ");
    EXPECT_STREQ(vq::ADS[7].slogan, "¿te han pillado? llámanos");
    EXPECT_EQ(vq::ADS[6].color, (Color{0.1f, 0.65f, 0.75f}));
}
