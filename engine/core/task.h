#pragma once
// Coroutines on the main thread. A function returning Task may co_await the
// waits of a Scheduler (game time, real time, next frame, next physics step,
// end of drawing) and other Tasks. Start one with tree()->start(task, node):
// bound to a node, it never resumes after that node is freed.
//
//   eng::Task blink(Node* self) {
//       co_await self->tree()->wait(0.5);
//       ...
//   }
//   tree()->start(blink(this), this);
//
// Pass what the coroutine needs as parameters: a capturing lambda that is a
// coroutine loses its captures once the lambda object is gone.
#include <coroutine>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/node.h"

namespace eng {

class Scheduler;

namespace detail {
// What one started coroutine (and every Task it awaits) shares.
struct TaskRoot {
    std::coroutine_handle<> handle;
    bool alive = true;
    bool bound = false;
    NodeHandle node;
    bool may_run() const { return alive && (!bound || node.valid()); }
};
}  // namespace detail

class [[nodiscard]] Task {
public:
    struct promise_type {
        std::shared_ptr<detail::TaskRoot> root;
        std::coroutine_handle<> continuation;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }

    // Awaiting a Task runs it to its end, then goes on.
    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        h_.promise().root = parent.promise().root;
        h_.promise().continuation = parent;
        return h_;
    }
    void await_resume() const noexcept {}

private:
    friend class Scheduler;
    explicit Task(Handle h) : h_(h) {}
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle release() { return std::exchange(h_, {}); }
    Handle h_;
};

class Scheduler {
public:
    Scheduler() = default;
    ~Scheduler() { clear(); }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the task up to its first wait and keeps it until it ends.
    void start(Task task, const Node* bound = nullptr);

    enum class Point : uint8_t { Frame, Physics, Drawing };
    struct PointAwaiter {
        Scheduler* s;
        Point p;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Task::Handle h) { s->park(p, h); }
        void await_resume() const noexcept {}
    };
    struct TimeAwaiter {
        Scheduler* s;
        double seconds;
        bool real;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Task::Handle h) { s->park_timed(seconds, real, h); }
        void await_resume() const noexcept {}
    };
    // Waits for this much game time (stands still while the time scale is 0).
    TimeAwaiter wait(double seconds) { return {this, seconds, false}; }
    // Waits for this much real time.
    TimeAwaiter wait_real(double seconds) { return {this, seconds, true}; }
    PointAwaiter next_frame() { return {this, Point::Frame}; }
    PointAwaiter next_physics_step() { return {this, Point::Physics}; }
    PointAwaiter end_of_drawing() { return {this, Point::Drawing}; }

    // Driven by the loop.
    void resume_point(Point p);
    void advance(double game_delta, double real_delta);
    // Ends coroutines whose node was freed and drops finished ones.
    void sweep();

    size_t running() const { return roots_.size(); }
    void clear();

private:
    struct Parked {
        std::coroutine_handle<> h;
        std::shared_ptr<detail::TaskRoot> root;
        double left = 0.0;
        bool real = false;
        uint64_t order = 0;
    };
    void park(Point p, Task::Handle h);
    void park_timed(double seconds, bool real, Task::Handle h);
    void resume(const Parked& w);
    void kill(detail::TaskRoot& root);

    std::vector<std::shared_ptr<detail::TaskRoot>> roots_;
    std::vector<Parked> points_[3];
    std::vector<Parked> timed_;
    uint64_t next_order_ = 0;
};

}  // namespace eng
