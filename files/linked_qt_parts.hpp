// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "qt_parts.hpp"

namespace tessvane {

/// The Qt parts built from this source tree: what qt_parts_source() hands out in programs that
/// link Qt, and what Tessvane's Qt module holds. Its functions are defined beside the Qt-free code
/// they complete (image_file_qt.cpp, vector_image_qt.cpp, photo_file_qt.cpp).
class LinkedQtParts final : public QtParts {
public:
    std::vector<std::string> writable_image_extensions() const override;
    std::string encoded_image(const Image& image, const std::string& format,
                              const ImageNotes& notes,
                              const std::filesystem::path& path) const override;
    std::string svg_document(const TracedPattern& pattern, const ImageNotes& notes) const override;
    PatternSettings svg_preset(std::string_view svg, std::string_view source) const override;
    PatternSettings pdf_preset(std::string_view pdf, std::string_view source) const override;
    PhotoColors colors_from_photo(const std::filesystem::path& path,
                                  std::size_t count) const override;
    PhotoPixels picture_for_scoring(const std::filesystem::path& path, std::size_t long_side,
                                    ScoredPicture role) const override;
};

/// The one instance.
const LinkedQtParts& linked_qt_parts();

}  // namespace tessvane
