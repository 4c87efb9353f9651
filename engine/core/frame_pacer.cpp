#include "core/frame_pacer.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace eng {

void FramePacer::set_clock(Clock now, Sleep sleep) {
    now_ = std::move(now);
    sleep_ = std::move(sleep);
    have_last_ = false;
    swap_average_ = 0.0;
}

double FramePacer::now() const {
    if (now_) return now_();
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

void FramePacer::sleep(double seconds) const {
    if (!(seconds > 0.0)) return;
    if (sleep_) {
        sleep_(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void FramePacer::set_rate(double fps) {
    double r = std::isfinite(fps) && fps > 0.0 ? fps : 0.0;
    if (r != rate_) have_last_ = false;
    rate_ = r;
}

bool FramePacer::display_waits() const { return rate_ > 0.0 && swap_average_ >= 0.5 / rate_; }

void FramePacer::present(const std::function<void()>& swap) {
    double before = now();
    if (swap) swap();
    double took = std::max(0.0, now() - before);
    // A running average: one slow swap (a busy moment) doesn't change the pacing.
    swap_average_ += (took - swap_average_) * 0.2;
    if (rate_ <= 0.0) return;
    // A swap that waits for the display already keeps the pace: sleeping for
    // its jitter as well could miss the next refresh and halve the rate. A
    // slow swap that doesn't wait (software GL finishing the frame) still
    // never gets ahead of the rate.
    hold(rate_, display_waits() ? 0.25 / rate_ : kSlack);
}

double FramePacer::wait_turn(double fallback_fps) { return hold(rate_ > 0.0 ? rate_ : fallback_fps, kSlack); }

double FramePacer::hold(double fps, double slack) {
    double t = now();
    if (!(fps > 0.0)) {
        have_last_ = true;
        last_ = t;
        return 0.0;
    }
    double target = last_ + 1.0 / fps;
    if (!have_last_ || t >= target) {
        // First frame, or late: no sleep, and the next turn counts from now.
        have_last_ = true;
        last_ = t;
        return 0.0;
    }
    // Turns stay one period apart, so a frame let off a little early is made
    // up by the next one's sleep and the rate holds on average.
    last_ = target;
    if (target - t <= slack) return 0.0;
    sleep(target - t);
    return target - t;
}

}  // namespace eng
