/*
 * Runs MainLoop on made-up time to pin down how it divides a frame into fixed physics steps,
 * scaled game time, timers, hooks and drawing. Calling step passes the frame length in directly,
 * while iteration and run let the loop find it from the virtual clock or from the wall_seconds
 * hook. The results are read back from the SceneTree the loop drives. Where a fake wall clock is
 * used, it moves only when the test's own hooks move it, so waiting and lag can be checked
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/main_loop.h"
#include "core/node3d.h"

using namespace eng;

namespace {

// Falls and slides in physics steps only, recording every step.
struct Body : Node3D {
    using Node3D::Node3D;
    Vec3 velocity{3.0f, 8.0f, 0.0f};
    std::vector<Vec3> trail;
    void _physics_process(double dt) override {
        // Velocity is updated before position, so the path depends on the size of dt. For a 1/60 s
        // step the first vy is 8 - 22/60 = 7.633, which raises y by about 0.127.
        velocity.y -= 22.0f * static_cast<float>(dt);
        set_position(position() + velocity * static_cast<float>(dt));
        trail.push_back(position());
    }
};

// Rounds to whole frames: 2 s gives 60 frames at 30 fps and 288 at 144 fps. The trail is returned
// by value because the body goes away with the tree.
std::vector<Vec3> trajectory(double fps, double seconds) {
    SceneTree tree;
    MainLoop loop(tree);
    auto* body = tree.root()->make_child<Body>("body");
    int frames = static_cast<int>(std::lround(seconds * fps));
    for (int i = 0; i < frames; ++i) loop.step(1.0 / fps);
    return body->trail;
}

}  // namespace

TEST(MainLoop, PhysicsBodyFollowsTheSameTrajectoryAt30And144Fps) {
    auto slow = trajectory(30.0, 2.0);
    auto fast = trajectory(144.0, 2.0);
    // Two seconds hold 120 steps of 1/60 s; one may still be waiting in the accumulator because of
    // rounding.
    ASSERT_GE(slow.size(), 119u);
    ASSERT_GE(fast.size(), 119u);
    EXPECT_LE(std::abs(static_cast<long>(slow.size()) - static_cast<long>(fast.size())), 1);
    size_t n = std::min(slow.size(), fast.size());
    // Exact float equality is intended. It holds only if each step gets the same fixed dt,
    // whatever the frame length was.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(slow[i], fast[i]) << "step " << i;
}

TEST(MainLoop, LongFrameIsClampedToEightStepsWithNoBacklog) {
    SceneTree tree;
    MainLoop loop(tree);
    // Unclamped, 2 s would need 120 steps. The time beyond the limit is dropped rather than saved,
    // so the normal frame that follows runs a single step instead of another full batch.
    loop.step(2.0);
    EXPECT_EQ(loop.physics_steps_last_frame(), MainLoop::kMaxPhysicsSteps);
    EXPECT_NEAR(loop.physics_accumulator(), 0.0, 1e-9);
    loop.step(1.0 / 60.0);
    EXPECT_EQ(loop.physics_steps_last_frame(), 1);
}

TEST(MainLoop, ExactSixtiethFramesGiveOneStepEach) {
    SceneTree tree;
    MainLoop loop(tree);
    for (int i = 0; i < 600; ++i) {
        loop.step(1.0 / 60.0);
        // Checked per frame, not just as a total: a sum of 1/60 s deltas that lands a hair short
        // would give no step in one frame and two in the next, and the total could still be right.
        ASSERT_EQ(loop.physics_steps_last_frame(), 1) << "frame " << i;
    }
    EXPECT_EQ(tree.physics_frames(), 600u);
}

TEST(MainLoop, TimeScaleZeroStopsGameTimersAndPhysicsWhileRealTimersFire) {
    SceneTree tree;
    MainLoop loop(tree);
    auto* body = tree.root()->make_child<Body>("body");
    bool game_fired = false, real_fired = false;
    tree.create_timer(0.5)->then([&] { game_fired = true; });
    tree.create_timer(0.5, TimeBase::Real)->then([&] { real_fired = true; });
    // Game time now runs at factor zero. The timer created without a time base follows it and
    // stands still, while the Real one counts unscaled time and passes 0.5 s within the 60 frames.
    tree.time_scale().set(TimeSource::Pause, 0.0);
    for (int i = 0; i < 60; ++i) loop.step(1.0 / 60.0);
    EXPECT_TRUE(real_fired);
    EXPECT_FALSE(game_fired);
    EXPECT_TRUE(body->trail.empty());
    EXPECT_DOUBLE_EQ(tree.game_time(), 0.0);
    EXPECT_NEAR(tree.real_time(), 1.0, 1e-9);

    tree.time_scale().restore(TimeSource::Pause);
    // 31 frames are about 0.517 s, one frame past the 0.5 s timer, which leaves room for rounding.
    // None of the paused second may count toward it, but the timer must have survived the pause.
    for (int i = 0; i < 31; ++i) loop.step(1.0 / 60.0);
    EXPECT_TRUE(game_fired);
    EXPECT_FALSE(body->trail.empty());
}

TEST(MainLoop, SlowMotionScalesTheFrameDelta) {
    SceneTree tree;
    MainLoop loop(tree);
    tree.time_scale().set(TimeSource::BulletTime, 0.35);
    loop.step(0.1);
    // 0.1 s * 0.35 = 0.035 s of game time, while the real delta keeps the full 0.1 s.
    EXPECT_NEAR(tree.delta(), 0.035, 1e-12);
    EXPECT_NEAR(tree.real_delta(), 0.1, 1e-12);
}

TEST(MainLoop, TimersFireInTheOrderTheyRunOut) {
    SceneTree tree;
    MainLoop loop(tree);
    std::vector<int> order;
    // Created in the order 3, 1, 2, so firing in creation order would fail the check.
    tree.create_timer(0.3)->then([&] { order.push_back(3); });
    tree.create_timer(0.1)->then([&] { order.push_back(1); });
    tree.create_timer(0.2)->then([&] { order.push_back(2); });
    auto cancelled = tree.create_timer(0.05);
    cancelled->then([&] { order.push_back(99); });
    // At 0.05 s this timer runs out before the others, so a cancel without effect would put 99 at
    // the front of the list.
    cancelled->cancel();
    loop.step(0.5);  // all run out within one long frame
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainLoop, TimerBoundToAFreedNodeNeverFires) {
    SceneTree tree;
    MainLoop loop(tree);
    Node* n = tree.root()->make_child<Node>("n");
    bool fired = false;
    // The last argument ties the timer to the node's life. The 20 frames cover 0.333 s, well past
    // the 0.1 s it was set for.
    tree.after(0.1, [&] { fired = true; }, n);
    n->queue_free();
    for (int i = 0; i < 20; ++i) loop.step(1.0 / 60.0);
    EXPECT_FALSE(fired);
    // The timer must also be gone from the list, not merely kept from firing.
    EXPECT_EQ(tree.timers().size(), 0u);
}

TEST(MainLoop, QuitEndsTheRunWithItsExitCode) {
    SceneTree tree;
    struct Quitter : Node {
        using Node::Node;
        int frames = 0;
        void _process(double) override {
            if (++frames == 3) tree()->quit(7);
        }
    };
    auto* q = tree.root()->make_child<Quitter>("q");
    MainLoop loop(tree);
    // With the virtual clock, run does not have to wait for real time between its frames.
    loop.set_virtual_clock(true);
    EXPECT_EQ(loop.run(), 7);
    // The quit comes during the third frame, and no further frame may be processed after it.
    EXPECT_EQ(q->frames, 3);
}

TEST(MainLoop, WindowCloseEventQuitsUnlessAHandlerTakesIt) {
    SceneTree tree;
    bool asked = false;
    LoopHooks hooks;
    // Adds a close request on every poll, so both steps below receive one.
    hooks.poll_events = [](std::vector<InputEvent>& out) {
        InputEvent ev;
        ev.type = InputEventType::Quit;
        out.push_back(ev);
    };
    MainLoop loop(tree, hooks);
    tree.set_close_handler([&] { asked = true; });
    loop.step(0.01);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(tree.quit_requested());
    // Clearing the handler brings back the default, where the same event ends the program with
    // exit code 0.
    tree.set_close_handler(nullptr);
    loop.step(0.01);
    EXPECT_TRUE(tree.quit_requested());
    EXPECT_EQ(tree.exit_code(), 0);
}

TEST(MainLoop, VirtualClockAdvancesOneSixtiethUnthrottled) {
    SceneTree tree;
    LoopHooks hooks;
    double wall = 0.0;
    int naps = 0;
    hooks.wall_seconds = [&] { return wall; };
    hooks.sleep = [&](double) { ++naps; };
    MainLoop loop(tree, hooks);
    loop.set_virtual_clock(true);
    for (int i = 0; i < 120; ++i) loop.iteration();
    EXPECT_NEAR(tree.real_time(), 2.0, 1e-9);
    EXPECT_NEAR(tree.game_time(), 2.0, 1e-9);
    EXPECT_EQ(tree.physics_frames(), 120u);
    EXPECT_EQ(naps, 0);  // wall time never moved, yet nothing waited
}

TEST(MainLoop, VirtualClockNeverRunsAheadOfWallTimeWhileWorkIsPending) {
    SceneTree tree;
    LoopHooks hooks;
    double wall = 0.0;
    int pending_frames = 30;
    hooks.wall_seconds = [&] { return wall; };
    // Only sleeping moves this wall clock, so the loop can keep virtual time from running ahead
    // only by asking for sleep.
    hooks.sleep = [&](double s) { wall += s; };
    hooks.work_pending = [&] { return pending_frames > 0; };
    hooks.begin_frame = [&] { --pending_frames; };
    MainLoop loop(tree, hooks);
    loop.set_virtual_clock(true);
    for (int i = 0; i < 60; ++i) {
        // Read before the iteration, because begin_frame lowers the counter during it.
        bool was_pending = pending_frames > 0;
        loop.iteration();
        if (was_pending) {
            ASSERT_LE(loop.virtual_elapsed(), wall + 1e-9) << "frame " << i;
        }
    }
    // Once the work is done the clock runs free again.
    EXPECT_NEAR(loop.virtual_elapsed(), 1.0, 1e-9);
    // The 30 pending frames cost about 0.5 s of wall time. Holding back all 60 would cost about 1
    // s.
    EXPECT_LT(wall, 0.6);
}

TEST(MainLoop, DrawingHooksAndEndOfFrameRunInOrder) {
    SceneTree tree;
    std::vector<std::string> log;
    LoopHooks hooks;
    hooks.begin_frame = [&] { log.push_back("begin"); };
    hooks.physics_step = [&](double) { log.push_back("physics"); };
    hooks.draw_frame = [&] { log.push_back("draw"); };
    hooks.end_of_drawing = [&] { log.push_back("end_of_drawing"); };
    MainLoop loop(tree, hooks);
    tree.call_deferred([&] { log.push_back("deferred"); });
    // One 1/60 s frame runs exactly one physics step, so "physics" appears once. The call deferred
    // before the frame still comes after all drawing.
    loop.step(1.0 / 60.0);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "physics", "draw", "end_of_drawing", "deferred"}));
}

TEST(MainLoop, FrameRateIsMeasuredOverRealTime) {
    SceneTree tree;
    MainLoop loop(tree);
    for (int i = 0; i < 60; ++i) loop.step(1.0 / 30.0);
    // The rate comes from the frame lengths passed to step, which add up to 2 s; the loop itself
    // runs through them far faster than that.
    EXPECT_NEAR(tree.frames_per_second(), 30.0, 0.5);
}

TEST(MainLoop, WallClockRunFollowsTheWallWithinAFrameAndSleepsBetweenFrames) {
    // A headless client: 60 frames a second on the wall clock, each frame's
    // work taking 3 ms of it, and one 0.2 s hitch.
    SceneTree tree;
    LoopHooks hooks;
    // Starting away from zero shows that game time counts from the loop's start and not from the
    // clock's own zero.
    double wall = 5.0;
    int frames = 0;
    int sleeps = 0;
    double work = 0.0;
    hooks.wall_seconds = [&] { return wall; };
    hooks.sleep = [&](double s) {
        EXPECT_GT(s, 0.0);
        ++sleeps;
        wall += s;
    };
    hooks.begin_frame = [&] {
        // The comparison is evaluated first: frame 300 takes 0.2 s, the others 3 ms. The value is
        // kept because it is also the lag allowed for that frame below.
        work = ++frames == 300 ? 0.2 : 0.003;
        wall += work;
    };
    MainLoop loop(tree, hooks);
    loop.set_max_fps(60.0);
    const double start = wall;
    while (wall - start < 10.0) {
        loop.iteration();
        // Behind the wall by this frame's own work at most, never ahead.
        double behind = (wall - start) - tree.game_time();
        ASSERT_GE(behind, -1e-9) << "frame " << frames;
        // The frame after the hitch must take in the whole 0.2 s. That is twelve physics steps,
        // more than the loop runs in one frame, yet game time may not be cut with them or it would
        // stay behind for good.
        ASSERT_LE(behind, work + 1e-9) << "frame " << frames;
    }
    EXPECT_NEAR(tree.game_time(), wall - start, 1.0 / 60.0);
    // 10 s at 60 fps is 600 frames, and the hitch alone swallows about twelve periods, hence the
    // margin of 15.
    EXPECT_NEAR(frames, 600, 15);
    EXPECT_GE(sleeps, frames - 15);  // it slept between frames, never spun
}

TEST(MainLoop, VirtualClockIgnoresTheFrameCap) {
    // The self-check sets both: its frames stay exact and unthrottled.
    SceneTree tree;
    LoopHooks hooks;
    double wall = 0.0;
    int naps = 0;
    hooks.wall_seconds = [&] { return wall; };
    hooks.sleep = [&](double) { ++naps; };
    MainLoop loop(tree, hooks);
    loop.set_virtual_clock(true);
    loop.set_max_fps(60.0);
    for (int i = 0; i < 600; ++i) {
        loop.iteration();
        // Tested on every frame, since an average would hide frames that the cap had stretched or
        // shortened.
        ASSERT_DOUBLE_EQ(tree.delta(), 1.0 / 60.0) << "frame " << i;
    }
    EXPECT_NEAR(tree.game_time(), 10.0, 1e-9);
    EXPECT_EQ(naps, 0);
}
