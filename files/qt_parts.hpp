// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "area_resample.hpp"
#include "image_file.hpp"
#include "outlines.hpp"
#include "photo_colors.hpp"
#include "settings.hpp"

namespace tessvane {

/// What a picture read for scoring is: the terrain photo, or the pattern scored against it.
enum class ScoredPicture { photo, pattern };

/// The file work that Qt does: image formats other than PNG, SVG documents, settings read
/// back from SVG and PDF documents, and decoding photos (but PNG and JPEG photos and pictures to
/// score, which photo_file.cpp decodes itself). This header needs no Qt, so that a program can link the
/// rest of the file layer without it and get these parts only when a job needs them. The
/// functions of the same names in image_file.hpp, vector_image.hpp and photo_file.hpp describe
/// what each does and throws; they are what callers use.
class QtParts {
public:
    virtual ~QtParts();

    virtual std::vector<std::string> writable_image_extensions() const = 0;
    /// `image` encoded in `format`, one of writable_image_extensions(); `path` is for messages.
    virtual std::string encoded_image(const Image& image, const std::string& format,
                                      const ImageNotes& notes,
                                      const std::filesystem::path& path) const = 0;
    virtual std::string svg_document(const TracedPattern& pattern,
                                     const ImageNotes& notes) const = 0;
    virtual PatternSettings svg_preset(std::string_view svg, std::string_view source) const = 0;
    virtual PatternSettings pdf_preset(std::string_view pdf, std::string_view source) const = 0;
    virtual PhotoColors colors_from_photo(const std::filesystem::path& path,
                                          std::size_t count) const = 0;
    virtual PhotoPixels picture_for_scoring(const std::filesystem::path& path,
                                            std::size_t long_side, ScoredPicture role) const = 0;
};

/// A job needs the Qt parts and this program cannot have them: its Qt module is missing or
/// broken. Deliberately no FileError: the fault is the installation, not a file the user named.
class MissingPartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~MissingPartError() override;
};

/// The Qt parts, for `need`, the work that needs them in words ("writing 'x.svg'"). Throws
/// MissingPartError "NEED needs Tessvane's Qt module ..., which REASON" when they cannot be had.
const QtParts& qt_parts(std::string_view need);

/// The Qt parts, or nullptr when they cannot be had.
const QtParts* available_qt_parts();

/// Where the Qt parts come from. Programs that link Qt have them built in (the tessvane_files_qt
/// target); tessvane-render loads them from its module when a job first needs them (the
/// tessvane_qt_module_loader target). Each program links exactly one of the two, which defines
/// this function; it is safe to call from any thread.
struct QtPartsSource {
    /// nullptr when the parts cannot be had.
    const QtParts* parts = nullptr;
    /// Why not, as the end of a sentence: "Tessvane's Qt module 'PATH', which cannot be loaded:
    /// REASON".
    std::string missing;
};
const QtPartsSource& qt_parts_source();

}  // namespace tessvane
