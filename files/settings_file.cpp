// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_file.hpp"

#include <string>

#include "image_file.hpp"
#include "input_file.hpp"
#include "preset_file.hpp"
#include "vector_image.hpp"

namespace tessvane {

LoadedSettings load_settings_file(const std::filesystem::path& path) {
    const InputFile file(path);
    if (file.starts_with(PNG_SIGNATURE)) {
        return {image_preset(file.read_all(MAX_IMAGE_FILE_BYTES, "image Tessvane writes"),
                             path.string()),
                SettingsFileKind::image};
    }
    // An SVG gets the bound of images: its paths follow the edges of the colour bands, far fewer
    // points than the largest PNG has pixels.
    if (looks_like_xml(file.head(256))) {
        return {
            svg_preset(file.read_all(MAX_IMAGE_FILE_BYTES, "image Tessvane writes"), path.string()),
            SettingsFileKind::image};
    }
    return {parse_preset(file.read_all(MAX_PRESET_FILE_BYTES, "preset"), path.string()),
            SettingsFileKind::preset};
}

}  // namespace tessvane
