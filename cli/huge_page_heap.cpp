// SPDX-License-Identifier: GPL-3.0-or-later
#include "huge_page_heap.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tessvane::cli {

#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE) && \
    !defined(__SANITIZE_ADDRESS__)

namespace {

constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20U;
/// The heap grows by this much at a time, all of it on huge pages: enough for a run's small
/// allocations. Only what is touched takes memory.
constexpr int HEAP_GROWTH = 16 << 20;
/// Allocations from this size on are mapped on their own and unmapped when freed.
constexpr int OWN_MAPPING = 1 << 20;

/// The allocation that fills the heap up to a huge-page boundary, kept so that the allocations
/// after it land on huge pages; never freed.
void* heap_head = nullptr;

}  // namespace

void use_huge_pages_for_heap() noexcept {
    // One heap for all threads: each further thread would otherwise get an arena of its own,
    // mapped on small pages.
    mallopt(M_ARENA_MAX, 1);
    // Memory freed at the top of the heap stays: handing it back and taking it again would
    // leave the heap's new top on small pages.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, HEAP_GROWTH);
    void* const top = sbrk(0);
    if (top == reinterpret_cast<void*>(-1)) {
        return;
    }
    // The heap's free top runs from free_top to the break. Filling it and more up to a boundary
    // grows the heap by HEAP_GROWTH past the boundary, in one piece. Nothing may be written past
    // the boundary before the advice below, or its first 2 MiB would stay on small pages: the
    // filler ends where the header of the heap's new free top fills the last 16 bytes below the
    // boundary, so that the next allocation starts on it.
    const std::size_t free_bytes = mallinfo2().keepcost;
    const std::uintptr_t free_top = reinterpret_cast<std::uintptr_t>(top) - free_bytes;
    std::uintptr_t boundary = (free_top + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (boundary - free_top < free_bytes + 4096) {
        boundary += HUGE_PAGE;
    }
    // A block of n bytes takes n + 8 rounded up to 16, from its own 16-byte header on; blocks
    // and the free top start 16 bytes before a 16-byte boundary.
    constexpr std::uintptr_t HEADER = 16;
    const std::uintptr_t filler = boundary - HEADER - free_top - 8;
    // The filler, up to 4 MiB, must come from the heap, not a mapping of its own.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(HUGE_PAGE * 4));
    heap_head = std::malloc(filler);
    mallopt(M_MMAP_THRESHOLD, OWN_MAPPING);
    void* const end = sbrk(0);
    if (heap_head == nullptr || end == reinterpret_cast<void*>(-1)) {
        return;
    }
    const std::uintptr_t last_boundary =
        reinterpret_cast<std::uintptr_t>(end) / HUGE_PAGE * HUGE_PAGE;
    if (last_boundary > boundary) {
        // Only advice: without huge pages the heap works as before.
        madvise(reinterpret_cast<void*>(boundary), last_boundary - boundary, MADV_HUGEPAGE);
    }
}

#else

void use_huge_pages_for_heap() noexcept {}

#endif

}  // namespace tessvane::cli
