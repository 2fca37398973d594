// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo_file.hpp"

#include <optional>
#include <string>

#include "input_file.hpp"
#include "jpeg_pixels.hpp"
#include "png_pixels.hpp"
#include "qt_parts.hpp"

namespace tessvane {

namespace {

/// The most pixels decoded here: what the image plug-ins allow by default for a picture of four
/// bytes a pixel (128 MiB). A larger picture is left to them, and they refuse it by its size.
constexpr std::size_t MOST_DECODED_PIXELS = (std::size_t{128} << 20) / 4;

/// A PNG or JPEG decoded without the plug-ins (see png_pixels and jpeg_pixels), or nullopt for
/// the plug-ins to read.
std::optional<PhotoPixels> decoded_here(const std::filesystem::path& path,
                                        std::size_t long_side) {
    const std::string content = InputFile(path).read_all(MAX_PHOTO_FILE_BYTES, "photo");
    if (std::optional<PhotoPixels> png = png_pixels(content, MOST_DECODED_PIXELS)) {
        return png;
    }
    return jpeg_pixels(content, long_side, MOST_DECODED_PIXELS);
}

}  // namespace

PhotoColors colors_from_photo(const std::filesystem::path& path, std::size_t count) {
    return qt_parts("taking colours from '" + path.string() + "'").colors_from_photo(path, count);
}

PhotoPixels photo_for_scoring(const std::filesystem::path& path, std::size_t long_side) {
    if (std::optional<PhotoPixels> pixels = decoded_here(path, long_side)) {
        return std::move(*pixels);
    }
    return qt_parts("scoring against '" + path.string() + "'")
        .picture_for_scoring(path, long_side, ScoredPicture::photo);
}

PhotoPixels pattern_for_scoring(const std::filesystem::path& path, std::size_t long_side) {
    if (std::optional<PhotoPixels> pixels = decoded_here(path, long_side)) {
        return std::move(*pixels);
    }
    return qt_parts("scoring '" + path.string() + "'")
        .picture_for_scoring(path, long_side, ScoredPicture::pattern);
}

}  // namespace tessvane
