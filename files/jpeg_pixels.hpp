// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "area_resample.hpp"

namespace tessvane {

/// The RGB pixels of a JPEG held in `content`, decoded here with libjpeg rather than by the image
/// plug-ins, which the command line would otherwise load (with Qt) for a photo alone: at the
/// smallest of the decoder's scalings 1/8, 1/4 and 1/2 whose long side is at least `long_side`
/// (each side rounded up, as the decoder gives it), or whole.
///
/// Decodes greyscale, YCbCr and RGB JPEGs, stored as they are (no orientation, no colour
/// profile). Anything else (CMYK), and any fault the decoder finds or warns of (a cut or damaged
/// stream, no end marker after the last scan), and more than `most_pixels` decoded pixels, give
/// nullopt: the caller then takes the plug-in, which names the fault.
std::optional<PhotoPixels> jpeg_pixels(std::string_view content, std::size_t long_side,
                                       std::size_t most_pixels);

/// Whether a JPEG's last scan is followed by its end marker. A reader that makes up the end of a
/// file that is cut short would fill the missing rows in grey. Scan data never holds the end
/// marker (a 0xFF byte in it is followed by 0x00 or a restart number).
bool jpeg_is_whole(std::string_view content);

}  // namespace tessvane
