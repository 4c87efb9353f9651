/*
 * Checks the contract of WorkerPool: jobs run on worker threads, and their results wait until the
 * owner calls drain, which runs the callbacks on the calling thread. A job counts as pending until
 * its callback has been delivered or the job has failed. The later tests cover resubmitting from a
 * callback, destruction with a full queue, and use after shutdown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "os/scratch_dir.h"
#include "os/worker_pool.h"

TEST(WorkerPool, ResultsArriveOnTheMainThreadOnlyInsideDrain) {
    eng::WorkerPool pool(2);
    const auto main_id = std::this_thread::get_id();
    std::vector<int> got;
    // Jobs on two workers raise this counter at once, so it must be atomic. The result vector
    // needs no lock, because callbacks touch it only inside drain.
    std::atomic<int> off_main{0};
    for (int i = 0; i < 10; ++i) {
        pool.submit(
            [i, main_id, &off_main] {
                if (std::this_thread::get_id() != main_id) ++off_main;
                return i * i;
            },
            [&got, main_id](int v) {
                EXPECT_EQ(std::this_thread::get_id(), main_id);
                got.push_back(v);
            });
    }
    EXPECT_EQ(pool.pending(), 10);
    pool.wait_idle();
    EXPECT_TRUE(got.empty());  // nothing is delivered before drain
    EXPECT_EQ(pool.pending(), 10);
    EXPECT_EQ(pool.drain(), 10);
    EXPECT_EQ(pool.pending(), 0);
    EXPECT_EQ(off_main.load(), 10);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49, 64, 81}));
}

TEST(WorkerPool, AThrowingJobDeliversNothingAndIsNoLongerPending) {
    eng::WorkerPool pool(1);
    vqtest::LogCapture log;
    bool delivered = false;
    // The explicit int return type is needed, since a lambda that only throws would be deduced as
    // void and would not fit the int callback.
    pool.submit([]() -> int { throw std::runtime_error("boom"); }, [&](int) { delivered = true; });
    pool.wait_idle();
    EXPECT_EQ(pool.drain(), 0);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(pool.pending(), 0);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(WorkerPool, ACallbackMaySubmitTheNextJob) {
    eng::WorkerPool pool(2);
    std::string trail;
    pool.submit([] { return std::string("a"); },
                [&](std::string s) {
                    trail += s;
                    pool.submit([] { return std::string("b"); }, [&](std::string t) { trail += t; });
                });
    // The second job is queued during a drain, so one pass is not enough. The limit of 1000 turns
    // a stuck pool into a failure instead of an endless loop.
    for (int frame = 0; frame < 1000 && pool.pending() > 0; ++frame) {
        pool.wait_idle();
        pool.drain();
    }
    EXPECT_EQ(trail, "ab");
    EXPECT_EQ(pool.pending(), 0);
}

TEST(WorkerPool, ShutdownFinishesEveryQueuedJob) {
    std::atomic<int> ran{0};
    {
        eng::WorkerPool pool(2);
        for (int i = 0; i < 50; ++i) pool.submit([&ran] { ++ran; });
    }
    // The pool's destructor ran at the end of the block above, so all 50 jobs must be done by now.
    EXPECT_EQ(ran.load(), 50);
}

TEST(WorkerPool, JobsAfterShutdownStillRunAndDeliver) {
    eng::WorkerPool pool(1);
    pool.shutdown();
    int got = 0;
    pool.submit([] { return 5; }, [&](int v) { got = v; });
    // After shutdown the job still runs, and its result still waits for drain.
    EXPECT_EQ(pool.drain(), 1);
    EXPECT_EQ(got, 5);
}
