/*
 * Checks how several sources share one time scale. Each source has a slot of its own, the smallest
 * set slot gives the value, and 1 holds when none is set. Slots set with set_for run out in real
 * time, so neither a pause nor the slow motion itself stretches them.
 */
#include <gtest/gtest.h>

#include "core/main_loop.h"
#include "core/time_scale.h"

using namespace eng;

TEST(TimeScale, SmallestSetSlotRulesAndOneWhenNoneIsSet) {
    TimeScale ts;
    EXPECT_DOUBLE_EQ(ts.value(), 1.0);
    ts.set(TimeSource::BulletTime, 0.35);
    ts.set(TimeSource::ChaosCombo, 0.3);
    EXPECT_DOUBLE_EQ(ts.value(), 0.3);
    ts.restore(TimeSource::ChaosCombo);
    EXPECT_DOUBLE_EQ(ts.value(), 0.35);
    ts.restore(TimeSource::BulletTime);
    EXPECT_DOUBLE_EQ(ts.value(), 1.0);
    ts.set(TimeSource::Pause, -2.0);  // no negative time
    EXPECT_DOUBLE_EQ(ts.value(), 0.0);
}

TEST(TimeScale, PauseDuringSlowMotionSurvivesItsEnd) {
    TimeScale ts;
    ts.set_for(TimeSource::Banner, 0.35, 1.4);
    ts.advance_real(0.5);
    ts.set(TimeSource::Pause, 0.0);
    EXPECT_DOUBLE_EQ(ts.value(), 0.0);
    // 1.5 s have now passed of the banner's 1.4, while the pause keeps the smallest value at 0.
    ts.advance_real(1.0);  // the slow motion runs out while paused
    EXPECT_FALSE(ts.is_set(TimeSource::Banner));
    EXPECT_DOUBLE_EQ(ts.value(), 0.0);
    ts.restore(TimeSource::Pause);
    EXPECT_DOUBLE_EQ(ts.value(), 1.0);  // and the ended slow motion does not come back
}

TEST(TimeScale, EndOfBulletTimeLeavesAPauseAlone) {
    TimeScale ts;
    ts.set(TimeSource::BulletTime, 0.35);
    ts.set(TimeSource::PhotoMode, 0.0);
    // Clears only its own slot; the photo mode's 0 still rules.
    ts.restore(TimeSource::BulletTime);
    EXPECT_DOUBLE_EQ(ts.value(), 0.0);
    ts.set(TimeSource::BulletTime, 0.35);
    ts.restore(TimeSource::PhotoMode);
    EXPECT_DOUBLE_EQ(ts.value(), 0.35);  // closing the photo mode resumes into bullet time
}

TEST(TimeScale, SecondBannerKeepsTheFirstOnesEnd) {
    TimeScale ts;
    ts.set_for(TimeSource::Banner, 0.35, 1.4);
    ts.advance_real(1.0);
    // 0.4 s of the first banner are left, and the second call neither extends them nor starts a
    // new 1.4 s.
    ts.set_for(TimeSource::Banner, 0.35, 1.4);
    EXPECT_NEAR(ts.remaining(TimeSource::Banner), 0.4, 1e-12);
    ts.advance_real(0.39);
    EXPECT_DOUBLE_EQ(ts.value(), 0.35);
    ts.advance_real(0.02);  // 1.41 s after the first banner
    EXPECT_DOUBLE_EQ(ts.value(), 1.0);
    ts.advance_real(1.0);  // past the second banner's own 1.4 s
    EXPECT_DOUBLE_EQ(ts.value(), 1.0);
}

TEST(TimeScale, BannerSlowMotionCountsRealTimeInTheLoop) {
    SceneTree tree;
    MainLoop loop(tree);
    tree.time_scale().set_for(TimeSource::Banner, 0.35, 1.4);
    int frames = 0;
    // The limit of 1000 frames ends the loop even if the scale never returns to 1.
    while (tree.time_scale().value() < 1.0 && frames < 1000) {
        loop.step(1.0 / 60.0);
        ++frames;
    }
    // 1.4 s at 60 steps a second are 84 frames; counted in slowed time they would be 240.
    EXPECT_EQ(frames, 84);  // 1.4 real seconds, not 1.4 / 0.35
}
