// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <utility>

#ifdef __linux__
#include <sched.h>
#endif

namespace tessvane {

std::size_t available_processors() {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        return std::max(1, CPU_COUNT(&allowed));
    }
#endif
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

struct WorkerPool::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;

    void push(std::function<void()> task) {
        {
            const std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    /// A worker thread's life: run tasks as they come until the pool stops.
    void serve() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                if (tasks.empty()) {
                    return;
                }
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
};

WorkerPool::WorkerPool(std::size_t workers)
    : workers_(workers), queue_(std::make_shared<Queue>()) {
    if (workers == 0) {
        throw std::invalid_argument("a worker pool needs at least one worker");
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->wake.notify_all();
    // The jthreads join here; tasks still queued are left undone, their handles having waited.
}

std::size_t WorkerPool::threads_started() const {
    const std::lock_guard lock(threads_mutex_);
    return threads_.size();
}

void WorkerPool::start_threads() {
    const std::lock_guard lock(threads_mutex_);
    if (!threads_.empty() || workers_ == 1) {
        return;
    }
    threads_.reserve(workers_ - 1);
    for (std::size_t i = 1; i < workers_; ++i) {
        threads_.emplace_back([queue = queue_] { queue->serve(); });
    }
}

namespace {

/// One call of WorkerPool::slices: the slices are claimed in turn by whichever worker comes.
struct SlicedJob {
    const WorkerPool::SliceWork* work;
    std::size_t count;
    std::size_t slices;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    std::vector<std::exception_ptr> errors;

    SlicedJob(const WorkerPool::SliceWork& w, std::size_t c, std::size_t s)
        : work(&w), count(c), slices(s), errors(s) {}

    /// Runs slices until none is left unclaimed. Once all are claimed `work` is never touched
    /// again, so a helper that comes late finds nothing to do and may outlive the caller's work.
    void run_some() {
        for (std::size_t slice = next++; slice < slices; slice = next++) {
            try {
                (*work)(count * slice / slices, count * (slice + 1) / slices, slice);
            } catch (...) {
                errors[slice] = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (++done == slices) {
                finished.notify_all();
            }
        }
    }
};

}  // namespace

void WorkerPool::slices(std::size_t count, std::size_t minimum_per_slice, std::size_t most_slices,
                        const SliceWork& work) {
    const std::size_t slices =
        std::clamp<std::size_t>(count / std::max<std::size_t>(1, minimum_per_slice), 1,
                                std::max<std::size_t>(1, most_slices));
    if (slices == 1 || workers_ == 1) {
        // One worker takes the slices one after the other, numbered as they would be on many.
        for (std::size_t slice = 0; slice < slices; ++slice) {
            work(count * slice / slices, count * (slice + 1) / slices, slice);
        }
        return;
    }
    start_threads();
    const auto job = std::make_shared<SlicedJob>(work, count, slices);
    for (std::size_t i = 1; i < std::min(slices, workers_); ++i) {
        queue_->push([job] { job->run_some(); });
    }
    job->run_some();
    {
        std::unique_lock lock(job->mutex);
        job->finished.wait(lock, [&] { return job->done == job->slices; });
    }
    for (const auto& error : job->errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

struct WorkerPool::Background::State {
    std::function<void()> task;
    std::mutex mutex;
    std::condition_variable finished;
    bool taken = false;
    bool done = false;
    std::exception_ptr error;

    /// Whether the caller is the one to run the task.
    bool take() {
        const std::lock_guard lock(mutex);
        return !std::exchange(taken, true);
    }

    void run() {
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        task = nullptr;
        const std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    }
};

WorkerPool::Background WorkerPool::start(std::function<void()> task) {
    auto state = std::make_shared<Background::State>();
    state->task = std::move(task);
    if (workers_ > 1) {
        start_threads();
        queue_->push([state] {
            if (state->take()) {
                state->run();
            }
        });
    }
    return Background(std::move(state));
}

WorkerPool::Background& WorkerPool::Background::operator=(Background&& other) noexcept {
    if (this != &other) {
        try {
            wait();
        } catch (...) {
            // A task's failure that nobody waited for is dropped with its handle.
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

WorkerPool::Background::~Background() {
    try {
        wait();
    } catch (...) {
        // As above: destroying the handle only waits.
    }
}

void WorkerPool::Background::wait() {
    if (!state_) {
        return;
    }
    const std::shared_ptr<State> state = std::move(state_);
    if (state->take()) {
        state->run();
    } else {
        std::unique_lock lock(state->mutex);
        state->finished.wait(lock, [&] { return state->done; });
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
}

bool WorkerPool::Background::run_if_untaken() {
    if (state_ && state_->take()) {
        state_->run();
        return true;
    }
    return false;
}

}  // namespace tessvane
