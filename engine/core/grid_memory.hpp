// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessvane {

/// Memory for `bytes` bytes on a 64-byte boundary; give it back with release_grid_memory.
///
/// First touches of fresh memory cost more than the arithmetic done on a grid, so large blocks
/// are backed by huge pages where the system offers them: one fault per 2 MiB instead of per
/// 4 KiB. Throws std::bad_alloc.
void* allocate_grid_memory(std::size_t bytes);

/// Returns memory from allocate_grid_memory(bytes).
void release_grid_memory(void* memory, std::size_t bytes) noexcept;

/// Maps in the pages of the `bytes` bytes at `memory`, leaving what they hold as it is, so that
/// later first touches cost no faults; does nothing where the system offers no way to do that.
/// Other threads may read and write the memory meanwhile. For a worker that would otherwise sit
/// idle while another thread fills a grid on its own.
void populate_grid_memory(void* memory, std::size_t bytes) noexcept;

class GridCache;

/// The grid memory of one owner (a window, a command-line run, a test): large blocks as
/// allocate_grid_memory gives them, a few of which are kept when released, for the next render
/// of the same size. Copies share the same blocks; the blocks kept go back to the system when the
/// last copy, and the last grid allocated from them, are gone. Safe to use from several threads.
class GridMemory {
public:
    GridMemory();

    /// As allocate_grid_memory, taking a kept block of the same size when there is one.
    void* allocate(std::size_t bytes) const;
    /// Returns memory from allocate(bytes), keeping it when there is room.
    void release(void* memory, std::size_t bytes) const noexcept;

    /// What may be kept: by default the grids of a preview render and its image, and no more, so
    /// that memory after an export goes back to the system.
    struct Limits {
        std::size_t blocks = 6;
        std::size_t bytes = std::size_t{48} << 20U;
        /// The largest block kept: a preview's grid. A larger grid goes back to the system at
        /// once, so that an export's freed grid does not stay resident while its image is encoded.
        std::size_t largest_block = std::size_t{8} << 20U;
    };

    /// The limits with room for `grids` more blocks of `grid_bytes`, for a run of renders of one
    /// size whose later renders then touch no fresh memory.
    static Limits limits_for_run(std::size_t grid_bytes, std::size_t grids);

    /// Sets new limits, freeing the kept blocks beyond them.
    void set_limits(const Limits& limits) const;

    /// The blocks kept now, and their bytes.
    std::size_t kept_blocks() const;

    const std::shared_ptr<GridCache>& cache() const { return cache_; }

private:
    std::shared_ptr<GridCache> cache_;
};

/// While an object of this type lives, `memory` keeps up to `grids` more released blocks of
/// `grid_bytes` (see GridMemory::limits_for_run); afterwards the default limits return.
class GridReuse {
public:
    GridReuse(const GridMemory& memory, std::size_t grid_bytes, std::size_t grids);
    ~GridReuse();
    GridReuse(const GridReuse&) = delete;
    GridReuse& operator=(const GridReuse&) = delete;

private:
    GridMemory memory_;
};

/// Allocates on 64-byte boundaries, so that grids can go straight into vectorised transforms;
/// from a GridMemory when made with one (the grid then holds on to its blocks' owner), else
/// straight from allocate_grid_memory.
template <typename T>
struct AlignedAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;
    static constexpr std::size_t ALIGNMENT = 64;

    AlignedAllocator() = default;
    explicit AlignedAllocator(const GridMemory& memory) : cache(memory.cache()) {}
    template <typename U>
    explicit AlignedAllocator(const AlignedAllocator<U>& other) : cache(other.cache) {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(allocate_from(cache.get(), count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) {
        release_to(cache.get(), memory, count * sizeof(T));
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
    friend bool operator==(const AlignedAllocator& a, const AlignedAllocator<U>& b) {
        return a.cache == b.cache;
    }

    static void* allocate_from(GridCache* cache, std::size_t bytes);
    static void release_to(GridCache* cache, void* memory, std::size_t bytes) noexcept;

    std::shared_ptr<GridCache> cache;
};

/// The memory functions behind AlignedAllocator, for any element type.
void* allocate_from_cache(GridCache* cache, std::size_t bytes);
void release_to_cache(GridCache* cache, void* memory, std::size_t bytes) noexcept;

template <typename T>
void* AlignedAllocator<T>::allocate_from(GridCache* cache, std::size_t bytes) {
    return allocate_from_cache(cache, bytes);
}

template <typename T>
void AlignedAllocator<T>::release_to(GridCache* cache, void* memory, std::size_t bytes) noexcept {
    release_to_cache(cache, memory, bytes);
}

using AlignedReals = std::vector<double, AlignedAllocator<double>>;

/// Working bytes in grid memory, for buffers of a megabyte or more that are touched at once.
using AlignedBytes = std::vector<std::uint8_t, AlignedAllocator<std::uint8_t>>;

}  // namespace tessvane
