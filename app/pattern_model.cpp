// SPDX-License-Identifier: GPL-3.0-or-later
#include "pattern_model.hpp"

#include <stdexcept>
#include <utility>

#include "recolor.hpp"

namespace tessvane {

namespace {

/// `banded`'s bands, in `reused`'s memory when nothing else holds it: a window showing one
/// pattern after another, with no history keeping the old one, touches no fresh memory.
std::shared_ptr<const BandImage> bands_of(WorkerPool& workers, const BandedField& banded,
                                          std::shared_ptr<const BandImage> reused) {
    std::shared_ptr<BandImage> bands;
    if (reused && reused.use_count() == 1) {
        bands = std::const_pointer_cast<BandImage>(std::move(reused));
    } else {
        bands = std::make_shared<BandImage>();
    }
    band_image(workers, banded.field, banded.edges, *bands);
    return bands;
}

}  // namespace

std::shared_ptr<const BandImage> render_bands_again(RenderContext& context,
                                                    const ShownPattern& shown) {
    GeneralGenerator generator = shown.generator_before;
    const BandedField banded =
        tessvane::render_field(context, SIZE_PREVIEW, RenderableSettings(shown.settings.values()),
                               generator, shown.tiling);
    return bands_of(context.workers(), banded, nullptr);
}

PatternModel::PatternModel(std::uint32_t general_seed) {
    state_.generator.seed(general_seed);
    state_.settings.set_text(&PatternSettings::seed,
                             std::to_string(state_.generator.integer_between(0, 9999)));
}

void PatternModel::store(std::string PatternSettings::*setting, std::string text) {
    if (state_.settings.text().*setting == text) {
        return;
    }
    // The weights and drawing size a loaded image fixed belong to its pattern: another setting
    // makes another pattern, drawn as any other.
    state_.settings.set_drawing({}, std::nullopt);
    state_.settings.set_text(setting, std::move(text));
}

void PatternModel::replace_settings(StoredSettings settings) {
    state_.settings = std::move(settings);
    emit settings_changed();
}

void PatternModel::restore(PatternState& state) {
    if (!state.shown.empty() && !state.shown.bands) {
        state.shown.bands = render_bands_again(context_, state.shown);
    }
    state_ = state;
    emit settings_changed();
    emit shown_changed();
}

void PatternModel::randomize_seed() {
    state_.settings.set_drawing({}, std::nullopt);
    state_.settings.set_text(&PatternSettings::seed,
                             std::to_string(state_.generator.integer_between(0, 9999)));
    emit settings_changed();
}

void PatternModel::generate() {
    // The render, split so that the band of every pixel is kept for repainting without a render.
    const StoredSettings rendered = state_.settings;
    GeneralGenerator before = state_.generator;
    BandedField banded = tessvane::render_field(
        context_, SIZE_PREVIEW, RenderableSettings(rendered.values()), state_.generator, tiling());
    // Nothing below fails but for memory.
    ShownPattern& shown = state_.shown;
    shown.bands = bands_of(context_.workers(), banded, std::move(shown.bands));
    state_.palette = std::move(banded.palette);
    shown.palette = state_.palette;
    shown.fractions = band_fractions(*shown.bands, state_.palette.size());
    shown.settings = rendered;
    shown.tiling = tiling();
    shown.generator_before = std::move(before);
    emit shown_changed();
}

void PatternModel::set_tiling(Tiling tiling) {
    state_.settings.set_seamless(tiling == Tiling::seamless);
    ShownPattern& shown = state_.shown;
    if (shown.empty() || shown.tiling == tiling) {
        return;
    }
    // The same draws in the other tiling: the same weights and colours, and the generator ends
    // where the shown render left it, whichever the tiling.
    ShownPattern again = shown;
    again.tiling = tiling;
    again.settings.set_seamless(tiling == Tiling::seamless);
    show_again(std::move(again));
}

void PatternModel::set_cells(std::optional<std::int64_t> cells) {
    if (cells && (*cells < 1 || *cells > static_cast<std::int64_t>(SIZE_PREVIEW))) {
        throw SettingOutOfRange("cells must be between 1 and the preview's size " +
                                std::to_string(SIZE_PREVIEW) + ", got " + std::to_string(*cells));
    }
    state_.settings.set_cells(cells);
    const ShownPattern& shown = state_.shown;
    if (shown.empty() || shown.settings.text().cells == cells) {
        return;
    }
    // The same draws cut into cells: the shapes the user was looking at, made digital.
    ShownPattern again = shown;
    again.settings.set_cells(cells);
    show_again(std::move(again));
}

void PatternModel::show_again(ShownPattern again) {
    again.bands = render_bands_again(context_, again);
    again.fractions = band_fractions(*again.bands, again.palette.size());
    state_.shown = std::move(again);
    show_recoloured();
}

void PatternModel::set_band_color(std::size_t band, Color color) {
    ShownPattern& shown = state_.shown;
    if (band >= shown.palette.size() || !shown.bands) {
        throw std::logic_error("the shown pattern has no band " + std::to_string(band + 1));
    }
    state_.settings.set_colors(with_band_color(settings().colors, shown.palette, band, color));
    shown.palette[band] = color;
    show_recoloured();
}

void PatternModel::clear_own_colors() {
    state_.settings.set_colors({});
    ShownPattern& shown = state_.shown;
    if (shown.empty()) {
        return;
    }
    // The shown pattern's own template palette, drawn as its render drew it. That render left the
    // generator where this leaves it, so the next Generate is as it would have been.
    const SettingValues& values = shown.settings.values();
    shown.palette = tessvane::generate_palette(values.template_name, values.color_count,
                                               checked_seed(values.seed), state_.generator);
    show_recoloured();
}

void PatternModel::set_colors_and_shares(std::vector<Color> colors, std::vector<double> shares) {
    state_.settings.set_colors(std::move(colors));
    state_.settings.set_shares(std::move(shares));
}

void PatternModel::set_equal_shares() {
    // Only a colour count a render takes gives the number of shares.
    const RenderableSettings renderable(state_.settings.values());
    const auto count = static_cast<std::size_t>(renderable.values().color_count);
    state_.settings.set_shares(std::vector<double>(count, 1.0 / static_cast<double>(count)));
}

void PatternModel::clear_shares() { state_.settings.set_shares({}); }

void PatternModel::show_recoloured() {
    state_.palette = state_.shown.palette;
    emit shown_changed();
}

Palette PatternModel::generate_palette() {
    const SettingValues& read = values();
    return tessvane::generate_palette(read.template_name, read.color_count,
                                      checked_seed(read.seed), state_.generator);
}

Field PatternModel::multi_layer_field(std::size_t size) {
    return tessvane::multi_layer_field(context_, size, RenderableSettings(values()),
                                       state_.generator, tiling());
}

Image PatternModel::render(std::size_t size) {
    Rendering rendering =
        tessvane::render(context_, size, RenderableSettings(values()), state_.generator, tiling());
    state_.palette = std::move(rendering.palette);
    return std::move(rendering.image);
}

BandedField PatternModel::render_field(std::size_t size) {
    BandedField banded = tessvane::render_field(context_, size, RenderableSettings(values()),
                                                state_.generator, tiling());
    state_.palette = banded.palette;
    return banded;
}

}  // namespace tessvane
