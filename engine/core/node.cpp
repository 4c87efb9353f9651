/*
 * Keeps nodes in an ownership tree and, beside it, a process-wide slot table through which a
 * NodeHandle finds its node or null. Entering and leaving a SceneTree spreads through the subtree,
 * running hooks and registering groups, input counts and pending frees with the tree. Each node
 * also counts the work in its subtree for the two per-frame walks, and its parent mirrors that as
 * bits in busy_children_. That array, children_ and each child's index_in_parent_ must change
 * together, or work changes reach the wrong sibling.
 */
#include "core/node.h"

#include <algorithm>

#include "core/scene_tree.h"
#include "os/log.h"

namespace eng {
namespace {

// generation goes up when the slot's node dies, so handles to the old node stop matching once the
// slot is reused.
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
// Heap-allocated and kept for the same reason as slots: a node destroyed late in exit still pushes
// its id here.
std::vector<uint32_t>& free_slots() {
    static auto* f = new std::vector<uint32_t>();
    return *f;
}
size_t g_live = 0;

}  // namespace

// A handle reads as null from the moment its node is queued for deletion, though the object lives
// on until it is freed.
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

// A reused slot already carries its raised generation: if slot 5 held generation 1 and its node
// died, the next node there gets id 5, generation 2.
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
    // Starts at this node itself, so adding a node to itself counts as a cycle too.
    for (const Node* p = this; p; p = p->parent_)
        if (p == raw) cycle = true;
    if (raw->parent_ || cycle) {
        (void)child.release();
        print_error("[core] add_child: el nodo ya tiene dueño o es un antepasado");
        return nullptr;
    }
    raw->parent_ = this;
    raw->drop_world();
    raw->index_in_parent_ = static_cast<uint32_t>(children_.size());
    children_.push_back(std::move(child));
    // The child may arrive with work of its own or below it; its bits are recorded here and each
    // walk that has any adds one to this node's count.
    const uint8_t bits = (raw->busy_[0] ? 1 : 0) | (raw->busy_[1] ? 2 : 0);
    busy_children_.push_back(bits);
    for (int w = 0; w < 2; ++w)
        if (bits & (1 << w)) add_busy(w, 1);
    // Comes last because the hooks it runs may read the parent or change the work counts, which
    // need the links above in place.
    if (tree_) raw->propagate_enter(tree_);
    return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    const size_t index = static_cast<size_t>(it - children_.begin());
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    const uint8_t bits = busy_children_[index];
    busy_children_.erase(busy_children_.begin() + static_cast<long>(index));
    // parent_ stays set while the exit hooks run, so they can still reach the parent. Without an
    // index, though, work changes made in those hooks stop at this node and leave the parent's
    // bits and count alone.
    owned->index_in_parent_ = kNoIndex;
    renumber_children(index, children_.size());
    for (int w = 0; w < 2; ++w)
        if (bits & (1 << w)) add_busy(w, -1);
    if (owned->tree_) owned->propagate_exit();
    owned->parent_ = nullptr;
    owned->drop_world();
    return owned;
}

// index is the place after the child has been taken out, capped to the end. The set of children
// stays the same, so the work counts need no change and no enter or exit hooks run.
void Node::move_child(Node* child, size_t index) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return;
    const size_t from = static_cast<size_t>(it - children_.begin());
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    const uint8_t bits = busy_children_[from];
    busy_children_.erase(busy_children_.begin() + static_cast<long>(from));
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<long>(index), std::move(owned));
    busy_children_.insert(busy_children_.begin() + static_cast<long>(index), bits);
    // Only the places between the two positions shift: moving child 4 to 1 renumbers 1 to 4.
    renumber_children(std::min(from, index), std::max(from, index) + 1);
}

void Node::drop_world() const {
    world_valid_ = false;
    // A false world_below_ promises that nothing below holds a current transform, so the descent
    // can stop here.
    if (!world_below_) return;
    world_below_ = false;
    for (const auto& c : children_) c->drop_world();
}

void Node::renumber_children(size_t from, size_t to) {
    to = std::min(to, children_.size());
    for (size_t i = from; i < to; ++i) children_[i]->index_in_parent_ = static_cast<uint32_t>(i);
}

// Walks up while a subtree's "has work" flips, so a change costs the depth at most.
void Node::add_busy(int walk, int delta) {
    const uint8_t bit = static_cast<uint8_t>(1 << walk);
    for (Node* n = this;;) {
        const bool before = n->busy_[walk] != 0;
        n->busy_[walk] = static_cast<uint32_t>(static_cast<int>(n->busy_[walk]) + delta);
        const bool after = n->busy_[walk] != 0;
        Node* up = n->parent_;
        // The parent only needs to hear when this count moves between zero and nonzero. A node
        // with its own work and two busy children has 3; switching its own work off leaves 2 and
        // the climb ends. A last drop from 1 to 0 clears the parent's bit and takes one from its
        // count in turn.
        if (before == after || !up || n->index_in_parent_ == kNoIndex) return;
        uint8_t& b = up->busy_children_[n->index_in_parent_];
        b = after ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
        n = up;
    }
}

// Callers read own_work before changing a flag and pass it in, so the count moves only if the
// combined result changed.
void Node::set_own_work(int walk, bool before) {
    const bool now = own_work(walk);
    if (now != before) add_busy(walk, now ? 1 : -1);
}

void Node::set_process(bool on) {
    const bool before = own_work(0);
    process_ = on;
    set_own_work(0, before);
}

void Node::set_physics_process(bool on) {
    const bool before = own_work(1);
    physics_process_ = on;
    set_own_work(1, before);
}

// Reached only when no override exists. set_process(true) leaves idle_ as it is, so it does not
// bring the node back into the walk.
void Node::_process(double) {
    const bool before = own_work(0);
    idle_[0] = true;
    set_own_work(0, before);
}

void Node::_physics_process(double) {
    const bool before = own_work(1);
    idle_[1] = true;
    set_own_work(1, before);
}

// Below the direct children the search goes depth first, so a deep match under the first child
// wins over a shallower one under the second.
Node* Node::find_child(std::string_view name, bool recursive) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    if (recursive)
        for (auto& c : children_)
            if (Node* n = c->find_child(name, true)) return n;
    return nullptr;
}

// Empty parts and "." are skipped, so "a//b" equals "a/b", and an empty path gives this node. A
// missing name or ".." above the root gives null.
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
    // Outside a tree only the flag is set; propagate_enter queues the node if it enters one later.
    if (tree_) {
        tree_->queue_delete(this);
    }
}

// The node keeps its own list of groups, so membership survives leaving a tree and is registered
// again on entry.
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

// _enter_tree runs from the parent down, _ready from the children up.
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
        // Set before the call, so a _ready that takes the node out and puts it back does not run
        // again.
        ready_done_ = true;
        _ready();
    }
}

void Node::propagate_exit() {
    // An exit hook may remove siblings: recheck the bound and skip what left already.
    for (size_t i = children_.size(); i-- > 0;)
        if (i < children_.size() && children_[i]->tree_) children_[i]->propagate_exit();
    // Runs after the children have left but while tree_ is still set, so the hook can use the
    // tree.
    _exit_tree();
    if (tree_) {
        for (auto& g : groups_) tree_->group_remove(g, this);
        tree_->forget(this);
    }
    tree_ = nullptr;
}

}  // namespace eng
