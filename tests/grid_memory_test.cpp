// SPDX-License-Identifier: GPL-3.0-or-later
#include "grid_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

namespace tessvane {
namespace {

// 2048 * 2048 doubles of 8 bytes each, 33554432 bytes or 32 MiB a grid.
constexpr std::size_t EXPORT_GRID = std::size_t{2048} * 2048 * sizeof(double);

TEST(GridMemory, a_run_of_renders_gets_its_released_grids_back_and_memory_stays_aligned) {
    const GridMemory memory;
    // Declared after `memory`, so it is destroyed first; both blocks released below can be kept
    // while it lives.
    const GridReuse reuse(memory, EXPORT_GRID, 2);
    void* first = memory.allocate(EXPORT_GRID);
    void* second = memory.allocate(EXPORT_GRID);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0U);
    memory.release(first, EXPORT_GRID);
    memory.release(second, EXPORT_GRID);
    // Another owner's memory never gets them.
    const GridMemory other;
    void* elsewhere = other.allocate(EXPORT_GRID);
    EXPECT_NE(elsewhere, first);
    EXPECT_NE(elsewhere, second);
    other.release(elsewhere, EXPORT_GRID);
    void* again = memory.allocate(EXPORT_GRID);
    void* again_too = memory.allocate(EXPORT_GRID);
    // Either order counts, since only the pair of blocks matters and not which one comes back
    // first.
    EXPECT_TRUE((again == first && again_too == second) || (again == second && again_too == first));
    memory.release(again, EXPORT_GRID);
    memory.release(again_too, EXPORT_GRID);
}

TEST(GridMemory, blocks_of_other_sizes_are_not_handed_out_for_a_kept_grid) {
    const GridMemory memory;
    const GridReuse reuse(memory, EXPORT_GRID, 1);
    void* grid = memory.allocate(EXPORT_GRID);
    // Touches the last byte asked for, so that a block shorter than its request would be overrun
    // here.
    static_cast<unsigned char*>(grid)[EXPORT_GRID - 1] = 7;
    memory.release(grid, EXPORT_GRID);
    // A request for four times the bytes must not get the smaller kept block.
    void* larger = memory.allocate(4 * EXPORT_GRID);
    EXPECT_NE(larger, grid);
    static_cast<unsigned char*>(larger)[4 * EXPORT_GRID - 1] = 7;
    memory.release(larger, 4 * EXPORT_GRID);
}

TEST(GridMemory, grids_outlive_the_memory_they_came_from) {
    AlignedReals grid;
    {
        const GridMemory memory;
        // `memory` ends at the brace below while the grid still holds its block, so what a release
        // needs has to outlive the GridMemory object.
        grid = AlignedReals(EXPORT_GRID / sizeof(double), 1.0, AlignedAllocator<double>(memory));
    }
    // The grid goes back to its owner's blocks, which are then freed; under AddressSanitizer a
    // freed owner would show here.
    grid.back() = 2.0;
    // Gives the block back now, well after `memory` is gone.
    grid = AlignedReals();
}

TEST(GridMemory, sizes_that_cannot_be_rounded_up_are_refused_rather_than_wrapped_to_small_blocks) {
    constexpr std::size_t LARGEST = std::numeric_limits<std::size_t>::max();
    const GridMemory memory;
    // Rounding LARGEST up to a multiple of 64 by adding 63 wraps to 62, and so to 0 bytes. A
    // coarser rounding wraps the others: the next multiple of 2 MiB above LARGEST - 2^20 is 2^64,
    // which is 0 again.
    for (const std::size_t bytes : {LARGEST, LARGEST - 64, LARGEST - (std::size_t{1} << 20)}) {
        EXPECT_THROW(allocate_grid_memory(bytes), std::bad_alloc) << bytes;
        EXPECT_THROW(memory.allocate(bytes), std::bad_alloc) << bytes;
        // The constructor itself has to throw, before any grid is asked for.
        EXPECT_THROW(GridReuse(memory, bytes, 1), std::bad_alloc) << bytes;
    }
}

}  // namespace
}  // namespace tessvane
