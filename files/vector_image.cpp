// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector_image.hpp"

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "file_extension.hpp"
#include "qt_parts.hpp"

namespace tessvane {

// Picks the code for an image by its lowercased extension: PDF documents come from pdf_document,
// SVG ones from the object that qt_parts returns. Writing encodes the whole document before the
// file is touched, so an encoding error leaves nothing on disk. Reading settings back goes through
// the Qt parts for both formats.
bool is_vector_image_name(const std::filesystem::path& path) {
    const std::string extension = lowercase_extension(path);
    return extension == ".svg" || extension == ".pdf";
}

void check_image_name(const std::filesystem::path& path) {
    const std::string extension = lowercase_extension(path);
    if (extension == ".svg") {
        // Called for its exception alone: the result is dropped, and the text says what the parts
        // were wanted for.
        qt_parts("writing '" + path.string() + "'");
    } else if (extension != ".pdf") {
        image_format_for(path);
    }
}

std::string svg_document(const TracedPattern& pattern, const ImageNotes& notes) {
    return qt_parts("writing an SVG document").svg_document(pattern, notes);
}

void write_vector_image(const std::filesystem::path& path, const TracedPattern& pattern,
                        const ImageNotes& notes) {
    write_file_atomically(path, encode_vector_image(path, pattern, notes));
}

std::string encode_vector_image(const std::filesystem::path& path, const TracedPattern& pattern,
                                const ImageNotes& notes) {
    const std::string extension = lowercase_extension(path);
    if (extension == ".pdf") {
        return pdf_document(pattern, notes);
    }
    if (extension != ".svg") {
        throw ImageFormatError("cannot write '" + path.string() +
                               "' as vector art: only .svg and .pdf names are");
    }
    return qt_parts("writing '" + path.string() + "'").svg_document(pattern, notes);
}

bool looks_like_xml(std::string_view head) {
    // The mark is three bytes in UTF-8, so three are dropped before blanks are skipped.
    if (head.starts_with("\xEF\xBB\xBF")) {
        head.remove_prefix(3);
    }
    const auto first = head.find_first_not_of(" \t\r\n");
    // An empty or all-blank head gives npos, which has to be ruled out before it is used as an
    // index.
    return first != std::string_view::npos && head[first] == '<';
}

PatternSettings svg_preset(std::string_view svg, std::string_view source) {
    return qt_parts("reading the settings in '" + std::string(source) + "'")
        .svg_preset(svg, source);
}

PatternSettings pdf_preset(std::string_view pdf, std::string_view source) {
    return qt_parts("reading the settings in '" + std::string(source) + "'")
        .pdf_preset(pdf, source);
}

}  // namespace tessvane
