// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tessvane::cli {

/// Puts the heap this process allocates from next onto huge pages, where the system offers
/// them. Call first thing in main, before any thread starts.
///
/// A render's small allocations (the FFT planner's tables, the compressors' match finders, the
/// workers' line buffers, the grids of a small image) add up to a megabyte or two of fresh
/// memory. Touched 4 KiB at a time that is several hundred page faults, each of which costs
/// 10-15 us on a virtual machine: about a third of a small render. On 2 MiB pages it is a
/// handful. The price is memory: each huge page in use counts whole.
///
/// Allocations of a megabyte or more keep their own mappings (the grid memory puts large grids
/// on huge pages itself) and go back to the system when freed, as before. Does nothing where
/// the C library or the kernel offers no way to do this.
void use_huge_pages_for_heap() noexcept;

}  // namespace tessvane::cli
