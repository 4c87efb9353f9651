#include "core/scene_tree.h"

#include <algorithm>

namespace eng {

// Handles of queued nodes read as invalid, so the queue keeps raw slots by id.
static Node* slot_node(const NodeHandle& h);

SceneTree::SceneTree() : root_(std::make_unique<Node>("root")) { root_->propagate_enter(this); }

SceneTree::~SceneTree() {
    // Coroutine frames and callbacks may point at nodes: they go first.
    scheduler_.clear();
    timers_.clear();
    tweens_.clear();
    root_->propagate_exit();
    root_.reset();
    scheduler_.clear();
}

template <class F>
void SceneTree::walk(Node* n, F&& f) {
    if (!n->subtree_enabled()) return;
    if (!n->is_queued_for_deletion()) f(n);
    // Children added during the walk run next frame: iterate over a snapshot of the count.
    size_t count = n->children_.size();
    for (size_t i = 0; i < count && i < n->children_.size(); ++i) walk(n->children_[i].get(), f);
}

// The same order and the same mid-walk rules as `walk`, but a node without work of its own
// is not called and a subtree without any is not entered: most of the city never is.
template <class F>
void SceneTree::walk_busy(Node* n, int which, F&& f) {
    if (!n->subtree_enabled()) return;
    if (!n->is_queued_for_deletion() && n->own_work(which)) f(n);
    const uint8_t bit = static_cast<uint8_t>(1 << which);
    size_t count = n->children_.size();
    for (size_t i = 0; i < count && i < n->children_.size(); ++i)
        if (n->busy_children_[i] & bit) walk_busy(n->children_[i].get(), which, f);
}

void SceneTree::process_nodes(double delta) {
    walk_busy(root_.get(), 0, [&](Node* n) { n->_process(delta); });
}

void SceneTree::physics_process_nodes(double delta) {
    walk_busy(root_.get(), 1, [&](Node* n) { n->_physics_process(delta); });
}

bool SceneTree::dispatch_input(const InputEvent& ev) {
    auto pass = [&](size_t count, bool (Node::*wants)() const, void (Node::*hook)(const InputEvent&)) {
        if (count == 0) return false;
        std::vector<NodeHandle> listeners;
        walk(root_.get(), [&](Node* n) {
            if ((n->*wants)()) listeners.push_back(n->handle());
        });
        input_handled_ = false;
        for (size_t i = listeners.size(); i-- > 0 && !input_handled_;)
            if (Node* n = listeners[i].get()) (n->*hook)(ev);
        bool taken = input_handled_;
        input_handled_ = false;
        return taken;
    };
    if (pass(input_nodes_, &Node::is_processing_input, &Node::_input)) return true;
    if (gui_input && gui_input(ev)) return true;
    return pass(unhandled_nodes_, &Node::is_processing_unhandled_input, &Node::_unhandled_input);
}

void SceneTree::push_input(InputEvent ev) {
    ev.synthetic = true;
    pushed_input_.push_back(std::move(ev));
}

void SceneTree::request_close() {
    if (close_handler_)
        close_handler_();
    else
        quit(0);
}

void SceneTree::begin_frame_time(double game_delta, double real_delta) {
    delta_ = game_delta;
    real_delta_ = real_delta;
    game_time_ += game_delta;
    real_time_ += real_delta;
}

void SceneTree::run_physics_step() {
    ++physics_frames_;
    physics_process_nodes(kPhysicsDelta);
    scheduler_.resume_point(Scheduler::Point::Physics);
}

void SceneTree::run_frame_work() {
    scheduler_.resume_point(Scheduler::Point::Frame);
    process_nodes(delta_);
    timers_.advance(delta_, real_delta_);
    scheduler_.advance(delta_, real_delta_);
    tweens_.advance(delta_, real_delta_);
    if (gui_update) gui_update();
}

void SceneTree::end_of_frame() {
    // Deferred calls may queue more calls or frees; run until quiet.
    for (int round = 0; round < 16 && (!deferred_.empty() || !delete_queue_.empty()); ++round) {
        auto calls = std::move(deferred_);
        deferred_.clear();
        for (auto& c : calls) c();
        auto queue = std::move(delete_queue_);
        delete_queue_.clear();
        for (const NodeHandle& h : queue) {
            Node* n = slot_node(h);
            if (!n) continue;  // freed with an ancestor already
            if (Node* p = n->parent()) {
                std::unique_ptr<Node> owned = p->remove_child(n);
                owned.reset();
            } else if (n != root_.get()) {
                // A queued node outside any tree: its owner frees it.
            }
        }
    }
}

void SceneTree::queue_delete(Node* n) { delete_queue_.push_back({n->id_, n->generation_}); }

void SceneTree::group_add(const std::string& g, Node* n) { groups_[g].push_back(n); }

void SceneTree::group_remove(const std::string& g, Node* n) {
    auto it = groups_.find(g);
    if (it == groups_.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), n), v.end());
}

void SceneTree::forget(Node* n) {
    if (n->process_input_ && input_nodes_ > 0) --input_nodes_;
    if (n->process_unhandled_ && unhandled_nodes_ > 0) --unhandled_nodes_;
}

std::vector<Node*> SceneTree::get_nodes_in_group(const std::string& group) const {
    auto it = groups_.find(group);
    if (it == groups_.end()) return {};
    std::vector<Node*> out;
    for (Node* n : it->second)
        if (!n->is_queued_for_deletion()) out.push_back(n);
    return out;
}

Node* SceneTree::get_first_node_in_group(const std::string& group) const {
    auto it = groups_.find(group);
    if (it == groups_.end()) return nullptr;
    for (Node* n : it->second)
        if (!n->is_queued_for_deletion()) return n;
    return nullptr;
}

}  // namespace eng

namespace eng {
static Node* slot_node(const NodeHandle& h) { return detail::node_slot_lookup(h.id, h.generation); }
}  // namespace eng
