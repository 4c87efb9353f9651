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
    // A running average: one slow swap (a busy moment) doesn't switch pacing off.
    swap_average_ += (took - swap_average_) * 0.2;
    if (rate_ <= 0.0) return;
    if (display_waits()) {
        // The swap already waited for the display; sleeping too would halve the rate.
        have_last_ = true;
        last_ = now();
        return;
    }
    wait_turn();
}

double FramePacer::wait_turn(double fallback_fps) {
    double fps = rate_ > 0.0 ? rate_ : fallback_fps;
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
    sleep(target - t);
    last_ = target;
    return target - t;
}

}  // namespace eng
