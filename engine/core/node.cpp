#include "core/node.h"

#include <algorithm>

#include "core/scene_tree.h"
#include "os/log.h"

namespace eng {
namespace {

struct Slot {
    Node* node = nullptr;
    uint32_t generation = 1;
};
// Slot 0 stays unused so that a zero handle is never valid.
// Never destroyed: nodes held by other statics (a renderer's off-screen target)
// are freed at exit after every ordinary static, and still need their slot.
std::vector<Slot>& slots() {
    static auto* s = new std::vector<Slot>(1);
    return *s;
}
std::vector<uint32_t>& free_slots() {
    static auto* f = new std::vector<uint32_t>();
    return *f;
}
size_t g_live = 0;

}  // namespace

Node* NodeHandle::get() const {
    auto& s = slots();
    if (id == 0 || id >= s.size()) return nullptr;
    const Slot& slot = s[id];
    if (slot.generation != generation || slot.node == nullptr) return nullptr;
    return slot.node->is_queued_for_deletion() ? nullptr : slot.node;
}

size_t live_node_count() { return g_live; }

Node* detail::node_slot_lookup(uint32_t id, uint32_t generation) {
    auto& s = slots();
    if (id == 0 || id >= s.size()) return nullptr;
    return s[id].generation == generation ? s[id].node : nullptr;
}

void Node::register_slot() {
    auto& s = slots();
    auto& f = free_slots();
    if (!f.empty()) {
        id_ = f.back();
        f.pop_back();
    } else {
        id_ = static_cast<uint32_t>(s.size());
        s.push_back({});
    }
    s[id_].node = this;
    generation_ = s[id_].generation;
    ++g_live;
}

Node::Node() { register_slot(); }
Node::Node(std::string name) : name_(std::move(name)) { register_slot(); }

Node::~Node() {
    // Children go first, deepest last added first.
    while (!children_.empty()) children_.pop_back();
    auto& s = slots();
    s[id_].node = nullptr;
    ++s[id_].generation;
    free_slots().push_back(id_);
    --g_live;
}

Node* Node::add_child(std::unique_ptr<Node> child) {
    if (!child) return nullptr;
    Node* raw = child.get();
    // Already owned elsewhere, or one of our own ancestors (a cycle): refuse, and
    // never free what another owner still holds or what we are part of.
    bool cycle = false;
    for (const Node* p = this; p; p = p->parent_)
        if (p == raw) cycle = true;
    if (raw->parent_ || cycle) {
        (void)child.release();
        print_error("[core] add_child: el nodo ya tiene dueño o es un antepasado");
        return nullptr;
    }
    raw->parent_ = this;
    children_.push_back(std::move(child));
    if (tree_) raw->propagate_enter(tree_);
    return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    if (owned->tree_) owned->propagate_exit();
    owned->parent_ = nullptr;
    return owned;
}

void Node::move_child(Node* child, size_t index) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return;
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<long>(index), std::move(owned));
}

Node* Node::find_child(std::string_view name, bool recursive) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    if (recursive)
        for (auto& c : children_)
            if (Node* n = c->find_child(name, true)) return n;
    return nullptr;
}

Node* Node::get_node(std::string_view path) const {
    const Node* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (part == "..") {
            cur = cur->parent_;
        } else if (!part.empty() && part != ".") {
            cur = cur->find_child(part, false);
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Node*>(cur);
}

void Node::queue_free() {
    if (queued_free_) return;
    queued_free_ = true;
    if (tree_) {
        tree_->queue_delete(this);
    }
}

void Node::add_to_group(const std::string& group) {
    if (is_in_group(group)) return;
    groups_.push_back(group);
    if (tree_) tree_->group_add(group, this);
}

void Node::remove_from_group(const std::string& group) {
    auto it = std::find(groups_.begin(), groups_.end(), group);
    if (it == groups_.end()) return;
    groups_.erase(it);
    if (tree_) tree_->group_remove(group, this);
}

bool Node::is_in_group(const std::string& group) const {
    return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

double Node::tag(const std::string& key, double fallback) const {
    auto it = tags_.find(key);
    return it == tags_.end() ? fallback : it->second;
}

void Node::set_process_input(bool on) {
    if (on == process_input_) return;
    process_input_ = on;
    if (tree_) {
        if (on)
            ++tree_->input_nodes_;
        else if (tree_->input_nodes_ > 0)
            --tree_->input_nodes_;
    }
}

void Node::set_process_unhandled_input(bool on) {
    if (on == process_unhandled_) return;
    process_unhandled_ = on;
    if (tree_) {
        if (on)
            ++tree_->unhandled_nodes_;
        else if (tree_->unhandled_nodes_ > 0)
            --tree_->unhandled_nodes_;
    }
}

void Node::propagate_enter(SceneTree* tree) {
    tree_ = tree;
    if (process_input_) ++tree->input_nodes_;
    if (process_unhandled_) ++tree->unhandled_nodes_;
    for (auto& g : groups_) tree->group_add(g, this);
    if (queued_free_) tree->queue_delete(this);
    _enter_tree();
    // Children may be added during iteration: index loop. A child added by a
    // hook has entered already through add_child.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->tree_ != tree) children_[i]->propagate_enter(tree);
    if (!ready_done_) {
        ready_done_ = true;
        _ready();
    }
}

void Node::propagate_exit() {
    // An exit hook may remove siblings: recheck the bound and skip what left already.
    for (size_t i = children_.size(); i-- > 0;)
        if (i < children_.size() && children_[i]->tree_) children_[i]->propagate_exit();
    _exit_tree();
    if (tree_) {
        for (auto& g : groups_) tree_->group_remove(g, this);
        tree_->forget(this);
    }
    tree_ = nullptr;
}

}  // namespace eng
