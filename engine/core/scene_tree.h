#pragma once
// The tree that runs the nodes: frame and physics callbacks in tree order,
// groups, and the end of the frame where freed nodes really go.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/node.h"

namespace eng {

class SceneTree {
public:
    SceneTree();
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    Node* root() const { return root_.get(); }

    // Calls _process / _physics_process on every node in tree order (parents first).
    void process_nodes(double delta);
    void physics_process_nodes(double delta);

    // Runs deferred calls, then frees every node queued for freeing.
    void end_of_frame();
    void call_deferred(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }

    // Nodes of a group, in the order they joined.
    std::vector<Node*> get_nodes_in_group(const std::string& group) const;
    Node* get_first_node_in_group(const std::string& group) const;

    // Frame counter, advanced by the loop.
    uint64_t frame() const { return frame_; }
    void advance_frame_counter() { ++frame_; }

private:
    friend class Node;
    void queue_delete(Node* n);
    void group_add(const std::string& g, Node* n);
    void group_remove(const std::string& g, Node* n);
    void forget(Node* n);
    template <class F>
    void walk(Node* n, F&& f);

    std::unique_ptr<Node> root_;
    std::vector<NodeHandle> delete_queue_;
    std::vector<std::function<void()>> deferred_;
    std::unordered_map<std::string, std::vector<Node*>> groups_;
    uint64_t frame_ = 0;
};

}  // namespace eng
