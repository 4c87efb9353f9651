/*
 * Runs coroutines from start() to their end. Each started task gets a shared root that owns its
 * outermost frame; a wait parks the suspended handle in a list together with that root, and
 * resume_point() or advance() takes the list out and resumes what may still run. A coroutine whose
 * bound node is gone is destroyed instead of resumed.
 */
#include "core/task.h"

#include <algorithm>
#include <exception>

#include "os/log.h"

namespace eng {

void Task::promise_type::unhandled_exception() {
    // Never let an exception leave a coroutine: report it and end the task.
    try {
        // Rethrows the exception in flight to learn its type. Since nothing escapes, a task
        // awaiting this one goes on as if it had ended normally.
        throw;
    } catch (const std::exception& e) {
        print_error(std::string("[core] error en una corrutina: ") + e.what());
    } catch (...) {
        print_error("[core] error en una corrutina");
    }
}

void Scheduler::start(Task task, const Node* bound) {
    if (!task.valid() || task.done()) return;
    auto root = std::make_shared<detail::TaskRoot>();
    if (bound) {
        root->bound = true;
        root->node = bound->handle();
    }
    Task::Handle h = task.release();
    h.promise().root = root;
    root->handle = h;
    if (!root->may_run()) {
        h.destroy();
        return;
    }
    roots_.push_back(root);
    h.resume();
    if (h.done()) kill(*root);
}

void Scheduler::park(Point p, Task::Handle h) {
    points_[static_cast<size_t>(p)].push_back({h, h.promise().root, 0.0, false, next_order_++});
}

void Scheduler::park_timed(double seconds, bool real, Task::Handle h) {
    timed_.push_back({h, h.promise().root, seconds, real, next_order_++});
}

void Scheduler::kill(detail::TaskRoot& root) {
    if (!root.alive) return;
    // Cleared before the frame is destroyed, so a call that comes back here from a dying local's
    // destructor returns at once.
    root.alive = false;
    if (root.handle) root.handle.destroy();
    root.handle = {};
}

void Scheduler::resume(const Parked& w) {
    if (!w.root || !w.root->alive) return;
    if (!w.root->may_run()) {
        kill(*w.root);
        return;
    }
    w.h.resume();
    // w.h may be the frame of a nested task, so the end is judged by the outermost one.
    if (w.root->alive && w.root->handle.done()) kill(*w.root);
}

void Scheduler::resume_point(Point p) {
    // Waits parked while resuming belong to the next time this point comes.
    auto batch = std::move(points_[static_cast<size_t>(p)]);
    points_[static_cast<size_t>(p)].clear();
    for (const Parked& w : batch) resume(w);
    sweep();
}

void Scheduler::advance(double game_delta, double real_delta) {
    std::vector<Parked> due;
    std::vector<Parked> keep;
    auto pending = std::move(timed_);
    timed_.clear();
    for (Parked& w : pending) {
        if (!w.root || !w.root->alive) continue;
        w.left -= w.real ? real_delta : game_delta;
        (w.left <= 1e-9 ? due : keep).push_back(std::move(w));
    }
    // Put back before anything is resumed, so that waits parked by the resumed coroutines add to
    // this list and first count down in the next advance().
    timed_ = std::move(keep);
    // The wait that ran out earliest goes first: after a step of 0.1, waits that had 0.02 and 0.05
    // left stand at -0.08 and -0.05.
    std::stable_sort(due.begin(), due.end(), [](const Parked& a, const Parked& b) {
        if (a.left != b.left) return a.left < b.left;
        return a.order < b.order;
    });
    for (const Parked& w : due) resume(w);
    sweep();
}

void Scheduler::sweep() {
    // Collect first: a dying frame's locals may start new coroutines.
    std::vector<std::shared_ptr<detail::TaskRoot>> ending;
    for (auto& r : roots_)
        if (r->alive && (!r->may_run() || (r->handle && r->handle.done()))) ending.push_back(r);
    for (auto& r : ending) kill(*r);
    roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [](const auto& r) { return !r->alive; }),
                 roots_.end());
    auto dead = [](const Parked& w) { return !w.root || !w.root->alive; };
    for (auto& v : points_) v.erase(std::remove_if(v.begin(), v.end(), dead), v.end());
    timed_.erase(std::remove_if(timed_.begin(), timed_.end(), dead), timed_.end());
}

void Scheduler::clear() {
    // Frames that start coroutines while dying are cleared in the next round.
    for (int round = 0; round < 8 && !roots_.empty(); ++round) {
        auto roots = std::move(roots_);
        roots_.clear();
        for (auto& r : roots) kill(*r);
    }
    for (auto& v : points_) v.clear();
    timed_.clear();
}

}  // namespace eng
