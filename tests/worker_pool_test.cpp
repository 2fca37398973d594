// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker_pool.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fixtures.hpp"
#include "render_context.hpp"
#include "renderer.hpp"

namespace tessvane {
namespace {

// Exercises the worker pool on its own and then through rendering. The pool tests check how a
// range is split, how errors from slices and background tasks reach the caller, and when threads
// are started. The rendering tests check that the worker count follows the processor affinity and
// that renders running side by side do not change each other's pixels. Callbacks write into locals
// captured by reference, so those locals are guarded by a lock, made atomic, or read only after a
// wait or join.
TEST(WorkerPool, slices_cover_the_range_once_with_numbers_below_the_count_given) {
    const struct {
        std::size_t count;
        std::size_t minimum;
        std::size_t slices;
        std::size_t expected_slices;
    } cases[] = {
        {10, 1, 3, 3}, {10, 1, 0, 1}, {10, 6, 4, 1}, {100, 10, 64, 10}, {0, 1, 4, 1},
    };
    for (const std::size_t workers : {1, 3}) {
        WorkerPool pool(workers);
        for (const auto& c : cases) {
            std::mutex lock;
            std::vector<int> covered(c.count, 0);
            // One entry more than the slices asked for, so that the case asking for 0 slices still
            // has an entry for slice 0, which does run.
            std::vector<int> runs_of_slice(c.slices + 1, 0);
            bool beyond = false;
            pool.slices(c.count, c.minimum, c.slices,
                        [&](std::size_t begin, std::size_t end, std::size_t slice) {
                            const std::lock_guard guard(lock);
                            // An out-of-range number is only recorded here, because using it as an
                            // index would write past the end of the vector.
                            if (slice >= std::max<std::size_t>(c.slices, 1)) {
                                beyond = true;
                                return;
                            }
                            ++runs_of_slice[slice];
                            for (std::size_t i = begin; i < end; ++i) {
                                ++covered[i];
                            }
                        });
            const std::string where =
                std::to_string(c.count) + " in " + std::to_string(c.slices) + " on " +
                std::to_string(workers);
            EXPECT_FALSE(beyond) << where;
            EXPECT_EQ(covered, std::vector<int>(c.count, 1)) << where;
            std::size_t used = 0;
            for (const int runs : runs_of_slice) {
                EXPECT_LE(runs, 1) << where;
                used += static_cast<std::size_t>(runs);
            }
            // The minimum size limits the split: 100 items of at least 10 give 10 slices rather
            // than 64, and 10 items of at least 6 give one. An empty range still makes one call,
            // with nothing to cover.
            EXPECT_EQ(used, c.expected_slices) << where;
        }
    }
}

TEST(WorkerPool, rethrows_a_slice_error_after_all_slices_finished) {
    WorkerPool pool(2);
    std::vector<std::atomic<int>> done(4);
    EXPECT_THROW(pool.slices(4, 1, 4,
                             [&](std::size_t begin, std::size_t, std::size_t) {
                                 // Four items in four slices leave one item each, so begin doubles
                                 // as the slice's index. The flag is set before the throw, so the
                                 // failing slice counts as done too.
                                 done[begin] = 1;
                                 if (begin == 1) {
                                     throw std::runtime_error("slice 1");
                                 }
                             }),
                 std::runtime_error);
    for (const auto& d : done) {
        EXPECT_EQ(d.load(), 1);
    }
}

TEST(WorkerPool, starts_its_threads_once_and_shares_work_while_one_is_busy) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.threads_started(), 0U);
    // A background task holds one worker until the passes are done; the passes still finish,
    // and the task's error reaches whoever waits for it.
    std::atomic<bool> release{false};
    WorkerPool::Background busy = pool.start([&] {
        while (!release) {
            std::this_thread::yield();
        }
        throw std::runtime_error("background");
    });
    for (int pass = 0; pass < 20; ++pass) {
        std::atomic<std::size_t> sum{0};
        // Slices may add at the same time, hence the atomic sum. Each pass must total 0 + 1 + ...
        // + 999 = 499500, even with one worker held by the background task.
        pool.slices(1000, 1, [&](std::size_t begin, std::size_t end, std::size_t) {
            for (std::size_t i = begin; i < end; ++i) {
                sum += i;
            }
        });
        EXPECT_EQ(sum.load(), 999U * 1000U / 2U);
    }
    // Two threads for three workers: the calling thread is the third, and twenty passes start no
    // more.
    EXPECT_EQ(pool.threads_started(), 2U);
    // Must come before the wait, since the task spins until it sees this flag.
    release = true;
    EXPECT_THROW(busy.wait(), std::runtime_error);

    // With a single worker nothing runs until waited for, and no thread is ever started.
    WorkerPool alone(1);
    int ran = 0;
    WorkerPool::Background later = alone.start([&] { ++ran; });
    // A pass on the same pool must not pick up the waiting background task.
    alone.slices(100, 1, [](std::size_t, std::size_t, std::size_t) {});
    EXPECT_EQ(ran, 0);
    later.wait();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(alone.threads_started(), 0U);

    // A task no worker has taken runs on a thread that offers to; its error waits for wait().
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ran_on;
    WorkerPool::Background offered = alone.start([&] {
        ran_on = std::this_thread::get_id();
        throw std::runtime_error("offered");
    });
    // Runs the task right here, so ran_on can be read without synchronisation. The exception is
    // kept and does not escape from this call.
    offered.run_if_untaken();
    EXPECT_EQ(ran_on, caller);
    EXPECT_THROW(offered.wait(), std::runtime_error);
}

TEST(WorkerPool, has_as_many_workers_as_processors_the_process_may_run_on) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(RenderContext().workers().size(), static_cast<std::size_t>(CPU_COUNT(&before)));

    // Pinned to one processor (as under `taskset -c 0`), a render starts no thread at all.
    // The affinity is the calling thread's, which a new thread inherits; the test runs on one.
    std::size_t workers = 0;
    std::size_t threads = 0;
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            // Takes the lowest processor the process is allowed, as processor 0 may not be among
            // them.
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        // Returning early leaves workers at 0, so the check after the join fails instead of
        // passing unpinned.
        if (sched_setaffinity(0, sizeof(one), &one) != 0) {
            return;
        }
        // Created only after pinning, so that the worker count reflects the single processor.
        RenderContext context;
        GeneralGenerator generator(1);
        render(context, 256, read_renderable(PatternSettings{}), generator);
        workers = context.workers().size();
        threads = context.workers().threads_started();
    });
    pinned.join();
    EXPECT_EQ(workers, 1U);
    EXPECT_EQ(threads, 0U);
}

TEST(RenderContext, two_contexts_render_at_once_as_each_renders_alone) {
    PatternSettings settings;
    settings.seed = "42";
    settings.layers = "4";
    const RenderableSettings values = read_renderable(settings);
    // Every call builds its own context and generator; concurrent calls share only the constant
    // settings.
    const auto alone = [&](std::size_t size) {
        RenderContext context;
        GeneralGenerator generator(0);
        return render(context, size, values, generator).image.rgb;
    };
    const auto expected_small = alone(384);
    const auto expected_large = alone(512);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::uint8_t, AlignedAllocator<std::uint8_t>> small;
        std::vector<std::uint8_t, AlignedAllocator<std::uint8_t>> large;
        // Each thread writes its own vector, and small is read only after the join.
        std::thread other([&] { small = alone(384); });
        large = alone(512);
        other.join();
        EXPECT_TRUE(small == expected_small) << "round " << round;
        EXPECT_TRUE(large == expected_large) << "round " << round;
    }
}

}  // namespace
}  // namespace tessvane
