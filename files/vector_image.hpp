// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "image_file.hpp"
#include "outlines.hpp"
#include "settings.hpp"

namespace tessvane {

/// The XML namespace of the element in an SVG's <metadata> that holds the preset text.
inline constexpr std::string_view SVG_PRESET_NAMESPACE = "https://tessvane.github.io/xmlns/preset";
/// That element's local name.
inline constexpr std::string_view SVG_PRESET_ELEMENT = "preset";

/// The resolution of a PDF page when none is asked for.
inline constexpr int DEFAULT_PDF_DOTS_PER_INCH = 300;

/// True when `path`'s extension is .svg or .pdf (in any case): a name that `write_vector_image`
/// writes, and that image_format_for does not accept.
bool is_vector_image_name(const std::filesystem::path& path);

/// Checks that an image can be written to `path` in the format its name selects, without writing
/// anything: image_format_for's checks for a raster name; for an SVG name, that the Qt parts can
/// be had (see qt_parts.hpp). Throws as image_format_for, MissingPartError.
void check_image_name(const std::filesystem::path& path);

/// The SVG document of `pattern`: user space is the pixel grid (viewBox 0 0 size size), a rect
/// in the first colour (unless the pattern has no background), then one path a band, filled with
/// the non-zero rule (and stroked round-joined at twice its spread when that is set). Width and height
/// are the size in millimetres at notes.dots_per_inch, else the pixel size. The preset text, when
/// given, is in <metadata>, in a SVG_PRESET_ELEMENT element of SVG_PRESET_NAMESPACE. Throws
/// std::invalid_argument for a resolution outside MIN/MAX_DOTS_PER_INCH, MissingPartError without
/// the Qt parts.
std::string svg_document(const TracedPattern& pattern, const ImageNotes& notes);

/// The PDF document of `pattern`, written by this program itself (no Qt needed): one page of
/// pdf_page_side(pattern.size, notes.dots_per_inch or DEFAULT_PDF_DOTS_PER_INCH) points square,
/// exactly the image's size at that resolution, showing it in the same layers as the SVG: the
/// first colour over the page (unless the pattern has no background), then one path a band in a
/// compressed content stream, filled by the non-zero rule (and stroked round-joined at twice its
/// spread when that is set). The document information names the creator "Tessvane <version>";
/// the XMP metadata, written uncompressed, carries the preset text, when given, as its
/// dc:description (what PDF readers show as the subject). Throws std::invalid_argument for a
/// resolution outside MIN/MAX_DOTS_PER_INCH.
std::string pdf_document(const TracedPattern& pattern, const ImageNotes& notes);

/// The bytes write_vector_image writes, without writing them. Throws as write_vector_image does,
/// but never FileError for the write.
std::string encode_vector_image(const std::filesystem::path& path, const TracedPattern& pattern,
                                const ImageNotes& notes = {});

/// Writes `pattern` as SVG or PDF, as `path`'s extension says, atomically (see
/// write_file_atomically). Throws ImageFormatError before anything is created for another
/// extension, std::invalid_argument and MissingPartError as svg_document, FileError when writing
/// fails.
void write_vector_image(const std::filesystem::path& path, const TracedPattern& pattern,
                        const ImageNotes& notes = {});

/// True when `head`, the start of a file, holds '<' after an optional byte order mark and white
/// space: an XML document, so no JSON preset and no PNG.
bool looks_like_xml(std::string_view head);

/// The settings stored in `svg`, an SVG document that this program wrote, the file named `source`
/// in messages. Throws FileError when it is not well-formed XML, PresetError when it carries no
/// settings or they are not a valid preset, MissingPartError without the Qt parts.
PatternSettings svg_preset(std::string_view svg, std::string_view source);

/// The settings stored in `pdf`, a PDF document that this program wrote: the dc:description of its
/// XMP metadata (which it writes uncompressed), the file named `source` in messages. Throws PresetError when it
/// carries no settings or they are not a valid preset, MissingPartError without the Qt parts.
PatternSettings pdf_preset(std::string_view pdf, std::string_view source);

}  // namespace tessvane
