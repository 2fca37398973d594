// SPDX-License-Identifier: GPL-3.0-or-later
#include "recolor.hpp"

#include <stdexcept>
#include <string>

#include "parallel.hpp"

namespace tessvane {

namespace {

/// Pixels per worker below which the counting runs on one thread.
constexpr std::size_t MINIMUM_SLICE = std::size_t{1} << 16;

}  // namespace

std::vector<Color> with_band_color(std::span<const Color> own_colors, const Palette& in_use,
                                   std::size_t band, Color color) {
    if (band >= in_use.size()) {
        throw std::out_of_range("band " + std::to_string(band) + " is not one of the " +
                                std::to_string(in_use.size()) + " bands shown");
    }
    std::vector<Color> colors(own_colors.begin(), own_colors.end());
    for (std::size_t missing = colors.size(); missing < band; ++missing) {
        colors.push_back(in_use[missing]);
    }
    if (band < colors.size()) {
        colors[band] = color;
    } else {
        colors.push_back(color);
    }
    return colors;
}

std::vector<double> band_fractions(const BandImage& bands, std::size_t band_count) {
    std::vector<double> fractions(band_count, 0.0);
    if (bands.bands.empty()) {
        return fractions;
    }
    // Each worker counts its slice on its own; the counts are added up after.
    const std::size_t workers = worker_count();
    std::vector<std::vector<std::size_t>> counts_by_worker(workers,
                                                           std::vector<std::size_t>(band_count, 0));
    parallel_slices(bands.bands.size(), MINIMUM_SLICE, workers,
                    [&](std::size_t begin, std::size_t end, std::size_t worker) {
                        std::vector<std::size_t>& counts = counts_by_worker[worker];
                        for (std::size_t p = begin; p < end; ++p) {
                            const std::uint16_t band = bands.bands[p];
                            if (band < band_count) {
                                ++counts[band];
                            }
                        }
                    });
    std::vector<std::size_t> counts(band_count, 0);
    for (const std::vector<std::size_t>& worker_counts : counts_by_worker) {
        for (std::size_t i = 0; i < band_count; ++i) {
            counts[i] += worker_counts[i];
        }
    }
    const auto total = static_cast<double>(bands.bands.size());
    for (std::size_t i = 0; i < band_count; ++i) {
        fractions[i] = static_cast<double>(counts[i]) / total;
    }
    return fractions;
}

}  // namespace tessvane
