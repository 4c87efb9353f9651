#include "core/scene_tree.h"

#include <algorithm>

namespace eng {

// Handles of queued nodes read as invalid, so the queue keeps raw slots by id.
static Node* slot_node(const NodeHandle& h);

SceneTree::SceneTree() : root_(std::make_unique<Node>("root")) { root_->propagate_enter(this); }

SceneTree::~SceneTree() {
    root_->propagate_exit();
    root_.reset();
}

template <class F>
void SceneTree::walk(Node* n, F&& f) {
    if (!n->subtree_enabled()) return;
    if (!n->is_queued_for_deletion()) f(n);
    // Children added during the walk run next frame: iterate over a snapshot of the count.
    size_t count = n->children_.size();
    for (size_t i = 0; i < count && i < n->children_.size(); ++i) walk(n->children_[i].get(), f);
}

void SceneTree::process_nodes(double delta) {
    walk(root_.get(), [&](Node* n) {
        if (n->is_processing()) n->_process(delta);
    });
}

void SceneTree::physics_process_nodes(double delta) {
    walk(root_.get(), [&](Node* n) {
        if (n->is_physics_processing()) n->_physics_process(delta);
    });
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

void SceneTree::forget(Node*) {}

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
