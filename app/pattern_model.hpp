// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "color.hpp"
#include "field.hpp"
#include "general_generator.hpp"
#include "palette.hpp"
#include "render_context.hpp"
#include "renderer.hpp"
#include "settings.hpp"
#include "stored_settings.hpp"

namespace tessvane {

/// The tiling `settings` ask for.
inline Tiling tiling_of(const PatternSettings& settings) {
    return settings.seamless ? Tiling::seamless : Tiling::bounded;
}

/// The pattern on show and how to make it again: the settings (readable) and tiling it was
/// rendered from,
/// the general generator as its render found it, the band of every pixel, the colours painting
/// the bands and the fraction of the pixels in each band. The bands let the pattern be repainted
/// in other colours without a render; they are shared, never changed, and may be dropped to save
/// memory, since the rest renders them again.
struct ShownPattern {
    StoredSettings settings;
    Tiling tiling = Tiling::bounded;
    GeneralGenerator generator_before{0};
    std::shared_ptr<const BandImage> bands;
    Palette palette;
    std::vector<double> fractions;

    bool empty() const { return palette.empty(); }
};

/// Everything a user can take back: the stored settings (seamless among them), the general
/// generator, the shown pattern and the palette in use.
struct PatternState {
    StoredSettings settings;
    GeneralGenerator generator{0};
    ShownPattern shown;
    Palette palette;
};

/// The pattern being designed, apart from any widget: the settings as they were stored (the
/// controls' texts, a preset's values) and as read when they changed, the own colours and shares,
/// the tiling, the general generator whose draws make every render, the shown pattern and the palette
/// in use.
///
/// Every change goes through the operations below. Those that change what is shown emit
/// shown_changed once the new pattern is complete; those that replace stored settings emit
/// settings_changed. A failing operation throws and changes nothing it has not said it changes.
class PatternModel : public QObject {
    Q_OBJECT

public:
    explicit PatternModel(std::uint32_t general_seed);

    /// The settings as stored: the six texts, the own colours and the shares.
    const PatternSettings& settings() const { return state_.settings.text(); }

    /// The stored settings as read when they changed; throws UnreadableSetting, the first text
    /// that cannot be read, as read_settings does.
    const SettingValues& values() const { return state_.settings.values(); }

    /// Stores one of the six texts as a control holds it, and reads it, emitting nothing: the
    /// control that changed already shows it. A new text forgets the layer weights and drawing
    /// size that loaded settings fixed: they drew the loaded pattern, not this one.
    void store(std::string PatternSettings::*setting, std::string text);

    /// Replaces every stored setting, as a preset does, and emits settings_changed.
    void replace_settings(StoredSettings settings);

    const ShownPattern& shown() const { return state_.shown; }

    /// The palette of the last render, the preview's or an export's.
    const Palette& palette() const { return state_.palette; }

    /// The tiling of the stored settings: seamless or not.
    Tiling tiling() const { return tiling_of(settings()); }

    GeneralGenerator& generator() { return state_.generator; }

    /// The workers and grid memory of every render of the pattern, kept from one to the next;
    /// views that paint the shown pattern and exports use them too, from any thread.
    RenderContext& context() { return context_; }

    /// All of the state, to be restored later.
    const PatternState& state() const { return state_; }

    /// Makes `state` the model's and emits both signals. A shown pattern whose bands were dropped
    /// is rendered again; `state` keeps the bands so made.
    void restore(PatternState& state);

    /// Sets the seed to I(0, 9999) from the general generator, forgets fixed layer weights and
    /// drawing size (see store) and emits settings_changed.
    void randomize_seed();

    /// Renders the stored settings at the preview's size and shows the result. Throws the
    /// render's errors (UnreadableSetting, SettingOutOfRange) before anything changes.
    void generate();

    /// Stores the tiling (the settings' seamless) and renders the shown pattern again with it from
    /// the same draws: the same settings and colours, the generator left as it is. With nothing
    /// shown yet, only stores it.
    void set_tiling(Tiling tiling);

    /// Stores the cells across a digital pattern (none: smooth) and renders the shown pattern
    /// again with them from the same draws, as set_tiling does. Throws SettingOutOfRange, changing
    /// nothing, for a count outside 1..SIZE_PREVIEW.
    void set_cells(std::optional<std::int64_t> cells);

    /// Makes `color` band `band`'s own colour (the bands below it without one take theirs from
    /// the shown palette, so they keep their look) and repaints the shown bands with it. Throws
    /// std::logic_error when the shown pattern has no such band.
    void set_band_color(std::size_t band, Color color);

    /// Clears the own colours and repaints the shown bands in their template's colours.
    void clear_own_colors();

    /// Sets the own colours and shares, as a photo gives them.
    void set_colors_and_shares(std::vector<Color> colors, std::vector<double> shares);

    /// Sets the shares of the bands in use to equal ones, 1/n each for n bands.
    void set_equal_shares();

    /// Clears the shares: bands of equal value ranges, as the template has them.
    void clear_shares();

    /// The palette of the stored template, colour count and seed; reseeds the general generator.
    /// Throws UnreadableSetting when the settings cannot be read, SettingOutOfRange for a seed
    /// outside 0..4294967295.
    Palette generate_palette();

    /// The pattern field of the stored settings at `size`.
    Field multi_layer_field(std::size_t size);

    /// Renders the stored settings at `size`, making its palette the one in use.
    Image render(std::size_t size);

    /// The stored settings' field, colours and band edges at `size`, making its palette the one
    /// in use. Throws like generate.
    BandedField render_field(std::size_t size);

signals:
    void settings_changed();
    void shown_changed();

private:
    /// Makes the shown palette the one in use and emits shown_changed.
    void show_recoloured();

    /// Renders the bands of `again` from its draws and shows it, in its palette.
    void show_again(ShownPattern again);

    RenderContext context_;
    PatternState state_;
};

/// The bands of `shown` made again from its settings, tiling and generator, in `context`.
std::shared_ptr<const BandImage> render_bands_again(RenderContext& context,
                                                    const ShownPattern& shown);

}  // namespace tessvane
