// SPDX-License-Identifier: GPL-3.0-or-later
#include "grid_memory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tessvane {

namespace {

constexpr std::size_t SMALL_ALIGNMENT = 64;
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20U;
/// Blocks from this size on get huge pages and may be kept for reuse. Half a huge page: on
/// virtual machines a fault on a fresh 4 KiB page can take 17 us, so even a block padded to
/// 2 MiB, one fault, is cheaper to touch than its 256 small pages.
constexpr std::size_t LARGE_BLOCK = HUGE_PAGE / 2;
/// Throws std::bad_alloc when rounding up would pass the largest size: such a block could never
/// be had, and the rounded size would wrap around to a small one.
std::size_t rounded_size(std::size_t bytes) {
    const std::size_t alignment = bytes >= LARGE_BLOCK ? HUGE_PAGE : SMALL_ALIGNMENT;
    if (bytes > std::numeric_limits<std::size_t>::max() - (alignment - 1)) {
        throw std::bad_alloc();
    }
    return std::max((bytes + alignment - 1) / alignment * alignment, alignment);
}

struct CachedBlock {
    void* memory;
    std::size_t size;
};

std::size_t bytes_of(const std::vector<CachedBlock>& blocks) {
    std::size_t bytes = 0;
    for (const CachedBlock& block : blocks) {
        bytes += block.size;
    }
    return bytes;
}

}  // namespace

class GridCache {
public:
    void* take(std::size_t size) {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                        [size](const CachedBlock& b) { return b.size == size; });
        if (found == blocks_.end()) {
            return nullptr;
        }
        void* memory = found->memory;
        bytes_ -= found->size;
        blocks_.erase(found);
        return memory;
    }

    /// Keeps the block if there is room; returns false when the caller must free it. Never
    /// throws: releasing memory must not fail, and a block that cannot be recorded is freed.
    bool keep(void* memory, std::size_t size) noexcept {
        const std::lock_guard lock(mutex_);
        if (size > limits_.largest_block || blocks_.size() >= limits_.blocks ||
            bytes_ + size > limits_.bytes) {
            return false;
        }
        try {
            blocks_.push_back({memory, size});
        } catch (const std::bad_alloc&) {
            return false;
        }
        bytes_ += size;
        return true;
    }

    /// Sets new limits and frees the blocks beyond them.
    void set_limits(const GridMemory::Limits& limits) {
        std::vector<CachedBlock> surplus;
        {
            const std::lock_guard lock(mutex_);
            limits_ = limits;
            const auto kept = std::stable_partition(
                blocks_.begin(), blocks_.end(),
                [this](const CachedBlock& b) { return b.size <= limits_.largest_block; });
            surplus.assign(kept, blocks_.end());
            blocks_.erase(kept, blocks_.end());
            bytes_ = bytes_of(blocks_);
            // The oldest blocks go first; the newest are the likeliest to be asked for again.
            while (blocks_.size() > limits_.blocks || bytes_ > limits_.bytes) {
                surplus.push_back(blocks_.front());
                bytes_ -= blocks_.front().size;
                blocks_.erase(blocks_.begin());
            }
        }
        for (const CachedBlock& block : surplus) {
            std::free(block.memory);
        }
    }

    std::size_t kept() {
        const std::lock_guard lock(mutex_);
        return blocks_.size();
    }

    GridCache() = default;
    GridCache(const GridCache&) = delete;
    GridCache& operator=(const GridCache&) = delete;
    ~GridCache() {
        for (const CachedBlock& block : blocks_) {
            std::free(block.memory);
        }
    }

private:
    std::mutex mutex_;
    std::vector<CachedBlock> blocks_;
    std::size_t bytes_ = 0;
    GridMemory::Limits limits_;
};

void* allocate_grid_memory(std::size_t bytes) {
    const std::size_t size = rounded_size(bytes);
    const bool large = size >= LARGE_BLOCK;
    void* memory = std::aligned_alloc(large ? HUGE_PAGE : SMALL_ALIGNMENT, size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    if (large) {
        // Only advice: without huge pages the memory works the same, just slower to touch.
        madvise(memory, size, MADV_HUGEPAGE);
    }
#endif
    return memory;
}

void release_grid_memory(void* memory, std::size_t bytes) noexcept {
    static_cast<void>(bytes);
    std::free(memory);
}

void* allocate_from_cache(GridCache* cache, std::size_t bytes) {
    if (cache != nullptr) {
        const std::size_t size = rounded_size(bytes);
        if (size >= LARGE_BLOCK) {
            if (void* reused = cache->take(size)) {
                return reused;
            }
        }
    }
    return allocate_grid_memory(bytes);
}

void release_to_cache(GridCache* cache, void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) {
        return;
    }
    const std::size_t size = rounded_size(bytes);
    if (cache != nullptr && size >= LARGE_BLOCK && cache->keep(memory, size)) {
        return;
    }
    std::free(memory);
}

GridMemory::GridMemory() : cache_(std::make_shared<GridCache>()) {}

void* GridMemory::allocate(std::size_t bytes) const {
    return allocate_from_cache(cache_.get(), bytes);
}

void GridMemory::release(void* memory, std::size_t bytes) const noexcept {
    release_to_cache(cache_.get(), memory, bytes);
}

void GridMemory::set_limits(const Limits& limits) const { cache_->set_limits(limits); }

std::size_t GridMemory::kept_blocks() const { return cache_->kept(); }

void populate_grid_memory(void* memory, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t PAGE = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first_page = start / PAGE * PAGE;
    // Only advice: on an older kernel the call fails and the pages are faulted on first use.
    madvise(reinterpret_cast<void*>(first_page), bytes + (start - first_page), MADV_POPULATE_WRITE);
#else
    static_cast<void>(memory);
    static_cast<void>(bytes);
#endif
}

GridMemory::Limits GridMemory::limits_for_run(std::size_t grid_bytes, std::size_t grids) {
    const std::size_t size = rounded_size(grid_bytes);
    const Limits defaults;
    Limits limits;
    limits.blocks = defaults.blocks + grids;
    limits.bytes = defaults.bytes + grids * size;
    limits.largest_block = std::max(defaults.largest_block, size);
    return limits;
}

GridReuse::GridReuse(const GridMemory& memory, std::size_t grid_bytes, std::size_t grids)
    : memory_(memory) {
    memory_.set_limits(GridMemory::limits_for_run(grid_bytes, grids));
}

GridReuse::~GridReuse() { memory_.set_limits(GridMemory::Limits{}); }

}  // namespace tessvane
