#pragma once
// The tree that runs the nodes: frame and physics callbacks in tree order,
// groups, the end of the frame where freed nodes really go, and the services
// every node reaches through tree(): the frame's times, the time scale,
// timers, tweens, coroutines, input and quitting.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/input.h"
#include "core/node.h"
#include "core/task.h"
#include "core/time_scale.h"
#include "core/timer.h"
#include "core/tween.h"

namespace eng {

class SceneTree {
public:
    static constexpr double kPhysicsDelta = 1.0 / 60.0;

    SceneTree();
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    Node* root() const { return root_.get(); }

    // Calls _process / _physics_process on every node in tree order (parents first).
    void process_nodes(double delta);
    void physics_process_nodes(double delta);
    // Hands a device event on in three stages, each of which may take it: the
    // nodes' _input pass (deepest and last child first), then the interface
    // (gui_input), then the nodes' _unhandled_input in the same order.
    // True when some stage took it.
    bool dispatch_input(const InputEvent& ev);
    void set_input_as_handled() { input_handled_ = true; }
    bool is_input_handled() const { return input_handled_; }
    // The interface's stage: true when a control took the event.
    std::function<bool(const InputEvent&)> gui_input;
    // The interface's layout pass, run after the frame's node work, timers and tweens.
    std::function<void()> gui_update;
    // The interface's per-tree state (focus, hover, layers).
    std::shared_ptr<void> gui_state;

    // Events made by code, delivered with the next frame's device events;
    // they are marked synthetic.
    void push_input(InputEvent ev);
    std::vector<InputEvent> take_pushed_input() { return std::exchange(pushed_input_, {}); }

    // Runs deferred calls, then frees every node queued for freeing.
    void end_of_frame();
    void call_deferred(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }

    // Nodes of a group, in the order they joined.
    std::vector<Node*> get_nodes_in_group(const std::string& group) const;
    Node* get_first_node_in_group(const std::string& group) const;

    // Frame counter, advanced by the loop.
    uint64_t frame() const { return frame_; }
    void advance_frame_counter() { ++frame_; }

    // ---- time: the loop sets these at the start of every frame ----
    // Game time (scaled) and real time since the tree started, this frame included.
    double game_time() const { return game_time_; }
    double real_time() const { return real_time_; }
    // The frame's time step, scaled by the time scale, and unscaled.
    double delta() const { return delta_; }
    double real_delta() const { return real_delta_; }
    double physics_delta() const { return kPhysicsDelta; }
    uint64_t physics_frames() const { return physics_frames_; }
    // Frames per real second, measured over the last whole second (0 before the first).
    double frames_per_second() const { return fps_; }
    void set_frames_per_second(double fps) { fps_ = fps; }
    // Milliseconds the last frame spent in its node work and in its physics steps.
    double process_ms = 0.0;
    double physics_ms = 0.0;
    TimeScale& time_scale() { return time_scale_; }
    const TimeScale& time_scale() const { return time_scale_; }

    // ---- timers, tweens, coroutines ----
    std::shared_ptr<Timer> create_timer(double seconds, TimeBase base = TimeBase::Game, const Node* bound = nullptr) {
        return timers_.create(seconds, base, bound);
    }
    // Shorthand: runs fn after `seconds`, never after `bound` is freed.
    void after(double seconds, std::function<void()> fn, const Node* bound = nullptr,
               TimeBase base = TimeBase::Game) {
        timers_.create(seconds, base, bound)->then(std::move(fn));
    }
    std::shared_ptr<Tween> create_tween(const Node* bound = nullptr) { return tweens_.create(bound); }
    void start(Task task, const Node* bound = nullptr) { scheduler_.start(std::move(task), bound); }
    Scheduler::TimeAwaiter wait(double seconds) { return scheduler_.wait(seconds); }
    Scheduler::TimeAwaiter wait_real(double seconds) { return scheduler_.wait_real(seconds); }
    Scheduler::PointAwaiter next_frame() { return scheduler_.next_frame(); }
    Scheduler::PointAwaiter next_physics_step() { return scheduler_.next_physics_step(); }
    Scheduler::PointAwaiter end_of_drawing() { return scheduler_.end_of_drawing(); }
    TimerList& timers() { return timers_; }
    TweenList& tweens() { return tweens_; }
    Scheduler& scheduler() { return scheduler_; }

    Input& input() { return input_; }
    const Input& input() const { return input_; }

    // ---- quitting ----
    // The loop ends after the current frame and the program exits with `code`.
    void quit(int code = 0) {
        quit_requested_ = true;
        exit_code_ = code;
    }
    bool quit_requested() const { return quit_requested_; }
    int exit_code() const { return exit_code_; }
    // The window's close button: runs the handler when set (it may save, then quit), else quits with 0.
    void set_close_handler(std::function<void()> fn) { close_handler_ = std::move(fn); }
    void request_close();

    // ---- driven by the loop ----
    void begin_frame_time(double game_delta, double real_delta);
    void run_physics_step();
    // Next-frame coroutines, node processing, timers and tweens.
    void run_frame_work();
    void run_end_of_drawing() { scheduler_.resume_point(Scheduler::Point::Drawing); }

private:
    friend class Node;
    void queue_delete(Node* n);
    void group_add(const std::string& g, Node* n);
    void group_remove(const std::string& g, Node* n);
    void forget(Node* n);
    template <class F>
    void walk(Node* n, F&& f);
    template <class F>
    void walk_busy(Node* n, int which, F&& f);

    std::unique_ptr<Node> root_;
    std::vector<NodeHandle> delete_queue_;
    std::vector<std::function<void()>> deferred_;
    std::unordered_map<std::string, std::vector<Node*>> groups_;
    uint64_t frame_ = 0;
    size_t input_nodes_ = 0;
    size_t unhandled_nodes_ = 0;
    std::vector<InputEvent> pushed_input_;
    bool input_handled_ = false;

    double game_time_ = 0.0, real_time_ = 0.0, delta_ = 0.0, real_delta_ = 0.0;
    uint64_t physics_frames_ = 0;
    double fps_ = 0.0;
    TimeScale time_scale_;
    TimerList timers_;
    TweenList tweens_;
    Scheduler scheduler_;
    Input input_;
    bool quit_requested_ = false;
    int exit_code_ = 0;
    std::function<void()> close_handler_;
};

}  // namespace eng
