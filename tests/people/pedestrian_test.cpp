/*
 * Tests a pedestrian by itself, without a street or a game: walking round a rectangle of four
 * corners, running from alarms, being knocked down and holding still with hands up. Walker seeds
 * the shared random generator and then places the pedestrian, so a run with the same seed starts
 * the same way. Tests set timers and tags directly, call tick and read the position, the timers
 * and the corner being headed for.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "os/random.h"
#include "people/pedestrian.h"

using eng::Vec3;

namespace {

// Corner 0 has the smallest x and z and corner 2 the largest, so these two bound the rectangle. A
// millimetre of slack absorbs rounding.
bool inside(const vq::pedestrian& p) {
    const Vec3 a = p.corners[0], c = p.corners[2];
    const Vec3 q = p.position();
    constexpr float e = 1e-3f;
    return q.x >= a.x - e && q.x <= c.x + e && q.z >= a.z - e && q.z <= c.z + e;
}

struct Walker {
    vq::pedestrian p;
    explicit Walker(uint64_t seed = 7) {
        // The seed must come before place_random, which draws from the same generator.
        eng::rng().set_seed(seed);
        p.place_random();
    }
    void run(double dt, double secs) {
        for (double t = 0; t < secs; t += dt) p.tick(dt, true);
    }
};

TEST(Pedestrian, StaysInItsRectangleAtShortAndLongFrames) {
    // At 0.5 s a frame a fleeing step is 2.75 m long (5.5 m/s), enough to overshoot a corner if
    // the step weren't held to the path.
    for (double dt : {1.0 / 60.0, 0.5}) {
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            Walker w(seed);
            w.p.flee_t = seed % 2 ? 0.0 : 40.0;  // walking and fleeing alike
            int corners = 0, last = w.p.target_i;
            for (double t = 0; t < 120.0; t += dt) {
                w.p.tick(dt, true);
                ASSERT_TRUE(inside(w.p)) << "dt " << dt << " seed " << seed << " t " << t;
                // A new target index means a corner was reached. More than one per run proves that
                // the walker goes round instead of standing inside the bounds.
                if (w.p.target_i != last) ++corners, last = w.p.target_i;
            }
            EXPECT_GT(corners, 1) << "dt " << dt << " seed " << seed;
        }
    }
}

TEST(Pedestrian, AlarmWithinReachMakesItRun) {
    Walker w;
    w.p.walk_t = 100.0;
    const Vec3 at = w.p.position() + Vec3(34, 0, 0);
    // An alarm 36 m off changes nothing, while the one at 34 m starts a flight of 5 to 8 s.
    w.p.alarm(Vec3(w.p.position().x, 0, w.p.position().z + 36.0f));
    EXPECT_EQ(w.p.flee_t, 0.0);
    w.p.alarm(at);
    EXPECT_GE(w.p.flee_t, 5.0);
    EXPECT_LE(w.p.flee_t, 8.0);
    const Vec3 before = w.p.position();
    w.p.tick(0.1, true);
    EXPECT_NEAR(glm::distance(before, w.p.position()), 0.55, 1e-3);

    Walker d;
    d.p.knock(false);
    // Even an alarm on the very spot leaves a knocked-down pedestrian unmoved.
    d.p.alarm(d.p.position());
    EXPECT_EQ(d.p.flee_t, 0.0);
}

TEST(Pedestrian, TurnsBackOnlyFromAnAlarmAhead) {
    Walker w;
    const Vec3 here = w.p.position();
    const Vec3 ahead = w.p.corners[static_cast<size_t>(w.p.target_i)];
    // Unit vector towards the next corner with the height left out. No tick runs between the two
    // alarms, so it stays valid for both.
    const Vec3 dirv = glm::normalize(Vec3(ahead.x - here.x, 0, ahead.z - here.z));
    const int d0 = w.p.dir, t0 = w.p.target_i;
    w.p.alarm(here - dirv * 10.0f);  // behind
    EXPECT_EQ(w.p.dir, d0);
    EXPECT_EQ(w.p.target_i, t0);
    w.p.alarm(here + dirv * 10.0f);  // ahead
    EXPECT_EQ(w.p.dir, -d0);
    EXPECT_NE(w.p.target_i, t0);
}

TEST(Pedestrian, KnockedDownOnceThenElsewhereWithWalletBack) {
    Walker w;
    w.p.set_tag("robado");
    w.p.knock(true);
    EXPECT_TRUE(w.p.down());
    EXPECT_TRUE(w.p.knocked_by_player);
    const Vec3 fell = w.p.position();
    EXPECT_TRUE(std::isfinite(fell.x) && std::isfinite(fell.z));
    w.p.tick(1.0, true);
    w.p.knock(false);  // a second knock while down does nothing
    EXPECT_TRUE(w.p.knocked_by_player);
    // The fall lasts 5 s and one has passed. Had the second knock counted, the timer would be back
    // at 5 and the player's part in it erased.
    EXPECT_NEAR(w.p.down_t, 4.0, 1e-9);
    w.run(0.5, 4.5);
    EXPECT_FALSE(w.p.down());
    EXPECT_EQ(w.p.tag("robado"), 0.0);
    EXPECT_NEAR(w.p.rotation().x, 0.0f, 1e-6);
    EXPECT_NEAR(w.p.position().y, 0.08f, 1e-5);
    EXPECT_TRUE(inside(w.p));
}

TEST(Pedestrian, HandsUpHoldsItForThatLong) {
    Walker w;
    w.p.walk_t = 100.0;
    w.p.set_tag("hands", 0.5);
    const Vec3 at = w.p.position();
    // Five ticks of 0.1 s use up the 0.5 s without a step; the next run then moves.
    w.run(0.1, 0.45);
    EXPECT_EQ(w.p.position(), at);
    w.run(0.1, 0.3);
    EXPECT_NE(w.p.position(), at);
}

TEST(Pedestrian, FlagOfWrongKindReadsAsDefault) {
    Walker w;
    w.p.walk_t = 100.0;
    w.p.set_tag("hands", -3.0);  // not a time left: walks on
    const Vec3 at = w.p.position();
    w.p.tick(0.1, true);
    EXPECT_NE(w.p.position(), at);
}

}  // namespace

namespace {

TEST(Pedestrian, WalksPastALandmarksPodiumOnTheBackKerb) {
    for (double inset : {1.0, 2.6}) {
        // Block (2, 3) holds a landmark; (1, 1) does not.
        const auto lm = vq::pedestrian::rectangle({2, 3}, inset);
        // For block row 3 the front is at 3 * 70 + 14 = 224, so the back line lies at 279.5
        // whatever the inset, while the front still moves with it. The plain block keeps the inset
        // at the back too: 70 + 14 + 56 - 1 = 139 for an inset of 1.
        EXPECT_FLOAT_EQ(lm[2].z, 3 * 70 + 14 + 55.5f);
        EXPECT_FLOAT_EQ(lm[3].z, 3 * 70 + 14 + 55.5f);
        EXPECT_FLOAT_EQ(lm[0].z, 3 * 70 + 14 + static_cast<float>(inset));
        const auto plain = vq::pedestrian::rectangle({1, 1}, inset);
        EXPECT_FLOAT_EQ(plain[2].z, 70 + 14 + 56 - static_cast<float>(inset));
    }
}

}  // namespace
