// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

namespace tessvane {

/// Calls work(begin, end, worker) on contiguous slices of [0, count), one slice per hardware
/// thread (worker numbers 0, 1, ...), and returns when all are done. Runs on the calling thread
/// alone when `count` is below `minimum_per_worker` times two. An exception from any slice is
/// rethrown after all have finished.
void parallel_slices(std::size_t count, std::size_t minimum_per_worker,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work);

/// The same on at most `workers` workers (0 counts as 1): worker numbers stay below `workers`.
/// A caller that keeps a result per worker sizes it with the same count it passes here, read
/// once from worker_count(), which a second read could see changed.
void parallel_slices(std::size_t count, std::size_t minimum_per_worker, std::size_t workers,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work);

/// The number of workers parallel_slices uses at most.
std::size_t worker_count();

}  // namespace tessvane
