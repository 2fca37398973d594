// SPDX-License-Identifier: GPL-3.0-or-later
#include "recolor.hpp"

#include <stdexcept>
#include <string>

namespace tessvane {

// Replaces one band's colour in a list of own colours, and measures the share of pixels each band
// holds; the two functions share no state.
std::vector<Color> with_band_color(std::span<const Color> own_colors, const Palette& in_use,
                                   std::size_t band, Color color) {
    if (band >= in_use.size()) {
        throw std::out_of_range("band " + std::to_string(band) + " is not one of the " +
                                std::to_string(in_use.size()) + " bands shown");
    }
    std::vector<Color> colors(own_colors.begin(), own_colors.end());
    // Colours below `band` come from the palette in use: with 1 own colour and band 3, entries 1
    // and 2 are copied, then the new colour lands at 3.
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
    // Without pixels the division below would be 0 / 0.
    if (bands.bands.empty()) {
        return fractions;
    }
    std::vector<std::size_t> counts(band_count, 0);
    for (const std::uint16_t band : bands.bands) {
        // Skipped pixels still count in the total, so the fractions can sum to less than 1.
        if (band < band_count) {
            ++counts[band];
        }
    }
    const auto total = static_cast<double>(bands.bands.size());
    for (std::size_t i = 0; i < band_count; ++i) {
        fractions[i] = static_cast<double>(counts[i]) / total;
    }
    return fractions;
}

}  // namespace tessvane
