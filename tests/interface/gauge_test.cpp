/*
 * Checks the speedometer without a running game: its static helpers for gear and ticks directly,
 * and the moving parts by setting the vehicle's values and calling step with a fixed frame time.
 * Each step brings the shown speed and the glow closer to their targets, and fraction turns the
 * shown speed into a needle position from 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/gauge.h"

TEST(Speedometer, GearsFollowTheSpeedBands) {
    struct Case {
        double kmh;
        const char* gear;
    };
    // A band includes its upper end from first gear on: 25 is still first and 25.1 is second.
    // Neutral ends just before 2.
    for (Case c : {Case{0, "N"}, Case{1.9, "N"}, Case{2, "1"}, Case{25, "1"}, Case{25.1, "2"}, Case{50, "2"},
                   Case{79.5, "4"}, Case{151, "5"}, Case{152, "6"}, Case{300, "6"}})
        EXPECT_EQ(vq::gauge::gear_text(c.kmh), c.gear) << c.kmh;
}

TEST(Speedometer, TicksEveryTwentyUpToTheFullScale) {
    EXPECT_EQ(vq::gauge::ticks(160), (std::vector<int>{0, 20, 40, 60, 80, 100, 120, 140, 160}));
    // The next tick would be 180, just past the scale, so 160 stays the last.
    EXPECT_EQ(vq::gauge::ticks(179.9).back(), 160);
    EXPECT_TRUE(vq::gauge::ticks(-5).empty());
}

TEST(Speedometer, AboveFullScaleTheNeedleEndsTheDialWhileTheFiguresStayTrue) {
    vq::gauge g;
    g.max_kmh = 160;
    g.speed_kmh = 250;
    for (int i = 0; i < 120; ++i) g.step(1.0 / 60.0);
    EXPECT_NEAR(g.shown, 250.0, 0.01);
    EXPECT_EQ(g.fraction(), 1.0);
    g.speed_kmh = 80;
    for (int i = 0; i < 120; ++i) g.step(1.0 / 60.0);
    EXPECT_NEAR(g.fraction(), 0.5, 1e-3);
}

TEST(Speedometer, TheNeedleEasesDownAndTheGlowFollowsTheBoost) {
    vq::gauge g;
    EXPECT_EQ(g.shown, 0.0);
    EXPECT_EQ(g.glow, 0.0);
    g.shown = 100;
    g.speed_kmh = 0;
    g.boosting = true;
    g.step(1.0 / 60.0);
    // About 13 % of the gap a frame at 60 frames per second.
    EXPECT_NEAR(g.shown, 100.0 * (1.0 - 8.0 / 60.0), 1e-9);
    EXPECT_NEAR(g.glow, 4.0 / 60.0, 1e-9);
    // The glow gains 4/60 a step, so it is full after 15 steps and the rest show that it stops at
    // 1.
    for (int i = 0; i < 30; ++i) g.step(1.0 / 60.0);
    EXPECT_EQ(g.glow, 1.0);
    g.boosting = false;
    for (int i = 0; i < 30; ++i) g.step(1.0 / 60.0);
    EXPECT_EQ(g.glow, 0.0);
}

TEST(Speedometer, OddVehicleValuesKeepTheDialInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double speed, max, nitro;
    };
    for (Case c : {Case{nan, 160, 0.5}, Case{-40, 160, -1}, Case{inf, 160, inf}, Case{50, 0, nan}, Case{50, nan, 2},
                   Case{50, -10, 0.5}}) {
        vq::gauge g;
        g.set_size({170, 170});
        g.speed_kmh = c.speed;
        g.max_kmh = c.max;
        g.nitro = c.nitro;
        g.step(1.0 / 60.0);
        EXPECT_TRUE(std::isfinite(g.shown)) << c.speed;
        EXPECT_GE(g.shown, 0.0) << c.speed;
        EXPECT_GE(g.fraction(), 0.0);
        EXPECT_LE(g.fraction(), 1.0);
        eng::DrawList dl;
        g._draw(dl);  // never a crash, whatever the values
        EXPECT_FALSE(dl.empty());
    }
}
