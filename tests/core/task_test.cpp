/*
 * Runs coroutines on a scene tree and checks when each wait lets them go on. A Task handed to
 * tree.start is resumed by the MainLoop's steps, and each coroutine notes its progress in a log or
 * counter that has to outlive it. The tests cover the order of waits, nested tasks, game time
 * against real time, and the end of a coroutine whose node is freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/task.h"

using namespace eng;

namespace {

using Log = std::vector<std::string>;

Task waits_in_turn(SceneTree* tree, Log* log) {
    log->push_back("start f" + std::to_string(tree->frame()));
    co_await tree->next_frame();
    log->push_back("frame f" + std::to_string(tree->frame()));
    co_await tree->next_physics_step();
    log->push_back("physics p" + std::to_string(tree->physics_frames()));
    co_await tree->end_of_drawing();
    log->push_back("drawn f" + std::to_string(tree->frame()));
    co_await tree->wait(0.5);
    // Adding 0.5 before the cast rounds to the nearest sixtieth, since summed steps of 1/60 are
    // not exact.
    log->push_back("game 0.5 at " + std::to_string(static_cast<int>(tree->game_time() * 60 + 0.5)));
    co_await tree->wait_real(0.25);
    log->push_back("real 0.25 at " + std::to_string(static_cast<int>(tree->real_time() * 60 + 0.5)));
}

// Takes what by value, so the coroutine keeps its own copy. A reference would dangle after the
// first wait, when the caller's temporary string is gone.
Task note_after(SceneTree* tree, Log* log, double seconds, std::string what) {
    co_await tree->wait(seconds);
    log->push_back(what);
}

Task child(SceneTree* tree, Log* log) {
    log->push_back("child in");
    co_await tree->next_frame();
    log->push_back("child out");
}

Task parent(SceneTree* tree, Log* log) {
    log->push_back("parent in");
    co_await child(tree, log);
    co_await child(tree, log);
    log->push_back("parent out");
}

// Has no end of its own: it stops only when the node it is bound to goes away.
Task bound_loop(SceneTree* tree, int* ticks) {
    for (;;) {
        co_await tree->next_frame();
        ++*ticks;
    }
}

}  // namespace

TEST(Coroutines, WaitsResumeInOrder) {
    SceneTree tree;
    MainLoop loop(tree);
    Log log;
    tree.start(waits_in_turn(&tree, &log));
    EXPECT_EQ(log, (Log{"start f0"}));  // runs at once up to its first wait
    // The waits chain: 30 sixtieths of game time end at 32, and the 15 of real time that follow
    // end at 47, well within 60 steps.
    for (int i = 0; i < 60; ++i) loop.step(1.0 / 60.0);
    // Timed waits count from the frame after the one that parked them (times in sixtieths).
    EXPECT_EQ(log, (Log{"start f0", "frame f0", "physics p2", "drawn f1", "game 0.5 at 32", "real 0.25 at 47"}));
    EXPECT_EQ(tree.scheduler().running(), 0u);
}

TEST(Coroutines, TimedWaitsResumeByTheirEndTime) {
    SceneTree tree;
    MainLoop loop(tree);
    Log log;
    tree.start(note_after(&tree, &log, 0.3, "c"));
    tree.start(note_after(&tree, &log, 0.1, "a"));
    tree.start(note_after(&tree, &log, 0.2, "b"));
    // One long step passes all three end times together, so the order can only come from those
    // times and not from the order of starting.
    loop.step(1.0);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
}

TEST(Coroutines, AwaitingATaskRunsItToItsEnd) {
    SceneTree tree;
    MainLoop loop(tree);
    Log log;
    tree.start(parent(&tree, &log));
    // The first step ends one child and enters the next, the second ends that child and the
    // parent, and the third is spare.
    for (int i = 0; i < 3; ++i) loop.step(1.0 / 60.0);
    EXPECT_EQ(log, (Log{"parent in", "child in", "child out", "child in", "child out", "parent out"}));
}

TEST(Coroutines, BoundCoroutineNeverResumesAfterItsNodeIsFreed) {
    SceneTree tree;
    MainLoop loop(tree);
    Node* n = tree.root()->make_child<Node>("n");
    int ticks = 0;
    tree.start(bound_loop(&tree, &ticks), n);
    loop.step(1.0 / 60.0);
    loop.step(1.0 / 60.0);
    EXPECT_EQ(ticks, 2);
    n->queue_free();
    loop.step(1.0 / 60.0);
    loop.step(1.0 / 60.0);
    // Not even the frame at whose end the node is freed adds a tick.
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(tree.scheduler().running(), 0u);
}

TEST(Coroutines, GameWaitStandsStillWhileTimeIsStoppedButRealWaitEnds) {
    SceneTree tree;
    MainLoop loop(tree);
    Log log;
    tree.time_scale().set(TimeSource::Pause, 0.0);
    tree.start(note_after(&tree, &log, 0.1, "game"));
    // Passes its pointers as parameters, which the coroutine copies. Captures would live in the
    // lambda object, which is gone after this statement.
    tree.start([](SceneTree* t, Log* l) -> Task {
        co_await t->wait_real(0.1);
        l->push_back("real");
    }(&tree, &log));
    // Half a second of real time, but none of game time, as the scale is 0.
    for (int i = 0; i < 30; ++i) loop.step(1.0 / 60.0);
    EXPECT_EQ(log, (Log{"real"}));
    tree.time_scale().restore(TimeSource::Pause);
    for (int i = 0; i < 30; ++i) loop.step(1.0 / 60.0);
    EXPECT_EQ(log, (Log{"real", "game"}));
}

TEST(Coroutines, UnstartedTaskIsFreedWithoutRunning) {
    SceneTree tree;
    Log log;
    { Task t = note_after(&tree, &log, 0.0, "never"); }
    EXPECT_TRUE(log.empty());
}
