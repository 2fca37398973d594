// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessvane {

/// The number of processors this process may run on (its CPU affinity), at least 1.
std::size_t available_processors();

/// Threads started once and kept for the parallel passes of any number of renders.
///
/// A pool of n workers counts the thread that hands it work as one of them: it starts at most
/// n - 1 threads, and those only when work first comes that more than one worker can share. A
/// pool of one worker never starts a thread. The threads stop when the pool goes.
///
/// Work handed to the pool is shared out as slices that any worker, the caller included, takes
/// as it comes free: a worker busy elsewhere (with a background task or another caller's pass)
/// delays nothing, the others take its slices. So work may be handed to the pool from several
/// threads at once, and from within work it runs.
class WorkerPool {
public:
    using SliceWork = std::function<void(std::size_t begin, std::size_t end, std::size_t slice)>;

    /// Throws std::invalid_argument for 0 workers.
    explicit WorkerPool(std::size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The workers, the calling thread included.
    std::size_t size() const { return workers_; }

    /// The threads started so far: 0 until work is first shared, size() - 1 after.
    std::size_t threads_started() const;

    /// Calls work(begin, end, slice) on contiguous slices of [0, count), at most `most_slices`
    /// (0 counts as 1) and no more than count / minimum_per_slice, numbered 0, 1, ... so that a
    /// caller can keep a result per slice; returns when all are done. A single slice runs on
    /// the calling thread alone. An exception from any slice is rethrown after all have finished.
    void slices(std::size_t count, std::size_t minimum_per_slice, std::size_t most_slices,
                const SliceWork& work);

    /// The same with at most size() slices.
    void slices(std::size_t count, std::size_t minimum_per_slice, const SliceWork& work) {
        slices(count, minimum_per_slice, size(), work);
    }

    class Background;
    /// Runs `task` on a worker while the caller goes on; see Background. In a pool of one worker
    /// the task waits until Background::wait() runs it.
    Background start(std::function<void()> task);

private:
    struct Queue;
    void start_threads();

    std::size_t workers_;
    std::shared_ptr<Queue> queue_;
    mutable std::mutex threads_mutex_;
    std::vector<std::jthread> threads_;
};

/// A task started by WorkerPool::start. wait() returns once the task has run, running it on the
/// calling thread if no worker has taken it yet, and rethrows what it threw. Destroying the
/// handle waits as well, so that what the task refers to may go afterwards.
class WorkerPool::Background {
public:
    Background() = default;
    Background(Background&&) noexcept = default;
    Background& operator=(Background&& other) noexcept;
    ~Background();

    /// Whether there is a task to wait for.
    bool valid() const { return state_ != nullptr; }
    void wait();

    /// Runs the task on the calling thread if no worker has taken it yet, else returns at once;
    /// wait() then returns at once, or rethrows what the task threw. For a thread that would
    /// otherwise sit waiting for an earlier task. Returns whether the task ran here.
    bool run_if_untaken();

private:
    friend class WorkerPool;
    struct State;
    explicit Background(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace tessvane
