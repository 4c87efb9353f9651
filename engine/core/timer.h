#pragma once
// One-shot timers counting game time (scaled, stops while the scale is 0) or
// real time (runs on through slow motion and pauses).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/node.h"

namespace eng {

enum class TimeBase : uint8_t { Game, Real };

class Timer {
public:
    Timer(double seconds, TimeBase base) : left_(seconds), base_(base) {}

    // Adds a callback run when the timer times out.
    Timer& then(std::function<void()> fn);
    // The timer is cancelled when this node is freed: its callbacks never run after that.
    Timer& bind(const Node* node);
    void cancel() { cancelled_ = true; }

    double time_left() const { return left_ > 0.0 ? left_ : 0.0; }
    TimeBase base() const { return base_; }
    bool timed_out() const { return fired_; }
    bool cancelled() const { return cancelled_; }
    bool active() const { return !fired_ && !cancelled_; }

private:
    friend class TimerList;
    double left_;
    TimeBase base_;
    bool fired_ = false;
    bool cancelled_ = false;
    bool bound_ = false;
    NodeHandle node_;
    uint64_t order_ = 0;
    std::vector<std::function<void()>> callbacks_;
};

class TimerList {
public:
    std::shared_ptr<Timer> create(double seconds, TimeBase base = TimeBase::Game, const Node* bound = nullptr);
    // Counts the frame's time down and fires the timers that ran out, earliest first.
    // Timers made by a callback start counting at the next advance.
    void advance(double game_delta, double real_delta);
    size_t size() const { return timers_.size(); }
    void clear() { timers_.clear(); }

private:
    std::vector<std::shared_ptr<Timer>> timers_;
    uint64_t next_order_ = 0;
};

}  // namespace eng
