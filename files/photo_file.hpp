// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "area_resample.hpp"
#include "photo_colors.hpp"

namespace tessvane {

/// Photos larger than this are refused before they are read.
inline constexpr std::uintmax_t MAX_PHOTO_FILE_BYTES = std::uintmax_t{256} << 20;

/// The `count` dominant colours of the picture at `path` and their shares (see dominant_colors),
/// darkest first. Any format the image plug-ins read is taken, decided by content; a JPEG is
/// decoded at 1/2, 1/4 or 1/8 of its size when that still leaves at least 250,000 pixels (the
/// decoder's own scaling, so that no resampling that could differ between machines is involved).
/// Pixels more than half transparent are left out. Throws FileError "cannot take colours from
/// 'PATH': REASON" when the file cannot be read or decoded or has no opaque pixel,
/// MissingPartError without the Qt parts (see qt_parts.hpp).
PhotoColors colors_from_photo(const std::filesystem::path& path, std::size_t count);

/// The picture at `path` decoded for scoring patterns against it: any format the image plug-ins
/// read; a JPEG decoded at 1/2, 1/4 or 1/8 of its size when its long side stays at least
/// `long_side` (the decoder's own scaling). Pixels more than half transparent are marked as not
/// shown (PhotoPixels::shown), as colors_from_photo leaves them out: scores never see the colour
/// they hold. PNGs and JPEGs that decode cleanly are decoded here (see png_pixels and
/// jpeg_pixels), without the Qt parts; every other picture, and every one at fault, goes to the
/// plug-ins. Throws FileError "cannot score against 'PATH': REASON" when the file cannot be read
/// or decoded or has no opaque pixel, MissingPartError without the Qt parts when they are needed.
PhotoPixels photo_for_scoring(const std::filesystem::path& path, std::size_t long_side);

/// A picture to score as a pattern (a scan of a fabric, another tool's pattern), read as
/// photo_for_scoring reads a photo with a long side of at least `long_side`. Throws FileError
/// "cannot score 'PATH': REASON", MissingPartError without the Qt parts.
PhotoPixels pattern_for_scoring(const std::filesystem::path& path, std::size_t long_side);

}  // namespace tessvane
