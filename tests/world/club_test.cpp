/*
 * Builds just the club part of a city and checks how it moves with time: flashing tiles, hopping
 * and turning dancers, sweeping spots. Tests advance it through `update_props` or straight through
 * `_update_club`, and both depend on the one club clock, `_club_t`. Each test makes its own scene
 * tree, so no time carries over between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/scene_tree.h"
#include "os/random.h"
#include "render/material.h"
#include "world/city.h"

using eng::Vec3;
using vq::city;

namespace {

// The tree owns the city and `c` only borrows it. The seed is set before building so that random
// choices made there repeat from run to run.
struct Club {
    eng::SceneTree tree;
    city* c = nullptr;
    Club() {
        eng::rng().set_seed(20261113);
        c = tree.root()->make_child<city>();
        c->_club({252, 0, 375}, 24, 14, 6);
    }
};

}  // namespace

TEST(Club, EveryThirdTileFlashesAndThePatternStepsOnEachBeat) {
    Club k;
    ASSERT_EQ(k.c->club_tiles.size(), 24u);
    ASSERT_EQ(k.c->club_lights.size(), 3u);
    ASSERT_EQ(k.c->dancers.size(), 9u);
    struct Case {
        double step;  // seconds added before the look
        int lit;      // the first tile that flashes
    };
    // The steps add up to 0.1, 0.6, 1.1 and 1.6 seconds, one beat apart. The lit group moves back
    // one tile per beat and wraps: 0, 2, 1, 0.
    for (const auto& s : {Case{0.1, 0}, Case{0.5, 2}, Case{0.5, 1}, Case{0.5, 0}}) {
        k.c->update_props(s.step);
        for (size_t i = 0; i < 24; ++i)
            EXPECT_FLOAT_EQ(k.c->club_tiles[i].mat->emission_energy, i % 3 == static_cast<size_t>(s.lit) ? 2.5f : 0.6f)
                << "t " << k.c->_club_t << " tile " << i;
    }
}

TEST(Club, AFreedDancerIsSkippedAndTheRestHopNoHigherThanTheirAmplitude) {
    Club k;
    auto& d = k.c->dancers;
    // The first entry is the DJ.
    EXPECT_FLOAT_EQ(d[0].amplitude, 0.5f);
    EXPECT_FLOAT_EQ(d[0].base, 0.1f);
    // Removing the body empties the handle but leaves the entry in the list, so the later indices
    // do not shift.
    auto* gone = d[3].body.get();
    ASSERT_TRUE(gone);
    k.c->remove_child(gone);
    EXPECT_FALSE(d[3].body);
    // -1 lies below any height a hop reaches, so it survives only for the dancer that is never
    // measured.
    std::vector<float> top(d.size(), -1.0f);
    std::vector<float> yaw0(d.size(), 0.0f);
    for (size_t i = 0; i < d.size(); ++i)
        if (auto* b = d[i].body.get()) yaw0[i] = b->rotation().y;
    // 600 steps of 1/60 make ten seconds, fine enough to catch each hop within 5% of its peak.
    for (int n = 0; n < 600; ++n) {
        k.c->_update_club(1.0 / 60.0);
        for (size_t i = 0; i < d.size(); ++i)
            if (auto* b = d[i].body.get()) top[i] = std::max(top[i], b->position().y - d[i].base);
    }
    for (size_t i = 0; i < d.size(); ++i) {
        if (i == 3) {
            EXPECT_FLOAT_EQ(top[i], -1.0f);
            continue;
        }
        // For the DJ, with amplitude 0.5, the peak is 0.09 above the base height.
        const float peak = 0.18f * d[i].amplitude;
        EXPECT_LE(top[i], peak + 1e-5f) << i;
        EXPECT_GT(top[i], peak * 0.95f) << i;
        // Ten seconds of turning, always the same way, at 0.6 rad/s times the amplitude.
        const float turned = d[i].body->rotation().y - yaw0[i];
        EXPECT_NEAR(std::abs(turned), 10.0f * 0.6f * d[i].amplitude, 1e-2f) << i;
    }
}

// The city is never built here, so it has no tiles and even the clock must stay at zero.
TEST(Club, NothingMovesWithoutTiles) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    c->_update_club(1.0);
    c->update_props(1.0);
    EXPECT_EQ(c->_club_t, 0.0);
}

TEST(Club, TheSpotsPointDownThenSweep) {
    Club k;
    for (auto& l : k.c->club_lights) EXPECT_NEAR(l->rotation().x, -M_PI / 2, 1e-5);
    k.c->_update_club(1.0);
    for (size_t i = 0; i < 3; ++i) {
        const Vec3 r = k.c->club_lights[i]->rotation();
        // The index shifts the phase so the beams do not move as one. After one second the first
        // has tilted 0.6 * sin(1.3), about 0.58 rad, up from straight down.
        EXPECT_NEAR(r.x, -M_PI / 2 + 0.6 * std::sin(1.3 + i), 1e-4) << i;
        EXPECT_NEAR(r.y, 0.8 + 0.3 * i, 1e-4) << i;
    }
}
