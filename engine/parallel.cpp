// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tessvane {

// Cuts an index range into contiguous slices, runs one on the calling thread and the others on
// threads started for that call, and joins them before any error is passed on.
std::size_t worker_count() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }

void parallel_slices(std::size_t count, std::size_t minimum_per_worker,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
    parallel_slices(count, minimum_per_worker, worker_count(), work);
}

void parallel_slices(std::size_t count, std::size_t minimum_per_worker, std::size_t most_workers,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
    // Rounding down keeps slices from falling below the minimum: 10 items with a minimum of 4 give
    // at most 2 workers. A count of 0 still calls work(0, 0, 0).
    const std::size_t workers =
        std::clamp<std::size_t>(count / std::max<std::size_t>(1, minimum_per_worker), 1,
                                std::max<std::size_t>(1, most_workers));
    if (workers == 1) {
        work(0, count, 0);
        return;
    }
    std::vector<std::exception_ptr> errors(workers);
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers - 1);
        const auto run = [&](std::size_t worker) {
            try {
                // Neighbours compute their shared bound alike, so nothing is skipped or repeated:
                // 10 items on 3 workers split at 3 and 6.
                work(count * worker / workers, count * (worker + 1) / workers, worker);
            } catch (...) {
                // An exception escaping a thread's function would end the program. Each worker
                // writes only its own slot, so no lock is needed.
                errors[worker] = std::current_exception();
            }
        };
        for (std::size_t worker = 1; worker < workers; ++worker) {
            threads.emplace_back(run, worker);
        }
        run(0);
    }
    // The jthreads joined as their block closed, so the slots are final; the lowest-numbered
    // failing worker's exception wins.
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

}  // namespace tessvane
