/*
 * Checks the easing curves as plain functions, then the tweens that use them. Curves are sampled
 * on an even grid and judged by their shape: ends, direction, overshoot and bounces. Tweens are
 * driven either directly through advance, which makes each moment exact, or by a MainLoop when
 * killing, node binding or the time scale matters. Their setters write into local variables, which
 * therefore have to outlive the tween's last step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/ease.h"
#include "core/main_loop.h"
#include "core/tween.h"

using namespace eng;

namespace {
// The tests of end points and of landing on the end value loop over this list, so they cover a
// curve only if it is named here.
constexpr Ease kCurves[] = {Ease::Linear, Ease::SineInOut, Ease::QuadIn,   Ease::QuadOut,
                            Ease::QuadInOut, Ease::BackOut,  Ease::ElasticOut,
                            Ease::BounceOut};

// Returns n + 1 values, from 0 to 1 with both ends included.
std::vector<double> samples(Ease e, int n = 2000) {
    std::vector<double> v;
    for (int i = 0; i <= n; ++i) v.push_back(ease(e, static_cast<double>(i) / n));
    return v;
}
}  // namespace

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Ease e : kCurves) {
        EXPECT_DOUBLE_EQ(ease(e, 0.0), 0.0);
        EXPECT_DOUBLE_EQ(ease(e, 1.0), 1.0);
        EXPECT_DOUBLE_EQ(ease(e, 1.5), 1.0);  // clamped outside the range
        EXPECT_DOUBLE_EQ(ease(e, -0.5), 0.0);
    }
}

TEST(Ease, MonotoneCurvesNeverTurnBack) {
    // The back, elastic and bounce curves are left out because they turn back by design.
    for (Ease e : {Ease::Linear, Ease::SineInOut, Ease::QuadIn, Ease::QuadOut, Ease::QuadInOut}) {
        auto v = samples(e);
        for (size_t i = 1; i < v.size(); ++i) ASSERT_GE(v[i], v[i - 1]);
    }
    EXPECT_LT(ease(Ease::QuadIn, 0.5), 0.5);
    EXPECT_GT(ease(Ease::QuadOut, 0.5), 0.5);
    EXPECT_NEAR(ease(Ease::SineInOut, 0.5), 0.5, 1e-12);
}

TEST(Ease, BackOutOvershootsOnce) {
    auto v = samples(Ease::BackOut);
    int crossings = 0;
    double peak = 0.0;
    for (size_t i = 1; i < v.size() - 1; ++i) {
        // A value of exactly 1.0 counts as past the end, so touching it from above is no crossing.
        if ((v[i - 1] < 1.0) != (v[i] < 1.0)) ++crossings;
        peak = std::max(peak, v[i]);
        ASSERT_GE(v[i], 0.0);
    }
    EXPECT_EQ(crossings, 1);  // goes past the end once and comes back from above
    EXPECT_GT(peak, 1.05);
}

TEST(Ease, ElasticOutSwingsWithDecayingAmplitude) {
    auto v = samples(Ease::ElasticOut, 20000);
    // Extremes of the swings around 1, in order.
    std::vector<double> swings;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        // Strict on one side only, so a flat top of two equal samples counts once instead of twice
        // or not at all.
        bool peak = v[i] > v[i - 1] && v[i] >= v[i + 1];
        bool trough = v[i] < v[i - 1] && v[i] <= v[i + 1];
        if (peak || trough) swings.push_back(std::abs(v[i] - 1.0));
    }
    // Stops the test here if swings are missing, so front() below is not called on an empty
    // vector.
    ASSERT_GE(swings.size(), 3u);
    for (size_t i = 1; i < swings.size(); ++i) EXPECT_LT(swings[i], swings[i - 1]);
    EXPECT_GT(swings.front(), 0.1);
}

TEST(Tween, EachCurveLandsExactlyOnTheEndValue) {
    for (Ease e : kCurves) {
        Tween tw;
        float x = -1.0f;
        tw.tween_value([&](float v) { x = v; }, 2.0f, 7.0f, 0.5, e);
        // 29 steps make about 0.483 s of the 0.5. The 30th lands on the end only up to rounding,
        // so one more step follows.
        for (int i = 0; i < 29; ++i) tw.advance(1.0 / 60.0);
        EXPECT_TRUE(tw.is_running());
        tw.advance(1.0 / 60.0);
        tw.advance(1.0 / 60.0);
        EXPECT_FLOAT_EQ(x, 7.0f);
        EXPECT_TRUE(tw.finished());
    }
}

TEST(Tween, SequenceParallelDelayAndCallbacks) {
    Tween tw;
    float a = 0.0f, b = 0.0f;
    std::vector<std::string> log;
    // The first two values form one group of 1 s, as b's 0.5 s delay and 0.5 s run fit beside a.
    // The callbacks take no time and the interval adds 0.5 s, which gives 1.5 in total.
    tw.tween_value([&](float v) { a = v; }, 0.0f, 1.0f, 1.0)
        .parallel()
        .tween_value([&](float v) { b = v; }, 0.0f, 10.0f, 0.5)
        .delay(0.5)
        .tween_callback([&] { log.push_back("mid"); })
        .tween_interval(0.5)
        .tween_callback([&] { log.push_back("end"); });
    tw.on_finished([&] { log.push_back("finished"); });
    EXPECT_DOUBLE_EQ(tw.total_duration(), 1.5);

    tw.advance(0.5);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.0f);  // its delay just ended
    // At 0.75 s b is 0.25 s into its 0.5 s run, so halfway to 10.
    tw.advance(0.25);
    EXPECT_FLOAT_EQ(b, 5.0f);
    EXPECT_TRUE(log.empty());
    // Reaches 1.25 s: the group ended at 1.0, "mid" ran, and 0.25 s of the interval are already
    // used up.
    tw.advance(0.5);  // crosses the group end: the remainder goes to the interval
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 10.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"mid"}));
    tw.advance(0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"mid", "end", "finished"}));
    // A finished tween answers false and calls nothing again.
    EXPECT_FALSE(tw.advance(1.0));
}

TEST(Tween, PropertyStartsFromTheValueWhenItsStepBegins) {
    Tween tw;
    double x = 0.0;
    tw.tween_interval(1.0).tween_property([&] { return x; }, [&](double v) { x = v; }, 10.0, 1.0);
    tw.advance(0.5);
    x = 4.0;  // changed before the step begins
    // Now at 1.5 s, half of the way from 4 to 10 is 7. Had the start been read when the tween was
    // built, x would be 5.
    tw.advance(1.0);
    EXPECT_DOUBLE_EQ(x, 7.0);
}

TEST(Tween, TweensVectorsColoursAndIntegers) {
    Tween tw;
    Vec3 p(0.0f);
    Color c(0, 0, 0, 1);
    int n = 0;
    // Puts all three values into one group, so a single advance moves them together.
    tw.set_parallel()
        .tween_value([&](Vec3 v) { p = v; }, Vec3(0), Vec3(2, 4, 6), 1.0)
        .tween_value([&](Color v) { c = v; }, Color(0, 0, 0, 1), Color(1, 0.5f, 0, 0), 1.0)
        .tween_value([&](int v) { n = v; }, 0, 10, 1.0);
    tw.advance(0.5);
    EXPECT_EQ(p, Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(c.g, 0.25f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    EXPECT_EQ(n, 5);
}

TEST(Tween, KilledTweenCallsNothingMore) {
    SceneTree tree;
    MainLoop loop(tree);
    float x = 0.0f;
    bool done = false;
    auto tw = tree.create_tween();
    tw->tween_value([&](float v) { x = v; }, 0.0f, 1.0f, 1.0).tween_callback([&] { done = true; });
    loop.step(0.25);
    float at_kill = x;
    tw->kill();
    // Another 2.5 s, more than enough to finish the 1 s tween had it not been killed.
    for (int i = 0; i < 10; ++i) loop.step(0.25);
    EXPECT_FLOAT_EQ(x, at_kill);
    EXPECT_FALSE(done);
    EXPECT_EQ(tree.tweens().size(), 0u);
}

TEST(Tween, TweenBoundToANodeDiesWithIt) {
    SceneTree tree;
    MainLoop loop(tree);
    Node* n = tree.root()->make_child<Node>("n");
    int calls = 0;
    tree.create_tween(n)->tween_value([&](float) { ++calls; }, 0.0f, 1.0f, 1.0);
    loop.step(0.1);
    EXPECT_EQ(calls, 1);
    n->queue_free();
    loop.step(0.1);
    loop.step(0.1);
    // No call comes after queue_free, not even in the frame that frees the node.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tree.tweens().size(), 0u);
}

TEST(Tween, IgnoringTheTimeScaleKeepsRunningWhileTimeStandsStill) {
    SceneTree tree;
    MainLoop loop(tree);
    float ui = 0.0f, world = 0.0f;
    // 30 steps give this tween its full 0.5 s of real time, while the other one gets scaled time,
    // which stands at 0.
    tree.create_tween()->set_ignore_time_scale().tween_value([&](float v) { ui = v; }, 0.0f, 1.0f, 0.5);
    tree.create_tween()->tween_value([&](float v) { world = v; }, 0.0f, 1.0f, 0.5);
    tree.time_scale().set(TimeSource::Pause, 0.0);
    for (int i = 0; i < 30; ++i) loop.step(1.0 / 60.0);
    EXPECT_FLOAT_EQ(ui, 1.0f);
    EXPECT_FLOAT_EQ(world, 0.0f);
}

TEST(Ease, BounceOutNeverPassesTheEndAndBouncesLowerEachTime) {
    auto v = samples(Ease::BounceOut, 20000);
    std::vector<double> dips;  // how far each bounce falls back from the end
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        // The small margin allows for rounding at the landings, where the curve touches 1.
        ASSERT_LE(v[i], 1.0 + 1e-12);
        // Records only the low points between two landings; the rise from 0 to the first landing
        // is no dip.
        if (v[i] < v[i - 1] && v[i] <= v[i + 1]) dips.push_back(1.0 - v[i]);
    }
    ASSERT_EQ(dips.size(), 3u);
    EXPECT_GT(dips[0], 0.2);
    EXPECT_LT(dips[1], dips[0]);
    EXPECT_LT(dips[2], dips[1]);
    EXPECT_NEAR(ease(Ease::BounceOut, 1.0 / 2.75), 1.0, 1e-12);  // the first landing
}
