#pragma once
// Worker threads for slow jobs. A job runs on a worker; its result callback
// runs on the main thread inside drain(), which the main loop calls once per
// frame. Game state is touched only by the callbacks.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace eng {

class WorkerPool {
public:
    // threads 0: one per core, at least 1 and at most 4.
    explicit WorkerPool(int threads = 0);
    // Waits for every queued and running job; undelivered callbacks are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A job with no result; `done` (optional) runs on the main thread.
    void submit(std::function<void()> job, std::function<void()> done = {});

    // A job with a result handed to `done` on the main thread. A job that
    // throws delivers nothing (one console line).
    template <class Job, class Done>
        requires(!std::is_void_v<std::invoke_result_t<Job&>>)
    void submit(Job job, Done done) {
        using R = std::decay_t<std::invoke_result_t<Job&>>;
        auto slot = std::make_shared<std::optional<R>>();
        submit([job = std::move(job), slot]() mutable { slot->emplace(job()); },
               [done = std::move(done), slot]() mutable {
                   if (slot->has_value()) done(std::move(**slot));
               });
    }

    // Runs the callbacks of finished jobs, in the order they finished;
    // answers how many ran. Main thread only.
    int drain();
    // Jobs submitted whose callback has not run yet (queued, running or finished).
    int pending() const;
    // Blocks until no job is queued or running (callbacks still wait for drain()).
    void wait_idle();
    // Stops taking jobs, finishes the queued ones and joins the threads.
    void shutdown();
    int thread_count() const { return static_cast<int>(threads_.size()); }

private:
    struct Task {
        std::function<void()> job;
        std::function<void()> done;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> queue_;
    std::vector<std::function<void()>> finished_;
    std::vector<std::thread> threads_;
    int running_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
};

// The game's shared pool.
WorkerPool& workers();

}  // namespace eng
