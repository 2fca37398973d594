// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color.hpp"

namespace tessvane {

/// A PNG file as libpng reads it, to check our encoders against a decoder that is not ours.
struct DecodedPng {
    struct Text {
        std::string keyword;
        std::string text;
        bool compressed = false;
        bool operator==(const Text&) const = default;
    };

    /// libpng's message when it refused the file, or its warnings about one it read: empty for a
    /// sound file.
    std::string trouble;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int color_type = 0;
    bool interlaced = false;
    bool transparency = false;
    std::vector<Color> palette;
    /// Each row's samples, one byte each (bit depths below 8 unpacked, not scaled).
    std::vector<std::uint8_t> samples;
    /// Every text chunk's, before and after the pixels, compressed ones inflated.
    std::vector<Text> texts;
    /// pHYs: the pixels per unit across and down, and whether the unit is the metre.
    std::optional<std::uint32_t> per_unit_x;
    std::optional<std::uint32_t> per_unit_y;
    bool unit_is_metre = false;
};

/// Reads `png` with libpng, checking every chunk's CRC; ancillary chunks' faults count as errors.
DecodedPng decode_png(std::string_view png);

}  // namespace tessvane
