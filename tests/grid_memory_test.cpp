// SPDX-License-Identifier: GPL-3.0-or-later
#include "grid_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tessvane {
namespace {

constexpr std::size_t EXPORT_GRID = std::size_t{2048} * 2048 * sizeof(double);

TEST(GridMemory, a_run_of_renders_gets_its_released_grids_back_and_memory_stays_aligned) {
    const GridReuse reuse(EXPORT_GRID, 2);
    void* first = allocate_grid_memory(EXPORT_GRID);
    void* second = allocate_grid_memory(EXPORT_GRID);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0U);
    release_grid_memory(first, EXPORT_GRID);
    release_grid_memory(second, EXPORT_GRID);
    void* again = allocate_grid_memory(EXPORT_GRID);
    void* again_too = allocate_grid_memory(EXPORT_GRID);
    EXPECT_TRUE((again == first && again_too == second) || (again == second && again_too == first));
    release_grid_memory(again, EXPORT_GRID);
    release_grid_memory(again_too, EXPORT_GRID);
}

TEST(GridMemory, blocks_of_other_sizes_are_not_handed_out_for_a_kept_grid) {
    const GridReuse reuse(EXPORT_GRID, 1);
    void* grid = allocate_grid_memory(EXPORT_GRID);
    static_cast<unsigned char*>(grid)[EXPORT_GRID - 1] = 7;
    release_grid_memory(grid, EXPORT_GRID);
    // A request for four times the bytes must not get the smaller kept block.
    void* larger = allocate_grid_memory(4 * EXPORT_GRID);
    EXPECT_NE(larger, grid);
    static_cast<unsigned char*>(larger)[4 * EXPORT_GRID - 1] = 7;
    release_grid_memory(larger, 4 * EXPORT_GRID);
}

}  // namespace
}  // namespace tessvane
