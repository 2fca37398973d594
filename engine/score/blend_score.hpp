// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "area_resample.hpp"
#include "edge_disruption.hpp"
#include "renderer.hpp"
#include "transport.hpp"

namespace tessvane {

/// Photos are scored at this long side at most, reduced by area averaging.
inline constexpr std::size_t SCORED_PHOTO_SIDE = 512;
/// The pattern's width as a part of the photo's width, unless chosen.
inline constexpr double DEFAULT_PATTERN_WIDTH = 0.25;
/// Targets narrower than this (in reduced photo pixels) show too little to be measured.
inline constexpr std::size_t MIN_TARGET_SIDE = 8;

/// How well a pattern blends into a photo.
struct BlendScore {
    /// Earth mover's distance between the photo's and the pattern's colours, Oklab units x 100.
    /// Lower is better.
    double color = 0.0;
    /// |log2(correlation length of the pattern / that of the photo)|. Lower is better.
    double scale = 0.0;
    /// Edge disruption: false edges over coherent edges along the targets' outlines. Higher is
    /// better.
    double edges = 0.0;
    /// The three in one number from 0 to 100 (see blend_of). Higher is better.
    double blend = 0.0;

    friend bool operator==(const BlendScore&, const BlendScore&) = default;
};

/// 100 · exp(-color / 10) · exp(-scale) · edges / (1 + edges): each factor is 1 for a perfect
/// match and falls toward 0, and a product, so that a pattern must do well on all three.
/// An infinite edges counts as a factor of 1.
double blend_of(double color, double scale, double edges);

/// The worst of each measure (largest colour and scale, smallest edges and blend), each on its
/// own. Throws std::invalid_argument for no scores.
BlendScore worst_of(std::span<const BlendScore> scores);

/// The pattern width's bounds: above 0, at most 1. Throws SettingOutOfRange naming the value.
void check_pattern_width(double pattern_width);

/// A photo made ready to score patterns against, at one pattern width: its reduction (long side
/// at most SCORED_PHOTO_SIDE, by area averaging), its colour histogram (32 x 32 x 32 cells of
/// sRGB, each cell the mean colour of its pixels weighted by their count), its correlation
/// length of Oklab lightness, and the outline filters of its targets. Made once, it scores any
/// number of patterns, from several threads at once.
class ScoringPhoto {
public:
    /// Throws SettingOutOfRange for a pattern width outside (0, 1], SizeOutOfRange when the
    /// photo is empty or so small that a target would be narrower than MIN_TARGET_SIDE pixels.
    ScoringPhoto(const PhotoPixels& photo, double pattern_width);

    /// The pattern's scores: colours weighted by their share of `pattern` as rendered; scale and
    /// edges on the pattern resampled (area averaging) to target_side() pixels square.
    BlendScore score(const Image& pattern) const;

    /// The reduced photo with the 16 targets filled with `pattern`, resampled as for scoring.
    RgbPicture composite(const Image& pattern) const;

    const RgbPicture& reduced() const { return reduced_; }
    std::size_t target_side() const { return edges_.side(); }
    double pattern_width() const { return pattern_width_; }
    /// The correlation length of the reduced photo's lightness, in its pixels.
    double correlation_length() const { return length_; }
    const std::vector<WeightedColor>& histogram() const { return histogram_; }

private:
    double pattern_width_;
    RgbPicture reduced_;
    std::vector<WeightedColor> histogram_;
    double length_;
    EdgeDisruption edges_;
};

/// Oklab lightness of every pixel.
Plane lightness(const RgbPicture& picture);

/// The colours of an image weighted by how many pixels have each, in order of their 24-bit value.
std::vector<WeightedColor> image_colors(const Image& image);

}  // namespace tessvane
