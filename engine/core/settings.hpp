// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color.hpp"
#include "errors.hpp"
#include "number_text.hpp"

namespace tessvane {

inline constexpr std::size_t SIZE_PREVIEW = 1024;
inline constexpr std::size_t SIZE_EXPORT = 2048;

/// Bounds a render enforces before anything is drawn.
inline constexpr std::int64_t MAX_LAYERS = 64;
/// The most cells a digital pattern may have across; a render also needs as many pixels.
inline constexpr std::int64_t MAX_CELLS = 16384;
inline constexpr std::int64_t MAX_COLOR_COUNT = 256;
inline constexpr std::int64_t MAX_SEED = 4294967295;
/// The grids a pattern may be drawn on, in pixels a side.
inline constexpr std::int64_t MIN_DRAWING_SIZE = 2;
inline constexpr std::int64_t MAX_DRAWING_SIZE = 16384;

/// The settings of a pattern. The six texts are kept exactly as they were stored (a slider's
/// position, the seed field's text, a preset's value) and converted only when read; the two
/// optional lists are kept as given, an empty list meaning "not set".
struct PatternSettings {
    /// The template's name. (`template` is a C++ keyword.)
    std::string template_name = "Ocean";
    std::string seed = "0";
    std::string layers = "3";
    std::string scale = "6.0";
    std::string angular_strength = "0.2";
    std::string color_count = "2";
    /// Own colours: band i is painted with colors[i] where it exists, else with the template's
    /// colour i. Entries beyond the colour count are kept and unused.
    std::vector<Color> colors;
    /// Relative areas of the bands, each positive: band i covers shares[i] / (sum of the shares in
    /// use) of the pixels. A band without an entry gets the mean of the given shares; entries
    /// beyond the colour count are kept and unused. Empty: bands of equal value ranges.
    std::vector<double> shares;
    /// The pattern tiles without a seam (Tiling::seamless). Kept in presets only when set.
    bool seamless = false;
    /// Digital pattern: the image cut into cells x cells squares of one colour each (see
    /// apply_cells). Not set: the smooth pattern.
    std::optional<std::int64_t> cells;
    /// The smallest patch of one colour, in pixels, that a render keeps (see
    /// remove_small_patches). Not set: patches of any size stay.
    std::optional<double> min_feature;
    /// The weight of each layer (see multi_layer_field), one a layer. Empty: drawn from the
    /// general generator by each render, as the pattern's settings alone do not fix them. Images
    /// keep the weights their pattern was drawn with, so that they draw it again exactly; preset
    /// files never hold them.
    std::vector<double> layer_weights;
    /// The grid the pattern is drawn on, in pixels a side (see multi_layer_field). Not set: each
    /// image is drawn at its own size. Kept, as the weights, by images and not by presets.
    std::optional<std::int64_t> drawing_size;

    friend bool operator==(const PatternSettings&, const PatternSettings&) = default;
};

/// The settings as read: integers and reals, before any range check.
struct SettingValues {
    std::string template_name;
    std::int64_t seed = 0;
    std::int64_t layers = 0;
    double scale = 0.0;
    double angular_strength = 0.0;
    std::int64_t color_count = 0;
    std::vector<Color> colors;
    std::vector<double> shares;
    bool seamless = false;
    std::optional<std::int64_t> cells;
    std::optional<double> min_feature;
    std::vector<double> layer_weights;
    std::optional<std::int64_t> drawing_size;

    friend bool operator==(const SettingValues&, const SettingValues&) = default;
};

/// `text` in double quotes for a message, a long text cut after 60 characters (followed by its
/// length in characters) so that a huge value does not make a huge message.
std::string quoted_for_message(std::string_view text);

/// Reads an integer setting: an integer text gives that integer, a real text gives the real
/// truncated toward zero. Throws UnreadableSetting naming `name` and the text otherwise, and when
/// the value does not fit 64 bits.
std::int64_t read_integer_setting(std::string_view name, std::string_view text);

/// Reads a real setting. Throws UnreadableSetting naming `name` and the text when it is no finite
/// real.
double read_real_setting(std::string_view name, std::string_view text);

/// Reads the six settings in their order, throwing UnreadableSetting at the first that fails, and
/// copies the own colours and shares.
SettingValues read_settings(const PatternSettings& settings);

/// Throws SettingOutOfRange, naming the setting and the value, unless the values can be rendered:
/// seed in 0..4294967295, layers in 1..64, colour count in 1..256, region scale above 0, every
/// share a finite number above 0, cells (when set) in 1..MAX_CELLS, a minimum feature (when set)
/// a finite number of at least 0, layer weights (when set) one a layer, each a finite number above
/// 0, a drawing size (when set) in MIN/MAX_DRAWING_SIZE. For a caller that refuses settings before
/// it takes them (a dialog not opened, a change not stored); what renders takes RenderableSettings
/// instead.
void check_renderable(const SettingValues& values);

/// Settings a render can use: made only from values that pass check_renderable, so that the
/// functions that take them (the field, the render, the seed search) check nothing again. Made
/// once where settings come in (the command line, the window, a test) and passed down.
class RenderableSettings {
public:
    /// Throws SettingOutOfRange as check_renderable does.
    explicit RenderableSettings(SettingValues values);

    const SettingValues& values() const { return values_; }

    /// The seed as the generators take it.
    std::uint32_t seed() const { return static_cast<std::uint32_t>(values_.seed); }

    /// The same settings with another seed. Every 32-bit seed is in range, so nothing is checked.
    RenderableSettings with_seed(std::uint32_t seed) const;

    friend bool operator==(const RenderableSettings&, const RenderableSettings&) = default;

private:
    SettingValues values_;
};

/// read_settings, then RenderableSettings: throws UnreadableSetting for the first text that
/// cannot be read, then SettingOutOfRange for the first value a render cannot use.
RenderableSettings read_renderable(const PatternSettings& settings);

/// The seed as the generators take it; throws SettingOutOfRange outside 0..4294967295.
std::uint32_t checked_seed(std::int64_t seed);

}  // namespace tessvane
