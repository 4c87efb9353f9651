#include "core/timer.h"

#include <algorithm>

namespace eng {

Timer& Timer::then(std::function<void()> fn) {
    if (fn) callbacks_.push_back(std::move(fn));
    return *this;
}

Timer& Timer::bind(const Node* node) {
    bound_ = true;
    node_ = node ? node->handle() : NodeHandle{};
    return *this;
}

std::shared_ptr<Timer> TimerList::create(double seconds, TimeBase base, const Node* bound) {
    auto t = std::make_shared<Timer>(seconds, base);
    t->order_ = next_order_++;
    if (bound) t->bind(bound);
    timers_.push_back(t);
    return t;
}

void TimerList::advance(double game_delta, double real_delta) {
    // Snapshot: timers made by callbacks wait for the next frame.
    std::vector<std::shared_ptr<Timer>> due;
    size_t count = timers_.size();
    for (size_t i = 0; i < count; ++i) {
        Timer& t = *timers_[i];
        if (t.cancelled_ || (t.bound_ && !t.node_.valid())) {
            t.cancelled_ = true;
            continue;
        }
        t.left_ -= t.base_ == TimeBase::Game ? game_delta : real_delta;
        // The epsilon absorbs rounding in sums of frame steps.
        if (t.left_ <= 1e-9) due.push_back(timers_[i]);
    }
    // The one that ran out longest ago first; ties in the order they were made.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        if (a->left_ != b->left_) return a->left_ < b->left_;
        return a->order_ < b->order_;
    });
    for (auto& t : due) {
        if (t->cancelled_ || (t->bound_ && !t->node_.valid())) {
            t->cancelled_ = true;
            continue;
        }
        t->fired_ = true;
        auto callbacks = std::move(t->callbacks_);
        t->callbacks_.clear();
        for (auto& cb : callbacks) cb();
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->active(); }),
                  timers_.end());
}

}  // namespace eng
