/*
 * Builds a tween as a row of groups and plays it by elapsed time. The builder calls append steps
 * through add(), which opens a new group or joins the last one; the steps of a group share one
 * clock. Tween::advance() runs the current group, carries spare time into the next and calls the
 * finish callbacks after the last. TweenList::advance() feeds its tweens game or real time and
 * then drops those that ended.
 */
#include "core/tween.h"

#include <algorithm>

namespace eng {

double Tween::Group::length() const {
    double l = 0.0;
    for (const Step& s : steps) l = std::max(l, s.delay + s.duration);
    return l;
}

Tween& Tween::add(Step s) {
    // A step joins the last group when parallel mode or a one-shot parallel() asks for it, but a
    // pending chain() wins over both. The one-shot flags are spent below, so with set_parallel()
    // on, A, chain(), B, C gives the groups {A} and {B, C}.
    bool join = !groups_.empty() && !force_new_ && (next_parallel_ || parallel_mode_);
    if (!join) groups_.emplace_back();
    groups_.back().steps.push_back(std::move(s));
    next_parallel_ = false;
    force_new_ = false;
    return *this;
}

Tween& Tween::tween_interval(double seconds) { return add(make_step(seconds, Ease::Linear)); }

Tween& Tween::tween_callback(std::function<void()> fn) {
    Step s = make_step(0.0, Ease::Linear);
    s.call = std::move(fn);
    return add(std::move(s));
}

Tween& Tween::delay(double seconds) {
    if (!groups_.empty() && !groups_.back().steps.empty())
        groups_.back().steps.back().delay = std::max(0.0, seconds);
    return *this;
}

Tween& Tween::parallel() {
    next_parallel_ = true;
    return *this;
}

Tween& Tween::set_parallel(bool on) {
    parallel_mode_ = on;
    return *this;
}

Tween& Tween::chain() {
    force_new_ = true;
    next_parallel_ = false;
    return *this;
}

Tween& Tween::set_ignore_time_scale(bool on) {
    ignore_time_scale_ = on;
    return *this;
}

Tween& Tween::bind(const Node* node) {
    bound_ = true;
    node_ = node ? node->handle() : NodeHandle{};
    return *this;
}

Tween& Tween::on_finished(std::function<void()> fn) {
    if (fn) finished_callbacks_.push_back(std::move(fn));
    return *this;
}

double Tween::total_duration() const {
    double t = 0.0;
    for (const Group& g : groups_) t += g.length();
    return t;
}

bool Tween::alive() const { return !killed_ && (!bound_ || node_.valid()); }

bool Tween::run_group(Group& g, double t) {
    bool over = true;
    // Index loop: a callback may add steps to this group.
    for (size_t i = 0; i < g.steps.size(); ++i) {
        if (!alive()) return false;
        Step& s = g.steps[i];
        if (s.done) continue;
        double local = t - s.delay;
        if (local < 0.0) {
            over = false;
            continue;
        }
        if (!s.started) {
            s.started = true;
            if (s.on_start) s.on_start();
        }
        // A step with delay 0.2 and duration 0.5 at t = 0.45 has local 0.25, so k is 0.5. A zero
        // duration goes straight to 1, which is how callback steps end on their first run without
        // a division by zero.
        double k = s.duration > 0.0 ? std::min(local / s.duration, 1.0) : 1.0;
        if (s.apply) s.apply(ease(s.curve, k));
        if (k >= 1.0) {
            s.done = true;
            if (s.call) {
                // Called through a copy: the callback may add steps, and a growing vector would
                // move the function away while it runs.
                auto fn = s.call;
                fn();
            }
        } else {
            over = false;
        }
    }
    return over;
}

bool Tween::advance(double dt) {
    if (finished_ || killed_) return false;
    if (!alive()) {
        killed_ = true;
        return false;
    }
    dt = std::max(0.0, dt);
    elapsed_ += dt;
    group_time_ += dt;
    while (current_ < groups_.size()) {
        bool over = run_group(groups_[current_], group_time_);
        if (!alive()) {
            killed_ = true;
            return false;
        }
        if (!over) return true;
        // The time left over from a finished group goes to the next one.
        group_time_ = std::max(0.0, group_time_ - groups_[current_].length());
        ++current_;
    }
    finished_ = true;
    // Moved out first, so a callback that calls on_finished() can't change the list being walked.
    auto callbacks = std::move(finished_callbacks_);
    finished_callbacks_.clear();
    for (auto& cb : callbacks) cb();
    return false;
}

std::shared_ptr<Tween> TweenList::create(const Node* bound) {
    auto t = std::make_shared<Tween>();
    if (bound) t->bind(bound);
    tweens_.push_back(t);
    return t;
}

void TweenList::advance(double game_delta, double real_delta) {
    size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        // A copy, because a callback may create a tween and make the vector reallocate while this
        // one is still advancing.
        std::shared_ptr<Tween> t = tweens_[i];
        t->advance(t->ignores_time_scale() ? real_delta : game_delta);
    }
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->is_running(); }),
                  tweens_.end());
}

}  // namespace eng
