/*
 * Checks how a tree of nodes behaves while it changes: when freed nodes really leave, in what
 * order hooks and per-frame calls run, and what lookups, groups and handles then report. A parent
 * owns its children, so the raw pointers in the tests only borrow them. A test either steps a
 * MainLoop through a whole frame or calls process_nodes, physics_process_nodes or end_of_frame to
 * run just that phase. Order is observed through small node types that append to a shared log
 * vector.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/main_loop.h"
#include "core/node.h"
#include "core/scene_tree.h"

using namespace eng;

namespace {

// The hooks use log unchecked, so it must be set while the node is still outside the tree:
// entering runs _enter_tree and _ready at once.
struct Recorder : Node {
    using Node::Node;
    std::vector<std::string>* log = nullptr;
    void _enter_tree() override { log->push_back("enter " + name()); }
    void _ready() override { log->push_back("ready " + name()); }
    void _exit_tree() override { log->push_back("exit " + name()); }
};

}  // namespace

TEST(NodeTree, NodeFreedInFrameIsGoneAtItsEndAndItsHandleInvalid) {
    SceneTree tree;
    MainLoop loop(tree);
    Node* n = tree.root()->make_child<Node>("victim");
    NodeHandle h = n->handle();
    Weak<Node> weak(n);
    // Taken with the victim already made, and compared only relatively, because the count also
    // covers nodes such as the root.
    size_t live = live_node_count();

    n->queue_free();
    // Still in memory until the frame ends, so code later in the frame is safe...
    EXPECT_EQ(tree.root()->child_count(), 1u);
    EXPECT_EQ(live_node_count(), live);
    // ...but no longer reachable through handles.
    EXPECT_FALSE(h.valid());
    EXPECT_FALSE(weak);

    loop.step(1.0 / 60.0);
    EXPECT_EQ(tree.root()->child_count(), 0u);
    EXPECT_EQ(live_node_count(), live - 1);
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(tree.root()->find_child("victim"), nullptr);
}

TEST(NodeTree, ChildrenGoWithTheirParent) {
    SceneTree tree;
    Node* parent = tree.root()->make_child<Node>("parent");
    Node* child = parent->make_child<Node>("child");
    Node* grandchild = child->make_child<Node>("grandchild");
    grandchild->add_to_group("g");
    NodeHandle hc = child->handle(), hg = grandchild->handle();

    parent->queue_free();
    // Only the parent was queued. Its descendants must go in the same pass and also drop out of
    // their groups, or "g" would keep a pointer to a dead node.
    tree.end_of_frame();
    EXPECT_FALSE(hc.valid());
    EXPECT_FALSE(hg.valid());
    EXPECT_TRUE(tree.get_nodes_in_group("g").empty());
    EXPECT_EQ(tree.root()->child_count(), 0u);
}

TEST(NodeTree, ReusedSlotDoesNotRevalidateAnOldHandle) {
    SceneTree tree;
    Node* a = tree.root()->make_child<Node>("a");
    NodeHandle old = a->handle();
    a->queue_free();
    tree.end_of_frame();
    Node* b = tree.root()->make_child<Node>("b");
    // Equal ids are the premise of this test: without a reused slot, the old handle would say
    // nothing about generations.
    EXPECT_EQ(b->handle().id, old.id);  // the slot comes back...
    EXPECT_FALSE(old.valid());          // ...under a new generation
    EXPECT_TRUE(b->handle().valid());
}

TEST(NodeTree, ChildAddedByAnEnterHookEntersOnce) {
    // Adds a child while it is itself entering. The new child could be entered by add_child and
    // again by the walk over the spawner's children; the log must show it once.
    struct Spawner : Node {
        using Node::Node;
        std::vector<std::string>* log = nullptr;
        void _enter_tree() override {
            auto r = std::make_unique<Recorder>("spawned");
            r->log = log;
            r->add_to_group("spawned");
            add_child(std::move(r));
        }
    };
    std::vector<std::string> log;
    SceneTree tree;
    auto s = std::make_unique<Spawner>("spawner");
    s->log = &log;
    tree.root()->add_child(std::move(s));
    EXPECT_EQ(log, (std::vector<std::string>{"enter spawned", "ready spawned"}));
    EXPECT_EQ(tree.get_nodes_in_group("spawned").size(), 1u);
}

TEST(NodeTree, NotificationsRunInTreeOrder) {
    std::vector<std::string> log;
    SceneTree tree;
    auto a = std::make_unique<Recorder>("a");
    a->log = &log;
    // a is not in a tree yet, so b can be made here and given its log before any hook runs.
    auto* b = a->make_child<Recorder>("b");
    b->log = &log;
    Node* a_raw = tree.root()->add_child(std::move(a));
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b", "ready b", "ready a"}));
    log.clear();
    // remove_child hands ownership back, so both nodes outlive the removal and can be added again
    // below.
    auto owned = tree.root()->remove_child(a_raw);
    EXPECT_EQ(log, (std::vector<std::string>{"exit b", "exit a"}));
    EXPECT_FALSE(owned->is_inside_tree());
    // Ready runs only the first time.
    log.clear();
    tree.root()->add_child(std::move(owned));
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b"}));
}

TEST(NodeTree, ProcessRunsParentsFirstAndSkipsDisabledSubtrees) {
    struct P : Node {
        using Node::Node;
        std::vector<std::string>* log = nullptr;
        void _process(double) override { log->push_back(name()); }
    };
    std::vector<std::string> log;
    SceneTree tree;
    auto* a = tree.root()->make_child<P>("a");
    auto* a1 = a->make_child<P>("a1");
    auto* b = tree.root()->make_child<P>("b");
    auto* b1 = b->make_child<P>("b1");
    // Setting the log after the nodes entered the tree is fine here, since only _process uses it
    // and no frame has run.
    for (P* p : {a, a1, b, b1}) p->log = &log;
    tree.process_nodes(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a1", "b", "b1"}));
    log.clear();
    // Switches off b with everything below it: b1 is skipped although its own settings were not
    // touched.
    b->set_process_enabled_in_tree(false);
    tree.process_nodes(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a1"}));
}

namespace {

// Logs the bare name for a normal frame and "f " plus the name for a physics step, so the two
// walks can be told apart.
struct Worker : Node {
    using Node::Node;
    std::vector<std::string>* log = nullptr;
    std::function<void()> then;  // runs once, inside the worker's next frame call
    void _process(double) override {
        log->push_back(name());
        // Empties then before the call, so the next frame finds nothing to run, and the function
        // lives in a local even if then is assigned meanwhile.
        if (auto f = std::exchange(then, nullptr)) f();
    }
    void _physics_process(double) override { log->push_back("f " + name()); }
};

}  // namespace

TEST(NodeTree, WorkUnderIdleNodesRunsInTreeOrderThroughTreeChanges) {
    std::vector<std::string> log;
    SceneTree tree;
    // A city of nodes with nothing to do per frame, and a few that have.
    Node* city = tree.root()->make_child<Node>("city");
    std::vector<Node*> block;
    // Each of the 50 blocks is a chain s, prop, leaf: with the city that makes 151 idle nodes
    // around the few workers.
    for (int i = 0; i < 50; ++i) {
        block.push_back(city->make_child<Node>("s" + std::to_string(i)));
        block.back()->make_child<Node>("prop")->make_child<Node>("leaf");
    }
    auto worker = [&](Node* under, const std::string& name) {
        auto* w = under->make_child<Worker>(name);
        w->log = &log;
        return w;
    };
    // a hangs below s10's prop and b directly below s30, so their order comes from the tree and
    // not from their depth.
    Worker* a = worker(block[10]->child(0), "a");
    Worker* b = worker(block[30], "b");
    auto frame = [&] {
        log.clear();
        tree.process_nodes(0.1);
        return log;
    };
    auto physics = [&] {
        log.clear();
        tree.physics_process_nodes(0.1);
        return log;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(frame(), (L{"a", "b"}));
    // A repeated frame over an unchanged tree must not lose workers that sit under idle nodes.
    EXPECT_EQ(frame(), (L{"a", "b"}));
    b->set_process(false);
    EXPECT_EQ(frame(), (L{"a"}));
    b->set_process(true);
    EXPECT_EQ(frame(), (L{"a", "b"}));
    // Moved under a later idle node, it runs in its new place.
    block[40]->add_child(a->parent()->remove_child(a));
    // s40 comes after s30, so a now runs after b.
    EXPECT_EQ(frame(), (L{"b", "a"}));
    block[40]->set_process_enabled_in_tree(false);
    EXPECT_EQ(frame(), (L{"b"}));
    block[40]->set_process_enabled_in_tree(true);
    EXPECT_EQ(frame(), (L{"b", "a"}));
    city->move_child(block[40], 0);
    EXPECT_EQ(frame(), (L{"a", "b"}));
    // c lies under s5, and s40 with a was just moved to the front, which gives a, c, b.
    Worker* c = worker(block[5]->child(0)->child(0), "c");
    EXPECT_EQ(frame(), (L{"a", "c", "b"}));
    // The physics walk keeps its own account.
    a->set_physics_process(false);
    EXPECT_EQ(physics(), (L{"f c", "f b"}));
    EXPECT_EQ(frame(), (L{"a", "c", "b"}));
    c->queue_free();
    tree.end_of_frame();
    EXPECT_EQ(frame(), (L{"a", "b"}));
    EXPECT_EQ(physics(), (L{"f b"}));
}

TEST(NodeTree, WorkAddedMidFrameUnderIdleNodesRunsOnceTheWalkGetsThere) {
    std::vector<std::string> log;
    SceneTree tree;
    Node* before = tree.root()->make_child<Node>("before");
    auto* spawner = tree.root()->make_child<Worker>("spawner");
    Node* ahead = tree.root()->make_child<Node>("ahead");
    Node* asleep = tree.root()->make_child<Node>("asleep");
    spawner->log = &log;
    // Sets the log right after make_child, before the walk can reach the new worker.
    auto add = [&](Node* under, const std::string& name) {
        auto* w = under->make_child<Worker>(name);
        w->log = &log;
    };
    add(asleep, "woken");
    asleep->set_process_enabled_in_tree(false);
    tree.process_nodes(0.1);  // the idle nodes are found idle here
    log.clear();
    spawner->then = [&] {
        add(before, "early");  // the walk has passed it: next frame
        add(ahead, "late");    // still ahead: this frame
        asleep->set_process_enabled_in_tree(true);
    };
    tree.process_nodes(0.1);
    // "woken" runs in the very frame that enables it, because asleep comes after the spawner among
    // the root's children.
    EXPECT_EQ(log, (std::vector<std::string>{"spawner", "late", "woken"}));
    log.clear();
    tree.process_nodes(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "spawner", "late", "woken"}));
}

TEST(NodeTree, PathsAndLookups) {
    SceneTree tree;
    Node* a = tree.root()->make_child<Node>("a");
    Node* b = a->make_child<Node>("b");
    Node* c = b->make_child<Node>("c");
    EXPECT_EQ(tree.root()->get_node("a/b/c"), c);
    // Two steps up from c: first b, then a.
    EXPECT_EQ(c->get_node("../.."), a);
    EXPECT_EQ(tree.root()->get_node("a/x"), nullptr);
    EXPECT_EQ(tree.root()->find_child("c"), c);
    // With false the search does not go down to c, which lies three levels below the root.
    EXPECT_EQ(tree.root()->find_child("c", false), nullptr);
}

TEST(NodeTree, GroupsKeepJoinOrderAndForgetLeavers) {
    SceneTree tree;
    Node* a = tree.root()->make_child<Node>("a");
    Node* b = tree.root()->make_child<Node>("b");
    b->add_to_group("cars");
    a->add_to_group("cars");
    a->add_to_group("cars");
    // b joined first, so it leads although a comes first in the tree, and a's second join adds no
    // duplicate.
    EXPECT_EQ(tree.get_nodes_in_group("cars"), (std::vector<Node*>{b, a}));
    b->queue_free();
    // A node queued for freeing is passed over at once, before the frame ends.
    EXPECT_EQ(tree.get_first_node_in_group("cars"), a);
    tree.end_of_frame();
    EXPECT_EQ(tree.get_nodes_in_group("cars"), (std::vector<Node*>{a}));
}

TEST(NodeTree, DeferredCallsRunAtTheEndOfTheFrameBeforeFrees) {
    SceneTree tree;
    Node* n = tree.root()->make_child<Node>("n");
    Weak<Node> w(n);
    std::vector<std::string> log;
    tree.call_deferred([&] {
        log.push_back("deferred");
        // Takes effect in the same end_of_frame, so the child count is 0 right after it.
        w->queue_free();  // a deferred call may still free things this frame
    });
    EXPECT_TRUE(log.empty());
    tree.end_of_frame();
    EXPECT_EQ(log, (std::vector<std::string>{"deferred"}));
    EXPECT_EQ(tree.root()->child_count(), 0u);
}

TEST(NodeTree, TagsHoldValuesWithFallback) {
    // Lives on the stack outside any tree: tags need no SceneTree.
    Node n("n");
    n.set_tag("locked");
    n.set_tag("base_y", 2.5);
    EXPECT_TRUE(n.has_tag("locked"));
    EXPECT_DOUBLE_EQ(n.tag("base_y"), 2.5);
    EXPECT_DOUBLE_EQ(n.tag("missing", -1.0), -1.0);
    n.clear_tag("locked");
    EXPECT_FALSE(n.has_tag("locked"));
}

TEST(NodeTree, AddingAnAncestorOrAnOwnedNodeIsRefused) {
    SceneTree tree;
    auto top = std::make_unique<Node>("top");
    Node* top_raw = top.get();
    Node* below = top->make_child<Node>("below");
    // Accepting this would close a cycle in which top and below own each other. The refusal shows
    // as nullptr.
    EXPECT_EQ(below->add_child(std::move(top)), nullptr);
    EXPECT_EQ(below->parent(), top_raw);  // nothing was freed or rewired
    EXPECT_EQ(top_raw->child_count(), 1u);
    tree.root()->add_child(std::unique_ptr<Node>(top_raw));
    EXPECT_EQ(top_raw->parent(), tree.root());
}
