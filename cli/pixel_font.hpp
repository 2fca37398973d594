// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

#include "area_resample.hpp"
#include "color.hpp"

namespace tessvane::cli {

/// A character's cell in the font, in font pixels: 5 x 7 for the glyph, one column and two rows
/// of space.
inline constexpr std::size_t GLYPH_ADVANCE = 6;
inline constexpr std::size_t GLYPH_LINE = 9;

/// The width in picture pixels of `text` drawn at `zoom`.
std::size_t text_width(std::string_view text, std::size_t zoom);

/// Draws `text` (lowercase letters, digits, space and . , : # - ( ) =) into `picture` with its top
/// left corner at (left, top), each font pixel `zoom` picture pixels square, in `color`; what
/// falls outside the picture is left out, and so is a character the font lacks, shown as a gap.
/// Small and built in, so that pictures with numbers can be made without a text renderer.
void draw_text(RgbPicture& picture, std::size_t left, std::size_t top, std::string_view text,
               std::size_t zoom, Color color);

}  // namespace tessvane::cli
