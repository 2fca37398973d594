// SPDX-License-Identifier: GPL-3.0-or-later
// The window's colour actions, on the palette strip: a band's colour, the shares, colours from a
// photo or a swatch file, and the colours copied or saved as swatches.
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "file_choice.hpp"
#include "notice.hpp"
#include "photo_file.hpp"
#include "swatches.hpp"
#include "tessvane.hpp"
#include "window_text.hpp"

namespace tessvane {

namespace {

/// What Colours from Photo offers: the photos and the swatch files.
QString colors_filter() {
    return QStringLiteral("Images and swatches (") + picture_patterns() +
           QStringLiteral(" *.gpl *.ase);;Swatches (*.gpl *.ase);;All files (*)");
}

}  // namespace

void Tessvane::choose_band_color(std::size_t band) {
    const Palette& shown = model.shown().palette;
    if (band >= shown.size() || !model.shown().bands) {
        throw std::logic_error("the shown pattern has no band " + std::to_string(band + 1));
    }
    const Color current = shown[band];
    const std::optional<QColor> chosen =
        dialogs->choose_color(&root, QStringLiteral("Colour of Band %1").arg(band + 1),
                              QColor(current.red, current.green, current.blue));
    if (!chosen) {
        return;
    }
    const QColor rgb = chosen->toRgb();
    const Color color{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                      static_cast<std::uint8_t>(rgb.blue())};
    history.record(QStringLiteral("Choose Colour"),
                   [this, band, color] { model.set_band_color(band, color); });
}

void Tessvane::equal_shares() {
    history.record(QStringLiteral("Equal Shares"), [this] {
        model.set_equal_shares();
        model.generate();
    });
}

void Tessvane::template_shares() {
    history.record(QStringLiteral("Template Shares"), [this] {
        model.clear_shares();
        model.generate();
    });
}

void Tessvane::template_colors() {
    history.record(QStringLiteral("Template Colours"), [this] { model.clear_own_colors(); });
}

void Tessvane::copy_colors() {
    if (model.shown().palette.empty()) {
        throw std::logic_error("there are no colours to copy yet");
    }
    std::string lines;
    for (const Color color : model.shown().palette) {
        lines += hex_color(color) + '\n';
    }
    QGuiApplication::clipboard()->setText(text_of(lines));
}

void Tessvane::save_swatches() {
    const ShownPattern& shown = model.shown();
    if (shown.empty()) {
        throw std::logic_error("there are no colours to save yet");
    }
    const std::optional<std::filesystem::path> path =
        ask_file_to_save(QStringLiteral("Save Swatches"), QStringLiteral("gpl"), export_folder);
    if (!path) {
        return;
    }
    // Named as the shown pattern was rendered, whatever the controls hold since.
    const SettingValues& rendered = shown.settings.values();
    const std::string title = rendered.template_name + " " + std::to_string(rendered.seed);
    write_swatch_file(*path, title, band_swatches(title, shown.palette, shown.fractions));
    notice->show_message(written_message(*path, std::nullopt));
}

void Tessvane::colors_from_photo() {
    // A colour count that cannot be read opens no dialog.
    model.values();
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Colours from Photo"), colors_filter(), start_folder(photo_folder));
    if (path) {
        take_photo_colors(*path);
    }
}

void Tessvane::take_photo_colors(const std::filesystem::path& path) {
    // Remembered even when the file cannot be read: the user chose the place.
    photo_folder = path.parent_path();
    if (is_swatch_name(path)) {
        // A palette names the pattern's colours: their count and an equal share each.
        PatternSettings text = model.settings();
        text.colors = load_swatch_file(path);
        const std::size_t count = std::min<std::size_t>(text.colors.size(), MAX_COLOR_COUNT);
        text.color_count = std::to_string(count);
        text.shares.assign(count, 1.0 / static_cast<double>(count));
        const StoredSettings taken(std::move(text));
        // Checked before the step: settings that cannot be rendered are not stored.
        check_renderable(taken.values());
        history.record(QStringLiteral("Colours from Swatches"), [this, &taken] {
            model.replace_settings(taken);
            model.generate();
        });
        return;
    }
    const SettingValues values = model.values();
    const PhotoColors taken =
        tessvane::colors_from_photo(path, static_cast<std::size_t>(values.color_count));
    history.record(QStringLiteral("Colours from Photo"), [this, &taken] {
        model.set_colors_and_shares(taken.colors, taken.shares);
        model.generate();
    });
}

}  // namespace tessvane
