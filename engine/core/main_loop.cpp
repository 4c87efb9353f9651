/*
 * Drives the game one frame at a time. run repeats iteration until the tree asks to quit;
 * iteration takes the frame's delta from the virtual or the wall clock and hands it to step, which
 * carries it through events, physics steps, node work, drawing and end-of-frame cleanup. Game time
 * too short for a physics step stays in accumulator_ for the next frame. The pacer and both clocks
 * read time through wall and sleep through nap, so replacing those two hooks governs them all.
 */
#include "core/main_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace eng {

MainLoop::MainLoop(SceneTree& tree, LoopHooks hooks) : tree_(tree), hooks_(std::move(hooks)) {
    // The pacer reads the hooks at each call, so a clock set after construction counts.
    pacer_.set_clock([this] { return wall(); }, [this](double s) { nap(s); });
}

// Without a hook, counts seconds from the first such call in the process: start is a static shared
// by all loops.
double MainLoop::wall() const {
    if (hooks_.wall_seconds) return hooks_.wall_seconds();
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

void MainLoop::nap(double seconds) const {
    if (seconds <= 0.0) return;
    if (hooks_.sleep) {
        hooks_.sleep(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Elapsed time and its wall origin restart only on a change from off to on; repeating on keeps
// them. Clearing have_last_ gives the next wall-clock frame a delta of zero.
void MainLoop::set_virtual_clock(bool on) {
    if (on && !virtual_) {
        virtual_elapsed_ = 0.0;
        virtual_wall_start_ = wall();
    }
    virtual_ = on;
    have_last_ = false;
    pacer_.reset();
}

void MainLoop::step(double real_delta) {
    // A NaN let through here would stay in the accumulator and the fps sum for later frames.
    if (!std::isfinite(real_delta) || real_delta < 0.0) real_delta = 0.0;
    Input& input = tree_.input();
    input.begin_frame();

    events_.clear();
    if (hooks_.poll_events) hooks_.poll_events(events_);
    for (InputEvent& ev : tree_.take_pushed_input()) events_.push_back(std::move(ev));
    for (const InputEvent& ev : events_) {
        if (ev.type == InputEventType::Quit) {
            tree_.request_close();
            continue;
        }
        input.parse(ev);
        tree_.dispatch_input(ev);
    }
    if (hooks_.begin_frame) hooks_.begin_frame();

    TimeScale& scale = tree_.time_scale();
    scale.advance_real(real_delta);
    double game_delta = real_delta * scale.value();
    tree_.begin_frame_time(game_delta, real_delta);
    ++fps_frames_;
    fps_time_ += real_delta;
    if (fps_time_ >= 1.0) {
        tree_.set_frames_per_second(fps_frames_ / fps_time_);
        fps_frames_ = 0;
        fps_time_ = 0.0;
    }

    // Clamp first, then consume: a long frame never turns into a spiral of steps.
    accumulator_ = std::min(accumulator_ + game_delta, kMaxPhysicsSteps * kPhysicsStep);
    // The small slack keeps a sum of exact 1/60 frames from dropping a step to rounding.
    int steps = static_cast<int>(std::floor((accumulator_ + 1e-9) / kPhysicsStep));
    steps = std::clamp(steps, 0, kMaxPhysicsSteps);
    // The slack can count a step that is a hair short, which would leave a tiny negative
    // remainder, hence the floor at zero. At scale 1, a 25 ms frame from an empty accumulator runs
    // one step and keeps about 8.3 ms.
    accumulator_ = std::max(0.0, accumulator_ - steps * kPhysicsStep);
    steps_last_frame_ = steps;
    using ms = std::chrono::duration<double, std::milli>;
    const auto physics_start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        input.begin_physics_step();
        tree_.run_physics_step();
        if (hooks_.physics_step) hooks_.physics_step(kPhysicsStep);
        input.end_physics_step();
    }
    const auto work_start = std::chrono::steady_clock::now();
    tree_.physics_ms = ms(work_start - physics_start).count();

    tree_.run_frame_work();
    tree_.process_ms = ms(std::chrono::steady_clock::now() - work_start).count();

    if (hooks_.draw_frame) hooks_.draw_frame();
    if (hooks_.end_of_drawing) hooks_.end_of_drawing();
    tree_.run_end_of_drawing();

    tree_.end_of_frame();
    tree_.scheduler().sweep();
    tree_.advance_frame_counter();
}

void MainLoop::iteration() {
    if (virtual_) {
        // Unthrottled, except that a pending worker task holds the clock to the wall.
        if (hooks_.work_pending) {
            while (hooks_.work_pending()) {
                // Wall time left until this virtual frame's end is due. Naps of at most 2 ms let
                // the loop notice soon that the work has finished.
                double ahead = virtual_wall_start_ + virtual_elapsed_ + kPhysicsStep - wall();
                if (ahead <= 0.0) break;
                nap(std::min(ahead, 0.002));
            }
        }
        virtual_elapsed_ += kPhysicsStep;
        step(kPhysicsStep);
        return;
    }
    // Sleeps out the rest of the frame's period; the time slept counts in this frame's delta.
    if (pacer_.rate() > 0.0) pacer_.wait_turn();
    double now = wall();
    double delta = have_last_ ? std::max(0.0, now - last_wall_) : 0.0;
    have_last_ = true;
    last_wall_ = now;
    step(delta);
}

int MainLoop::run() {
    while (!tree_.quit_requested()) iteration();
    return tree_.exit_code();
}

}  // namespace eng
