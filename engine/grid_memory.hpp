// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace tessvane {

/// Memory for `bytes` bytes on a 64-byte boundary; give it back with release_grid_memory.
///
/// First touches of fresh memory cost more than the arithmetic done on a grid, so large blocks
/// are backed by huge pages where the system offers them (one fault per 2 MiB instead of per
/// 4 KiB), and a few released large blocks are kept for the next render of the same size.
/// Throws std::bad_alloc.
void* allocate_grid_memory(std::size_t bytes);

/// Returns memory from allocate_grid_memory(bytes).
void release_grid_memory(void* memory, std::size_t bytes) noexcept;

/// Maps in the pages of the `bytes` bytes at `memory`, leaving what they hold as it is, so that
/// later first touches cost no faults; does nothing where the system offers no way to do that.
/// Other threads may read and write the memory meanwhile. For a worker that would otherwise sit
/// idle while another thread fills a grid on its own.
void populate_grid_memory(void* memory, std::size_t bytes) noexcept;

/// While an object of this type lives, up to `grids` more released blocks of `grid_bytes` (the
/// grids of renders of one size) are kept for the next render, which then touches no fresh
/// memory. For a run of renders; outside one, a large grid goes back to the system as soon as it
/// is released. One object at a time.
class GridReuse {
public:
    GridReuse(std::size_t grid_bytes, std::size_t grids);
    ~GridReuse();
    GridReuse(const GridReuse&) = delete;
    GridReuse& operator=(const GridReuse&) = delete;
};

/// Allocates on 64-byte boundaries, so that grids can go straight into vectorised transforms.
template <typename T>
struct AlignedAllocator {
    using value_type = T;
    static constexpr std::size_t ALIGNMENT = 64;

    AlignedAllocator() = default;
    template <typename U>
    explicit AlignedAllocator(const AlignedAllocator<U>& /*other*/) {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(allocate_grid_memory(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) {
        release_grid_memory(memory, count * sizeof(T));
    }

    /// Elements of a resized grid are left uninitialised: every grid is written before it is
    /// read, and zeroing 32 MiB first would cost as much as a transform pass.
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    friend bool operator==(const AlignedAllocator&, const AlignedAllocator<U>&) {
        return true;
    }
};

using AlignedReals = std::vector<double, AlignedAllocator<double>>;

/// Working bytes in grid memory, for buffers of a megabyte or more that are touched at once.
using AlignedBytes = std::vector<std::uint8_t, AlignedAllocator<std::uint8_t>>;

}  // namespace tessvane
