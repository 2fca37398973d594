// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "edge_disruption.hpp"

namespace tessvane {

/// Texture compared at this fraction of the photo's contrast in each band, added to both sides:
/// below it a band counts as plain, so that a plain band's distance stays finite.
inline constexpr double TEXTURE_FLOOR = 0.05;

/// The number of octave bands measured on a square of `side` pixels: wavelengths from 2 pixels
/// up to the side, at least one band.
std::size_t texture_band_count(std::size_t side);

/// How the colour variation of a square picture is spread over spatial scales: the power of the
/// mean-removed channels (Oklab L, a and b, summed: the squared Oklab distance), in octave bands
/// of the radial frequency. Band k holds the frequencies f (in cycles a pixel, |f| up to the
/// corner) with 2^-(k+2) < |f| <= 2^-(k+1), that is wavelengths from 2^(k+1) to 2^(k+2) pixels; the
/// first band also takes the corners beyond 1/2. Each channel is multiplied by a separable Hann
/// window scaled to a mean square of 1 before its Fourier transform, so that the edges of the
/// square add no false stripes; a band's power is the part of the channels' mean square (their
/// variance, by Parseval) that falls in it. Same inputs, same numbers.
///
/// Throws std::invalid_argument for no channel, channels that are not `side` x `side`, or a
/// band count above texture_band_count(side).
std::vector<double> band_powers(std::span<const Plane> channels, std::size_t band_count);

/// The texture distance of a pattern's band powers from a photo's: the root mean square over the
/// bands of log2((c_pattern + e) / (c_photo + e)), c the square root of a band's power (its
/// contrast) and e = TEXTURE_FLOOR · c_photo + 1e-4. 0 for the same spread at the same contrast;
/// a tenth of the photo's contrast in every band gives about 2.8, a plain pattern about 4.4.
/// Throws std::invalid_argument for lists of different lengths or empty ones.
double texture_distance(std::span<const double> pattern, std::span<const double> photo);

/// The contrast of a pattern relative to a photo's over all the bands: √(Σ pattern / Σ photo);
/// 1 when the photo has no contrast in them either.
double contrast_ratio(std::span<const double> pattern, std::span<const double> photo);

}  // namespace tessvane
