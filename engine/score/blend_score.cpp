// SPDX-License-Identifier: GPL-3.0-or-later
#include "blend_score.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "correlation_length.hpp"
#include "errors.hpp"
#include "number_text.hpp"
#include "oklab.hpp"

namespace tessvane {

namespace {

/// The histogram's cells hold five bits a channel, as when colours are taken from a photo.
constexpr unsigned CELL_BITS = 5;

std::vector<WeightedColor> color_histogram(const RgbPicture& picture) {
    struct Cell {
        std::uint64_t count = 0;
        std::array<double, 3> sums{};
    };
    std::vector<Cell> cells(std::size_t{1} << (3 * CELL_BITS));
    constexpr unsigned SHIFT = 8 - CELL_BITS;
    const auto level = [](double channel) {
        return static_cast<std::size_t>(std::clamp(channel, 0.0, 255.0)) >> SHIFT;
    };
    for (std::size_t p = 0; p + 2 < picture.rgb.size(); p += 3) {
        const double* pixel = picture.rgb.data() + p;
        Cell& cell = cells[level(pixel[0]) << (2 * CELL_BITS) | level(pixel[1]) << CELL_BITS |
                           level(pixel[2])];
        ++cell.count;
        for (std::size_t c = 0; c < 3; ++c) {
            cell.sums[c] += pixel[c];
        }
    }
    std::vector<WeightedColor> histogram;
    for (const Cell& cell : cells) {
        if (cell.count > 0) {
            const auto n = static_cast<double>(cell.count);
            histogram.push_back(
                {oklab_from_srgb(cell.sums[0] / n, cell.sums[1] / n, cell.sums[2] / n),
                 cell.count});
        }
    }
    return histogram;
}

std::size_t target_side_for(std::size_t photo_width, double pattern_width) {
    return static_cast<std::size_t>(std::lround(pattern_width * static_cast<double>(photo_width)));
}

RgbPicture reduced_photo(const PhotoPixels& photo) {
    if (photo.width == 0 || photo.height == 0) {
        throw SizeOutOfRange("the photo has no pixels");
    }
    const PictureSize size = reduced_size(photo.width, photo.height, SCORED_PHOTO_SIDE);
    return area_resampled(photo.rgb.data(), photo.rgb.size(), photo.width, photo.height, size.width,
                          size.height);
}

/// The photo's reduction, or an error before anything else is computed when its targets would be
/// too small.
RgbPicture checked_reduction(const PhotoPixels& photo, double pattern_width) {
    check_pattern_width(pattern_width);
    RgbPicture reduced = reduced_photo(photo);
    const std::size_t side = target_side_for(reduced.width, pattern_width);
    if (side < MIN_TARGET_SIDE || reduced.height < MIN_TARGET_SIDE) {
        throw SizeOutOfRange("a pattern width of " + format_real(pattern_width) +
                             " gives targets " + std::to_string(side) +
                             " pixels wide on a photo of " + std::to_string(reduced.width) + " x " +
                             std::to_string(reduced.height) + " pixels as measured; at least " +
                             std::to_string(MIN_TARGET_SIDE) + " are needed");
    }
    return reduced;
}

double plane_length(const Plane& plane) {
    return correlation_length(plane.values, plane.width, plane.height);
}

RgbPicture pattern_at(const Image& pattern, std::size_t side) {
    return area_resampled(pattern.rgb.data(), pattern.rgb.size(), pattern.size, pattern.size, side,
                          side);
}

}  // namespace

double blend_of(double color, double scale, double edges) {
    const double edge_factor = std::isinf(edges) ? 1.0 : edges / (1.0 + edges);
    return 100.0 * std::exp(-color / 10.0) * std::exp(-scale) * edge_factor;
}

BlendScore worst_of(std::span<const BlendScore> scores) {
    if (scores.empty()) {
        throw std::invalid_argument("the worst of no scores");
    }
    BlendScore worst = scores.front();
    for (const BlendScore& score : scores) {
        worst.color = std::max(worst.color, score.color);
        worst.scale = std::max(worst.scale, score.scale);
        worst.edges = std::min(worst.edges, score.edges);
        worst.blend = std::min(worst.blend, score.blend);
    }
    return worst;
}

void check_pattern_width(double pattern_width) {
    if (!(pattern_width > 0.0 && pattern_width <= 1.0)) {
        std::array<char, 64> text{};
        std::snprintf(text.data(), text.size(), "%g", pattern_width);
        throw SettingOutOfRange("the pattern width must be above 0 and at most 1, got " +
                                std::string(text.data()));
    }
}

Plane lightness(const RgbPicture& picture) {
    Plane plane{picture.width, picture.height, std::vector<double>(picture.width * picture.height)};
    for (std::size_t i = 0; i < plane.values.size(); ++i) {
        const double* pixel = picture.rgb.data() + 3 * i;
        plane.values[i] = oklab_from_srgb(pixel[0], pixel[1], pixel[2]).l;
    }
    return plane;
}

std::vector<WeightedColor> image_colors(const Image& image) {
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    std::uint32_t last = 0;
    std::uint64_t run = 0;
    const auto flush = [&] {
        if (run > 0) {
            counts[last] += run;
        }
    };
    // Patterns hold long runs of one colour: count runs, not pixels, in the map.
    for (std::size_t p = 0; p + 2 < image.rgb.size(); p += 3) {
        const std::uint32_t key = std::uint32_t{image.rgb[p]} << 16 |
                                  std::uint32_t{image.rgb[p + 1]} << 8 | image.rgb[p + 2];
        if (key != last || run == 0) {
            flush();
            last = key;
            run = 0;
        }
        ++run;
    }
    flush();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<WeightedColor> colors;
    for (const auto& [key, count] : sorted) {
        colors.push_back({oklab_from_srgb(key >> 16, (key >> 8) & 0xFF, key & 0xFF), count});
    }
    return colors;
}

ScoringPhoto::ScoringPhoto(const PhotoPixels& photo, double pattern_width)
    : pattern_width_(pattern_width),
      reduced_(checked_reduction(photo, pattern_width)),
      histogram_(color_histogram(reduced_)),
      length_(plane_length(lightness(reduced_))),
      edges_(lightness(reduced_), target_side_for(reduced_.width, pattern_width)) {}

BlendScore ScoringPhoto::score(const Image& pattern) const {
    if (pattern.size == 0) {
        throw std::invalid_argument("an empty pattern cannot be scored");
    }
    BlendScore score;
    score.color = 100.0 * earth_movers_distance(histogram_, image_colors(pattern));
    const Plane pattern_lightness = lightness(pattern_at(pattern, target_side()));
    score.scale = std::abs(std::log2(plane_length(pattern_lightness) / length_));
    score.edges = edges_.ratio(pattern_lightness);
    score.blend = blend_of(score.color, score.scale, score.edges);
    return score;
}

RgbPicture ScoringPhoto::composite(const Image& pattern) const {
    const std::size_t side = target_side();
    const RgbPicture resampled = pattern_at(pattern, side);
    RgbPicture picture = reduced_;
    const auto width = static_cast<std::int64_t>(picture.width);
    const auto height = static_cast<std::int64_t>(picture.height);
    const auto s = static_cast<std::int64_t>(side);
    for (const Target& target : target_grid(picture.width, picture.height, side)) {
        // A pixel beyond the pattern square on either side, which rounding may put in the ellipse.
        for (std::int64_t row = std::max<std::int64_t>(0, target.top - 1);
             row < std::min(height, target.top + s + 1); ++row) {
            for (std::int64_t column = std::max<std::int64_t>(0, target.left - 1);
                 column < std::min(width, target.left + s + 1); ++column) {
                if (!target.covers(column, row)) {
                    continue;
                }
                const double* from = resampled.rgb.data() + target.pattern_index(column, row) * 3;
                std::copy(from, from + 3, picture.rgb.data() + (row * width + column) * 3);
            }
        }
    }
    return picture;
}

}  // namespace tessvane
