// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "area_resample.hpp"

namespace tessvane {

/// The RGB pixels of a PNG held in `content`, decoded here rather than by the image plug-ins:
/// inflating a large picture with libdeflate takes a fraction of the time the plug-in takes, and
/// scoring reads scans of thousands of pixels a side.
///
/// Decodes the PNGs that patterns and photos are stored as: 8 bits a sample, not interlaced,
/// grey, RGB, palette, grey with alpha or RGBA. Colours are kept as stored (no gamma or colour
/// profile applied), as the plug-in gives them; pixels more than half transparent are marked as
/// not shown (PhotoPixels::shown), as the plug-in's reading marks them. Anything else
/// (transparency given by a tRNS chunk, other depths), and any fault (no PNG signature, a
/// checksum that fails, a chunk or stream cut short, a palette index out of range, more than
/// `most_pixels` pixels, no pixel that shows), gives nullopt: the caller then takes the plug-in,
/// which reads the rest and names the fault.
std::optional<PhotoPixels> png_pixels(std::string_view content, std::size_t most_pixels);

}  // namespace tessvane
