// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace tessvane {
namespace {

TEST(ParallelSlices, cover_the_range_once_with_worker_numbers_below_the_count_given) {
    const struct {
        std::size_t count;
        std::size_t minimum;
        std::size_t workers;
        // Agrees with count / minimum, capped by the workers and never below 1: 10 / 6 gives 1,
        // and 100 / 10 gives 10 of the 64. An empty range still gets one call.
        std::size_t expected_workers;
    } cases[] = {
        {10, 1, 3, 3}, {10, 1, 0, 1}, {10, 6, 4, 1}, {100, 10, 64, 10}, {0, 1, 4, 1},
    };
    for (const auto& c : cases) {
        // Slices may run at the same time, and they share the counters and the flag.
        std::mutex lock;
        std::vector<int> covered(c.count, 0);
        // One entry more than the workers, so that worker 0 has a place even when 0 workers are
        // asked for.
        std::vector<int> slices_of_worker(c.workers + 1, 0);
        bool beyond = false;
        parallel_slices(c.count, c.minimum, c.workers,
                        [&](std::size_t begin, std::size_t end, std::size_t worker) {
                            const std::lock_guard guard(lock);
                            // Checked before the number is used as an index; a number out of range
                            // is recorded rather than written past the vector.
                            if (worker >= std::max<std::size_t>(c.workers, 1)) {
                                beyond = true;
                                return;
                            }
                            ++slices_of_worker[worker];
                            for (std::size_t i = begin; i < end; ++i) {
                                ++covered[i];
                            }
                        });
        EXPECT_FALSE(beyond) << c.count << " on " << c.workers;
        EXPECT_EQ(covered, std::vector<int>(c.count, 1)) << c.count << " on " << c.workers;
        std::size_t used = 0;
        for (const int slices : slices_of_worker) {
            // No worker number is handed out twice, so a caller can keep separate scratch data per
            // number.
            EXPECT_LE(slices, 1);
            used += static_cast<std::size_t>(slices);
        }
        EXPECT_EQ(used, c.expected_workers) << c.count << " on " << c.workers;
    }
}

TEST(ParallelSlices, rethrow_a_slice_error_after_all_slices_finished) {
    // Four items on four workers make slices of one item, so `begin` identifies the slice. Each
    // writes its own int, which needs no lock; the packed bits of a vector<bool> would.
    std::vector<int> done(4, 0);
    EXPECT_THROW(parallel_slices(4, 1, 4,
                                 [&](std::size_t begin, std::size_t, std::size_t) {
                                     // Set before the throw, so the failing slice counts as run
                                     // too.
                                     done[begin] = 1;
                                     if (begin == 1) {
                                         throw std::runtime_error("slice 1");
                                     }
                                 }),
                 std::runtime_error);
    EXPECT_EQ(done, std::vector<int>(4, 1));
}

}  // namespace
}  // namespace tessvane
