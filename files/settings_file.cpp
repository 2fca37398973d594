// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_file.hpp"

#include <string>

#include "file_error.hpp"
#include "file_extension.hpp"
#include "no_settings_error.hpp"
#include "image_file.hpp"
#include "input_file.hpp"
#include "png_settings.hpp"
#include "preset_file.hpp"
#include "vector_image.hpp"

namespace tessvane {

namespace {

/// Kinds of picture that are taken for a preset by mistake, told by how they start: read as JSON
/// they would only be "not valid JSON (byte 0xff ...)".
struct ForeignKind {
    std::string_view start;
    /// Bytes 8 to 11 too, where the start alone names only a container (RIFF).
    std::string_view at_eight;
    const char* name;
};

constexpr const char* WITHOUT_SETTINGS = " image without Tessvane settings";
constexpr const char* PICTURE_ADVICE =
    " (only PNG, SVG and PDF images exported by Tessvane carry them); to take its colours, drop it on "
    "the palette strip or give it to --colors-from";

constexpr ForeignKind FOREIGN_KINDS[] = {
    {"\xFF\xD8\xFF", {}, "it is a JPEG"},
    {"GIF87a", {}, "it is a GIF"},
    {"GIF89a", {}, "it is a GIF"},
    {"RIFF", "WEBP", "it is a WebP"},
    {std::string_view("II*\0", 4), {}, "it is a TIFF"},
    {std::string_view("MM\0*", 4), {}, "it is a TIFF"},
    {"BM", {}, "it is a BMP"},
};

/// Refuses the file that starts with `head`, named `source`, when it is a picture or a PDF, which
/// hold no preset.
void refuse_foreign_kind(std::string_view head, const std::string& source) {
    const std::string refused = "cannot load settings from '" + source + "': ";
    for (const ForeignKind& kind : FOREIGN_KINDS) {
        if (head.starts_with(kind.start) &&
            (kind.at_eight.empty() ||
             (head.size() >= 8 && head.substr(8).starts_with(kind.at_eight)))) {
            const std::string what_it_is = std::string(kind.name) + WITHOUT_SETTINGS;
            throw NoSettingsError(refused + what_it_is + PICTURE_ADVICE, what_it_is);
        }
    }
}

}  // namespace

LoadedSettings load_settings_file(const std::filesystem::path& path) {
    const InputFile file(path);
    const std::string source = path.string();
    if (file.starts_with(PNG_SIGNATURE)) {
        // Only the chunks are walked, never the pixels: an image of any size loads.
        return {parse_preset(png_preset_text(file, source), source), SettingsFileKind::image};
    }
    const std::string head = file.head(256);
    if (head.starts_with("%PDF-")) {
        return {pdf_preset(file.read_all(MAX_SVG_FILE_BYTES, "PDF document Tessvane writes"),
                           source),
                SettingsFileKind::image};
    }
    if (looks_like_xml(head)) {
        return {svg_preset(file.read_all(MAX_SVG_FILE_BYTES, "SVG image Tessvane writes"), source),
                SettingsFileKind::image};
    }
    refuse_foreign_kind(head, source);
    if (file.size() == 0) {
        throw PresetError("cannot load preset '" + source + "': the file is empty");
    }
    // Read as JSON, a picture named .png would be "not valid JSON" for its first byte.
    const auto first = head.find_first_not_of(" \t\r\n");
    if (lowercase_extension(path) == ".png" && (first == std::string::npos || head[first] != '{')) {
        throw PresetError("cannot load settings from '" + source +
                          "': it is named .png but is no PNG image (it does not start as one)");
    }
    return {parse_preset(file.read_all(MAX_PRESET_FILE_BYTES, "preset"), source),
            SettingsFileKind::preset};
}

}  // namespace tessvane
