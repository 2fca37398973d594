// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "separations.hpp"

namespace tessvane {

/// The file of plate `band` (counted from 1) of the image at `image`: "NAME-<band>.EXT" beside
/// it, woodland.png giving woodland-1.png, woodland-2.png ...
std::filesystem::path plate_path(const std::filesystem::path& image, std::size_t band);

/// The bytes of a plate as a 1-bit greyscale PNG: inked pixels black, the rest white, with a
/// "Software" text chunk and, when given, the resolution (pHYs). Throws std::invalid_argument for
/// an empty plate, one whose pixels do not match its size, or a resolution outside
/// MIN/MAX_DOTS_PER_INCH.
std::string encode_plate_png(const SeparationMask& plate,
                             std::optional<int> dots_per_inch = std::nullopt);

}  // namespace tessvane
