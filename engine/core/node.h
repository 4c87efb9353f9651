#pragma once
// The node tree. A parent owns its children; anything that may outlive what
// it points at keeps a NodeHandle (id + generation) and checks it before use.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Node;
class SceneTree;
struct InputEvent;

struct NodeHandle {
    uint32_t id = 0;  // 0 is never a live node
    uint32_t generation = 0;

    Node* get() const;
    bool valid() const { return get() != nullptr; }
    bool operator==(const NodeHandle&) const = default;
};

// A typed weak handle.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* node);  // NOLINT: implicit from a live node
    T* get() const { return static_cast<T*>(handle_.get()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { handle_ = {}; }
    NodeHandle handle() const { return handle_; }
    bool operator==(const Weak&) const = default;

private:
    NodeHandle handle_;
};

class Node {
public:
    Node();
    explicit Node(std::string name);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // ---- tree ----
    Node* add_child(std::unique_ptr<Node> child);
    template <class T, class... A>
    T* make_child(A&&... args) {
        return static_cast<T*>(add_child(std::make_unique<T>(std::forward<A>(args)...)));
    }
    // Detaches a child without freeing it (exit notifications run).
    std::unique_ptr<Node> remove_child(Node* child);
    void move_child(Node* child, size_t index);
    Node* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    size_t child_count() const { return children_.size(); }
    Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    // Finds a descendant by name (direct children first when not recursive).
    Node* find_child(std::string_view name, bool recursive = true) const;
    // "a/b/c" relative to this node; ".." goes up.
    Node* get_node(std::string_view path) const;
    template <class T>
    T* find_child_of_type(bool recursive = true) const;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // Frees this node and its children at the end of the frame.
    void queue_free();
    bool is_queued_for_deletion() const { return queued_free_; }

    bool is_inside_tree() const { return tree_ != nullptr; }
    SceneTree* tree() const { return tree_; }
    NodeHandle handle() const { return {id_, generation_}; }

    // ---- groups ----
    void add_to_group(const std::string& group);
    void remove_from_group(const std::string& group);
    bool is_in_group(const std::string& group) const;
    const std::vector<std::string>& groups() const { return groups_; }

    // ---- named tags: flags and small values between game classes ----
    void set_tag(const std::string& key, double value = 1.0) { tags_[key] = value; }
    void clear_tag(const std::string& key) { tags_.erase(key); }
    bool has_tag(const std::string& key) const { return tags_.count(key) != 0; }
    double tag(const std::string& key, double fallback = 0.0) const;

    // ---- per-frame work ----
    void set_process(bool on);
    void set_physics_process(bool on);
    bool is_processing() const { return process_; }
    bool is_physics_processing() const { return physics_process_; }
    // _input runs only for nodes that ask for it.
    void set_process_input(bool on);
    bool is_processing_input() const { return process_input_; }
    // _unhandled_input runs only for nodes that ask for it.
    void set_process_unhandled_input(bool on);
    bool is_processing_unhandled_input() const { return process_unhandled_; }
    // When false the subtree's callbacks stop (paused objects).
    void set_process_enabled_in_tree(bool on) { subtree_enabled_ = on; }
    bool subtree_enabled() const { return subtree_enabled_; }

    // Hooks. _ready runs once, after the node's children are ready, the first time it enters a tree.
    // The base _process and _physics_process mark the node as having no such work, so the
    // tree's walks skip it (and whole subtrees of such nodes) from then on: an override
    // never calls them.
    virtual void _enter_tree() {}
    virtual void _ready() {}
    virtual void _exit_tree() {}
    virtual void _process(double delta);
    virtual void _physics_process(double delta);
    // Device events, deepest and last child first; tree()->set_input_as_handled() stops the event.
    virtual void _input(const InputEvent& /*event*/) {}
    // Events that neither _input nor the interface took, in the same order.
    virtual void _unhandled_input(const InputEvent& /*event*/) {}

private:
    friend class SceneTree;
    friend class Node3D;
    friend class Control;
    // The two per-frame walks: 0 the frame's, 1 the physics step's.
    static constexpr uint32_t kNoIndex = UINT32_MAX;
    bool own_work(int walk) const {
        return (walk == 0 ? process_ : physics_process_) && !idle_[walk];
    }
    void set_own_work(int walk, bool before);
    void add_busy(int walk, int delta);
    void renumber_children(size_t from, size_t to);
    // Forgets the world transforms cached here and below (only where some may be held).
    void drop_world() const;
    void propagate_enter(SceneTree* tree);
    void propagate_exit();
    void register_slot();

    std::string name_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    SceneTree* tree_ = nullptr;
    uint32_t id_ = 0;
    uint32_t generation_ = 0;
    bool queued_free_ = false;
    bool ready_done_ = false;
    bool process_ = true;
    bool physics_process_ = true;
    bool process_input_ = false;
    bool process_unhandled_ = false;
    bool subtree_enabled_ = true;
    // Set by the two base classes most looked for while climbing the tree, so finding
    // them takes no type cast.
    bool is_3d_ = false;
    bool is_control_ = false;
    // A Node3D's cached world transform is current; some node below may hold a current one.
    mutable bool world_valid_ = false;
    mutable bool world_below_ = false;
    // The base hook ran: this node has no work in that walk.
    bool idle_[2] = {false, false};
    // Per walk: own work (0 or 1) plus the children whose subtrees have some.
    uint32_t busy_[2] = {1, 1};
    // Beside children_: bit w set when that child's subtree has work in walk w.
    std::vector<uint8_t> busy_children_;
    // This node's place in its parent's children_ (kNoIndex while detached).
    uint32_t index_in_parent_ = kNoIndex;
    std::vector<std::string> groups_;
    std::map<std::string, double, std::less<>> tags_;
};

// Number of nodes alive in the process.
size_t live_node_count();

namespace detail {
// The node in a slot even while it waits to be freed (the tree's free queue needs it).
Node* node_slot_lookup(uint32_t id, uint32_t generation);
}

template <class T>
Weak<T>::Weak(T* node) : handle_(node ? node->handle() : NodeHandle{}) {}

template <class T>
T* Node::find_child_of_type(bool recursive) const {
    for (auto& c : children_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    if (recursive)
        for (auto& c : children_)
            if (auto* t = c->find_child_of_type<T>(true)) return t;
    return nullptr;
}

}  // namespace eng
