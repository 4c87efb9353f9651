/*
 * Gives each time source its own slot and folds the set ones into their minimum in value(). Timed
 * slots count down in advance_real() by real time, so even a hold at scale 0 ends.
 */
#include "core/time_scale.h"

#include <algorithm>

namespace eng {

void TimeScale::set(TimeSource source, double scale) {
    Slot& s = slot(source);
    s.set = true;
    s.timed = false;
    s.left = 0.0;
    s.scale = std::max(0.0, scale);
}

void TimeScale::set_for(TimeSource source, double scale, double real_seconds) {
    Slot& s = slot(source);
    bool running = s.set && s.timed;
    s.set = true;
    s.scale = std::max(0.0, scale);
    // A running hold takes the new scale but keeps its time: with 0.5 s left, asking for 2 s still
    // ends in 0.5 s.
    if (!running) {
        s.timed = true;
        s.left = std::max(0.0, real_seconds);
    }
}

void TimeScale::restore(TimeSource source) { slot(source) = Slot{}; }

void TimeScale::restore_all() { slots_.fill(Slot{}); }

double TimeScale::scale_of(TimeSource source) const {
    const Slot& s = slot(source);
    return s.set ? s.scale : 1.0;
}

double TimeScale::remaining(TimeSource source) const {
    const Slot& s = slot(source);
    return s.set && s.timed ? s.left : 0.0;
}

double TimeScale::value() const {
    double v = 1.0;
    bool any = false;
    for (const Slot& s : slots_) {
        if (!s.set) continue;
        // The first set slot replaces the starting 1, so a lone scale of 2 gives 2, not 1.
        v = any ? std::min(v, s.scale) : s.scale;
        any = true;
    }
    return v;
}

void TimeScale::advance_real(double real_delta) {
    if (real_delta <= 0.0) return;
    for (Slot& s : slots_) {
        if (!s.set || !s.timed) continue;
        s.left -= real_delta;
        // A tiny epsilon keeps sums of frame steps from missing the end by a rounding error.
        if (s.left <= 1e-9) s = Slot{};
    }
}

}  // namespace eng
