// SPDX-License-Identifier: GPL-3.0-or-later
// The window's preset actions: Save Preset, Load Preset, and the files dropped on the window.
#include <QByteArray>
#include <QImageReader>
#include <QString>
#include <string>
#include <string_view>
#include <system_error>

#include "file_choice.hpp"
#include "file_error.hpp"
#include "no_settings_error.hpp"
#include "notice.hpp"
#include "path_text.hpp"
#include "preset_file.hpp"
#include "settings_file.hpp"
#include "swatches.hpp"
#include "tessvane.hpp"

namespace tessvane {

namespace {

/// What a drop can load, for the messages that refuse anything else.
constexpr std::string_view DROPPABLE = "a preset (.json) or a PNG or SVG exported by Tessvane";

/// What Load Preset's dialog offers: the files it can load, told apart by content, not by name.
const QString SETTINGS_FILE_FILTER =
    QStringLiteral("Presets and Tessvane images (*.json *.png *.svg);;All files (*)");

/// The format the image plug-ins read the file at `path` in ("png", "jpeg"...), told by its
/// content; empty when it is no picture to them.
QByteArray picture_format(const std::filesystem::path& path) {
    QImageReader reader(path_text(path));
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? reader.format() : QByteArray();
}

/// The settings in a file dropped on the palette strip; nothing for a picture that carries none,
/// as a photo. A PNG or SVG whose settings cannot be read counts as a photo too: an image this
/// program wrote carries readable ones.
std::optional<LoadedSettings> dropped_settings(const std::filesystem::path& path) {
    const bool picture = !picture_format(path).isEmpty();
    try {
        return load_settings_file(path);
    } catch (const FileError&) {
        // A JPEG is read as a preset and fails as one, or as too large for one.
        if (picture) {
            return std::nullopt;
        }
        throw;
    }
}

/// The settings in the file at `path`, for Load Preset and a drop on the preview. A picture that
/// carries none is refused with what this window can do with it; every other refusal keeps its
/// own reason (damaged, oversized or ambiguous settings, a cut file, a PDF).
LoadedSettings settings_for_window(const std::filesystem::path& path) {
    const auto no_settings = [&path](const std::string& what_it_is) {
        return FileError("cannot load settings from '" + path.string() + "': " + what_it_is +
                         "; drop it on the palette strip to take its colours");
    };
    try {
        return load_settings_file(path);
    } catch (const NoSettingsError& error) {
        throw no_settings(error.what_it_is());
    } catch (const FileError&) {
        // A picture of a kind the loader knows by no signature is read as a preset and fails as
        // one. PNG and SVG images are read as images, and their errors name the true reason.
        const QByteArray format = picture_format(path);
        if (format.isEmpty() || format == "png" || format.startsWith("svg")) {
            throw;
        }
        throw no_settings("the image carries no Tessvane settings");
    }
}

}  // namespace

void Tessvane::save_preset() {
    // A setting that cannot be read opens no dialog.
    const SettingValues values = model.values();
    const std::optional<std::filesystem::path> path =
        ask_file_to_save(QStringLiteral("Save Preset"), QStringLiteral("json"), preset_folder);
    if (path) {
        save_preset_file(*path, values);
        notice->show_message(written_message(*path, std::nullopt));
    }
}

void Tessvane::load_preset() {
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Load Preset"), SETTINGS_FILE_FILTER, start_folder(preset_folder));
    if (!path) {
        return;
    }
    preset_folder = path->parent_path();
    apply_preset(settings_for_window(*path).settings);
}

std::filesystem::path Tessvane::dropped_file(const QList<QUrl>& urls) const {
    if (urls.isEmpty()) {
        throw FileError("only a file can be dropped here: " + std::string(DROPPABLE));
    }
    if (urls.size() > 1) {
        throw FileError(std::to_string(urls.size()) +
                        " files were dropped; drop one file: " + std::string(DROPPABLE));
    }
    const QUrl& url = urls.front();
    if (!url.isLocalFile()) {
        throw FileError("cannot load '" + url.toDisplayString().toStdString() +
                        "': only a file on this computer can be dropped");
    }
    const std::filesystem::path path = path_of(url.toLocalFile());
    std::error_code unknown;
    if (std::filesystem::is_directory(path, unknown)) {
        throw FileError("cannot load '" + path.string() +
                        "': it is a folder; drop one file: " + std::string(DROPPABLE));
    }
    return path;
}

void Tessvane::load_dropped(const QList<QUrl>& urls) {
    const std::filesystem::path path = dropped_file(urls);
    if (is_swatch_name(path)) {
        throw FileError("cannot load settings from '" + path.string() +
                        "': it is a swatch file; drop it on the palette strip to take its "
                        "colours");
    }
    load_dropped_settings(path, settings_for_window(path));
}

void Tessvane::drop_on_strip(const QList<QUrl>& urls) {
    const std::filesystem::path path = dropped_file(urls);
    if (is_swatch_name(path)) {
        take_photo_colors(path);
        return;
    }
    const std::optional<LoadedSettings> loaded = dropped_settings(path);
    if (loaded) {
        load_dropped_settings(path, *loaded);
    } else {
        take_photo_colors(path);
    }
}

void Tessvane::load_dropped_settings(const std::filesystem::path& path,
                                     const LoadedSettings& loaded) {
    // A preset counts as the preset folder, as a file chosen in Load Preset's dialog does; an
    // image was most likely dropped from wherever images are kept.
    if (loaded.kind == SettingsFileKind::preset) {
        preset_folder = path.parent_path();
    }
    apply_preset(loaded.settings);
}

void Tessvane::apply_preset(const PatternSettings& loaded) {
    // A pattern drawn on a grid far larger than the preview's would hold the window up for many
    // seconds at every render, and there is no smaller way to its shapes: its noise is drawn
    // sample by sample on that grid. The preview draws the same settings at its own size instead,
    // and says so.
    PatternSettings settings = loaded;
    const std::optional<std::int64_t> file_grid = settings.drawing_size;
    const bool too_large =
        file_grid && *file_grid > static_cast<std::int64_t>(MAX_PREVIEW_DRAWING_SIZE);
    if (too_large) {
        settings.drawing_size.reset();
    }
    history.record(QStringLiteral("Load Preset"), [this, &settings] {
        model.replace_settings(StoredSettings(settings));
        model.generate();
    });
    if (too_large) {
        notice->show_message(
            QStringLiteral("This pattern was drawn on a %1-pixel grid, more than the preview "
                           "draws (%2): the preview shows its settings drawn at %3, other "
                           "shapes. tessvane-render --preset draws the file's own.")
                .arg(*file_grid)
                .arg(MAX_PREVIEW_DRAWING_SIZE)
                .arg(SIZE_PREVIEW));
    }
}

}  // namespace tessvane
