// SPDX-License-Identifier: GPL-3.0-or-later
#include "pattern_model.hpp"

#include <stdexcept>
#include <utility>

#include "recolor.hpp"

namespace tessvane {

PatternModel::PatternModel(std::uint32_t general_seed) : generator_(general_seed) {
    settings_.seed = std::to_string(generator_.integer_between(0, 9999));
}

void PatternModel::store(std::string PatternSettings::*setting, std::string text) {
    settings_.*setting = std::move(text);
}

void PatternModel::replace_settings(PatternSettings settings) {
    settings_ = std::move(settings);
    emit settings_changed();
}

void PatternModel::randomize_seed() {
    settings_.seed = std::to_string(generator_.integer_between(0, 9999));
    emit settings_changed();
}

void PatternModel::generate() {
    // The render, split so that the band of every pixel is kept for repainting without a render.
    const PatternSettings rendered = settings_;
    BandedField banded = tessvane::render_field(SIZE_PREVIEW, rendered, generator_);
    // Nothing below fails but for memory; the shown pattern's buffers take the new one.
    band_image(banded.field, banded.edges, shown_.bands);
    palette_ = std::move(banded.palette);
    shown_.palette = palette_;
    shown_.fractions = band_fractions(shown_.bands, palette_.size());
    shown_.settings = rendered;
    emit shown_changed();
}

void PatternModel::set_band_color(std::size_t band, Color color) {
    if (band >= shown_.palette.size() || shown_.bands.bands.empty()) {
        throw std::logic_error("the shown pattern has no band " + std::to_string(band + 1));
    }
    settings_.colors = with_band_color(settings_.colors, shown_.palette, band, color);
    shown_.palette[band] = color;
    show_recoloured();
}

void PatternModel::clear_own_colors() {
    settings_.colors.clear();
    if (shown_.bands.bands.empty()) {
        return;
    }
    // The shown pattern's own template palette, drawn as its render drew it. That render left the
    // generator where this leaves it, so the next Generate is as it would have been.
    const SettingValues shown = read_settings(shown_.settings);
    shown_.palette = tessvane::generate_palette(shown.template_name, shown.color_count,
                                                checked_seed(shown.seed), generator_);
    show_recoloured();
}

void PatternModel::set_colors_and_shares(std::vector<Color> colors, std::vector<double> shares) {
    settings_.colors = std::move(colors);
    settings_.shares = std::move(shares);
}

void PatternModel::clear_shares() { settings_.shares.clear(); }

void PatternModel::show_recoloured() {
    palette_ = shown_.palette;
    emit shown_changed();
}

Palette PatternModel::generate_palette() {
    const std::int64_t count = read_integer_setting("color count", settings_.color_count);
    const std::uint32_t palette_seed = checked_seed(read_integer_setting("seed", settings_.seed));
    return tessvane::generate_palette(settings_.template_name, count, palette_seed, generator_);
}

Field PatternModel::multi_layer_field(std::size_t size) {
    return tessvane::multi_layer_field(size, read_settings(settings_), generator_);
}

Image PatternModel::render(std::size_t size) {
    Rendering rendering = tessvane::render(size, settings_, generator_);
    palette_ = std::move(rendering.palette);
    return std::move(rendering.image);
}

BandedField PatternModel::render_field(std::size_t size) {
    BandedField banded = tessvane::render_field(size, settings_, generator_);
    palette_ = banded.palette;
    return banded;
}

}  // namespace tessvane
