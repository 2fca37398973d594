// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "color.hpp"

namespace tessvane {

/// A colour in CIE L*a*b* under the D65 white of sRGB: L from 0 (black) to 100 (white).
struct Lab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

/// The L*a*b* colour of an sRGB colour.
Lab lab_from_srgb(Color color);

/// The CIEDE2000 colour difference of two L*a*b* colours, with the parametric factors kL, kC,
/// kH at 1. About 1 is the smallest difference a trained eye sees side by side; below about 2,
/// two patches of a pattern read as one colour. Symmetric, 0 only for equal colours.
double delta_e_2000(const Lab& first, const Lab& second);

/// The colour difference below which two bands of a pattern read as one colour.
inline constexpr double INDISTINGUISHABLE_DELTA_E = 2.0;

/// The pairs (i, j), i < j, of `colors` whose CIEDE2000 difference is below `threshold`, in
/// order of i, then j.
std::vector<std::pair<std::size_t, std::size_t>> indistinguishable_pairs(
    std::span<const Color> colors, double threshold = INDISTINGUISHABLE_DELTA_E);

}  // namespace tessvane
