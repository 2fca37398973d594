// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loops over whole grids run faster with wide vectors. A function marked TESSVANE_VECTOR_CLONES
// gets a copy for processors with AVX2 next to the baseline one, picked when the program loads.
// The engine is built without contracting multiplications and additions into fused ones, so
// both copies do the same operations on each element and give the same bits.
#if defined(__x86_64__) && defined(__GNUC__)
#define TESSVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSVANE_VECTOR_CLONES
#endif
