// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo_file.hpp"

#include "qt_parts.hpp"

namespace tessvane {

PhotoColors colors_from_photo(const std::filesystem::path& path, std::size_t count) {
    return qt_parts("taking colours from '" + path.string() + "'").colors_from_photo(path, count);
}

PhotoPixels photo_for_scoring(const std::filesystem::path& path, std::size_t long_side) {
    return qt_parts("scoring against '" + path.string() + "'").picture_for_scoring(path, long_side, ScoredPicture::photo);
}

PhotoPixels pattern_for_scoring(const std::filesystem::path& path, std::size_t long_side) {
    return qt_parts("scoring '" + path.string() + "'")
        .picture_for_scoring(path, long_side, ScoredPicture::pattern);
}

}  // namespace tessvane
