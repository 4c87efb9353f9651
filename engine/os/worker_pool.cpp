/*
 * Runs jobs on a fixed set of threads and hands their callbacks to whoever calls drain. submit
 * queues a Task, a worker in run executes it without the lock and moves its callback to finished_,
 * and drain empties that list. mutex_ guards the queue, the finished list and the counters; wake_
 * signals work or shutdown, idle_ signals that no job is left.
 */
#include "os/worker_pool.h"

#include <algorithm>
#include <exception>

#include "os/log.h"

namespace eng {

WorkerPool::WorkerPool(int threads) {
    // hardware_concurrency may answer 0 when it does not know; the clamp makes that 1, and 16
    // cores become 4.
    if (threads <= 0) threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::submit(std::function<void()> job, std::function<void()> done) {
    bool inline_run = false;
    {
        std::lock_guard lock(mutex_);
        ++pending_;
        // Tested under the lock that guards the push, so a job is either queued in time for a
        // worker to finish it or run inline.
        if (stopping_) {
            inline_run = true;
        } else {
            queue_.push_back({std::move(job), std::move(done)});
        }
    }
    if (inline_run) {
        // After shutdown there is no worker: do it here so nothing is lost.
        bool ok = true;
        try {
            if (job) job();
        } catch (...) {
            ok = false;
        }
        std::lock_guard lock(mutex_);
        finished_.push_back(ok ? std::move(done) : std::function<void()>{});
        return;
    }
    wake_.notify_one();
}

void WorkerPool::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
            // Raised under the same lock as the pop; otherwise wait_idle could see an empty queue
            // while this job is still in hand.
            ++running_;
        }
        bool ok = true;
        try {
            if (task.job) task.job();
        } catch (const std::exception& e) {
            ok = false;
            print_error(std::string("[tareas] una tarea falló: ") + e.what());
        } catch (...) {
            ok = false;
            print_error("[tareas] una tarea falló");
        }
        {
            std::lock_guard lock(mutex_);
            // A failed job still counts as pending until drained, with nothing to deliver.
            finished_.push_back(ok ? std::move(task.done) : std::function<void()>{});
            --running_;
            if (queue_.empty() && running_ == 0) idle_.notify_all();
        }
    }
}

int WorkerPool::drain() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that callbacks run without the lock and may call submit. Jobs finishing
        // meanwhile wait for the next drain.
        ready.swap(finished_);
    }
    int ran = 0;
    for (auto& cb : ready) {
        {
            std::lock_guard lock(mutex_);
            --pending_;
        }
        if (cb) {
            cb();
            ++ran;
        }
    }
    return ran;
}

int WorkerPool::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void WorkerPool::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless, as when the destructor follows an explicit shutdown.
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

WorkerPool& workers() {
    static WorkerPool pool;
    return pool;
}

}  // namespace eng
