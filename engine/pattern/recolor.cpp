// SPDX-License-Identifier: GPL-3.0-or-later
#include "recolor.hpp"

#include <stdexcept>
#include <string>

namespace tessvane {

// Changes one entry in a list of own band colours and measures how much of a band image each band
// covers. with_band_color works on a copy and fills any gap from the palette in use: with one own
// colour and band 3, entries 1 and 2 come from the palette and the new colour is appended as entry
// 3. band_fractions divides the totals of band_counts by the number of pixels.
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
    // The list now holds at least `band` entries, so appending lands exactly at index `band`.
    if (band < colors.size()) {
        colors[band] = color;
    } else {
        colors.push_back(color);
    }
    return colors;
}

std::vector<std::size_t> band_counts(const BandImage& bands, std::size_t band_count) {
    // Neighbouring pixels mostly share a band, and one counter raised pixel after pixel makes
    // each raise wait for the one before: pixels take turns among several rows of counters.
    constexpr std::size_t TURNS = 8;
    std::vector<std::size_t> turns(TURNS * band_count, 0);
    const std::size_t pixels = bands.bands.size();
    std::size_t p = 0;
    for (; p + TURNS <= pixels; p += TURNS) {
        for (std::size_t turn = 0; turn < TURNS; ++turn) {
            const std::uint16_t band = bands.bands[p + turn];
            // Without this test an index beyond the count would raise a counter in another turn's
            // row, or run past the end.
            if (band < band_count) {
                ++turns[turn * band_count + band];
            }
        }
    }
    // The last pixels, at most seven, go to the counters of turn 0.
    for (; p < pixels; ++p) {
        const std::uint16_t band = bands.bands[p];
        if (band < band_count) {
            ++turns[band];
        }
    }
    std::vector<std::size_t> counts(band_count, 0);
    for (std::size_t turn = 0; turn < TURNS; ++turn) {
        for (std::size_t band = 0; band < band_count; ++band) {
            counts[band] += turns[turn * band_count + band];
        }
    }
    return counts;
}

std::vector<double> band_fractions(const BandImage& bands, std::size_t band_count) {
    std::vector<double> fractions(band_count, 0.0);
    // Returns before the division, which would be 0 / 0 for an empty image.
    if (bands.bands.empty()) {
        return fractions;
    }
    const std::vector<std::size_t> counts = band_counts(bands, band_count);
    // Counts pixels in no band too, so the fractions can add up to less than 1.
    const auto total = static_cast<double>(bands.bands.size());
    for (std::size_t i = 0; i < band_count; ++i) {
        fractions[i] = static_cast<double>(counts[i]) / total;
    }
    return fractions;
}

}  // namespace tessvane
