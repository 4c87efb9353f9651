#pragma once
// The main loop. Each frame: device events, the fixed 60 Hz physics steps
// (the accumulator is clamped before it is consumed, at most 8 steps a
// frame), the frame's node work with timers, tweens and coroutines, drawing,
// the end-of-drawing point, then deferred calls and frees. The window,
// renderer and worker pool plug in through hooks, so the loop runs the same
// with no display.
//
//   eng::LoopHooks hooks;
//   hooks.poll_events = [&](auto& out) { window.poll_events(out); };
//   hooks.begin_frame = [&] { workers.drain(); };
//   hooks.work_pending = [&] { return workers.pending() > 0; };
//   hooks.draw_frame = [&] { renderer.draw(); };
//   eng::MainLoop loop(tree, hooks);
//   loop.set_virtual_clock(frame_exact);   // self-check, fingerprint, tests
//   loop.set_max_fps(window ? 0 : 60);     // a window paces itself at its swap
//   return loop.run();
#include <functional>
#include <vector>

#include "core/frame_pacer.h"
#include "core/input_event.h"
#include "core/scene_tree.h"

namespace eng {

struct LoopHooks {
    // Appends the device events that arrived since the last frame.
    std::function<void(std::vector<InputEvent>&)> poll_events;
    // Start of the frame, after events: drain worker result queues here.
    std::function<void()> begin_frame;
    // After the nodes' physics callbacks of each step (the physics world steps here).
    std::function<void(double step)> physics_step;
    std::function<void()> draw_frame;
    // After drawing, before coroutines waiting for the end of drawing resume.
    std::function<void()> end_of_drawing;
    // True while a worker task is still running (the virtual clock waits for it).
    std::function<bool()> work_pending;
    // Monotonic seconds and a sleep; tests replace them with a fake clock
    // whose sleep moves it on.
    std::function<double()> wall_seconds;
    std::function<void(double seconds)> sleep;
};

class MainLoop {
public:
    static constexpr double kPhysicsStep = SceneTree::kPhysicsDelta;
    static constexpr int kMaxPhysicsSteps = 8;

    explicit MainLoop(SceneTree& tree, LoopHooks hooks = {});
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    LoopHooks& hooks() { return hooks_; }
    SceneTree& tree() { return tree_; }

    // Virtual clock: every frame advances exactly 1/60 s of real (and unscaled game)
    // time, as fast as it can, but never ahead of wall time while work is pending.
    void set_virtual_clock(bool on);
    bool virtual_clock() const { return virtual_; }
    // Wall-clock mode only: frames per second at most, sleeping between frames
    // (0 = as fast as drawing allows, for a window that paces itself).
    void set_max_fps(double fps) { pacer_.set_rate(fps); }
    double max_fps() const { return pacer_.rate(); }

    // One frame after `real_delta` seconds of real time.
    void step(double real_delta);
    // One frame timed by the wall clock or the virtual clock.
    void iteration();
    // Frames until something quits; returns the exit code.
    int run();

    bool should_quit() const { return tree_.quit_requested(); }
    int exit_code() const { return tree_.exit_code(); }
    int physics_steps_last_frame() const { return steps_last_frame_; }
    double physics_accumulator() const { return accumulator_; }
    // Seconds the virtual clock has advanced since it was switched on.
    double virtual_elapsed() const { return virtual_elapsed_; }

private:
    double wall() const;
    void nap(double seconds) const;

    SceneTree& tree_;
    LoopHooks hooks_;
    std::vector<InputEvent> events_;
    double accumulator_ = 0.0;
    int steps_last_frame_ = 0;
    bool virtual_ = false;
    double virtual_elapsed_ = 0.0;
    double virtual_wall_start_ = 0.0;
    FramePacer pacer_;
    int fps_frames_ = 0;
    double fps_time_ = 0.0;
    bool have_last_ = false;
    double last_wall_ = 0.0;
};

}  // namespace eng
