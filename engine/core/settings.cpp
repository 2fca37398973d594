// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "utf8.hpp"

namespace tessvane {

// Turns the stored texts of a pattern's settings into numbers and refuses those a render cannot
// use, in two separate steps. read_settings converts without looking at ranges, and
// check_renderable then compares the values with their limits; each stops with an exception at the
// first failure. RenderableSettings runs the second step in its constructor, and read_renderable
// chains both. The readers quote an unusable text through quoted_for_message, which bounds how
// much of it is shown.
std::string quoted_for_message(std::string_view text) {
    constexpr std::size_t SHOWN = 60;
    std::string quoted(1, '"');
    if (text.size() <= SHOWN) {
        quoted.append(text).push_back('"');
        return quoted;
    }
    // Characters as UTF-8 reads them; a byte that starts none counts as one.
    std::size_t cut = 0;
    std::size_t characters = 0;
    // The walk goes on to the end of the text to count its characters, while cut stays at the last
    // character boundary within the first 60 bytes. With 59 ASCII letters before a two-byte
    // character, i goes from 59 to 61, so cut stays 59 and the character is not split.
    for (std::size_t i = 0; i < text.size(); ++characters) {
        // The minimum of 1 keeps the walk moving where utf8_sequence_length gives 0 for a
        // malformed byte; without it the loop would never end.
        i += std::max<std::size_t>(1, utf8_sequence_length(text, i));
        if (i <= SHOWN) {
            cut = i;
        }
    }
    quoted.append(text.substr(0, cut));
    quoted.append("\u2026\" (").append(std::to_string(characters)).append(" characters)");
    return quoted;
}

std::int64_t read_integer_setting(std::string_view name, std::string_view text) {
    // The integer reading comes first because a double holds only 53 significant bits:
    // 9007199254740993 would come back as 9007199254740992 through the real one.
    if (const auto integer = parse_integer(text)) {
        return *integer;
    }
    if (const auto real = parse_real(text)) {
        // 4.9 gives 4 and -2.7 gives -2. The range is tested before the cast because converting a
        // double that does not fit std::int64_t is undefined behaviour; a NaN fails the test and
        // ends in the throw below.
        const double truncated = std::trunc(*real);
        // 2^63 itself does not fit; every double below it in magnitude does after truncation.
        if (truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0) {
            return static_cast<std::int64_t>(truncated);
        }
        throw UnreadableSetting(std::string(name) + " " + quoted_for_message(text) +
                                " is too large to be read as a whole number");
    }
    throw UnreadableSetting(std::string(name) + " must be a number, got " +
                            quoted_for_message(text));
}

double read_real_setting(std::string_view name, std::string_view text) {
    if (const auto real = parse_real(text)) {
        return *real;
    }
    throw UnreadableSetting(std::string(name) + " must be a number, got " +
                            quoted_for_message(text));
}

SettingValues read_settings(const PatternSettings& settings) {
    SettingValues values;
    values.template_name = settings.template_name;
    values.seed = read_integer_setting("seed", settings.seed);
    values.layers = read_integer_setting("layers", settings.layers);
    values.scale = read_real_setting("region scale", settings.scale);
    values.angular_strength = read_real_setting("angular breakup", settings.angular_strength);
    values.color_count = read_integer_setting("color count", settings.color_count);
    values.colors = settings.colors;
    values.shares = settings.shares;
    values.seamless = settings.seamless;
    values.cells = settings.cells;
    values.min_feature = settings.min_feature;
    values.layer_weights = settings.layer_weights;
    values.drawing_size = settings.drawing_size;
    return values;
}

std::uint32_t checked_seed(std::int64_t seed) {
    // The comparison is made on 64 bits, before the narrowing: 4294967296 would otherwise turn
    // into seed 0.
    if (seed < 0 || seed > MAX_SEED) {
        throw SettingOutOfRange("seed must be between 0 and 4294967295, got " +
                                std::to_string(seed));
    }
    return static_cast<std::uint32_t>(seed);
}

namespace {

/// Any real as a message shows it, the ones that have no number text included.
std::string shown_real(double value) {
    return std::isfinite(value) ? format_real(value)
           : std::isnan(value)  ? "nan"
           : value > 0.0        ? "inf"
                                : "-inf";
}

}  // namespace

void check_renderable(const SettingValues& values) {
    checked_seed(values.seed);
    if (values.layers < 1 || values.layers > MAX_LAYERS) {
        throw SettingOutOfRange("layers must be between 1 and " + std::to_string(MAX_LAYERS) +
                                ", got " + std::to_string(values.layers));
    }
    // Written as a negated comparison so that a NaN, for which scale > 0.0 is false, is refused
    // too.
    if (!(values.scale > 0.0)) {
        throw SettingOutOfRange("region scale must be greater than 0, got " +
                                format_real(values.scale));
    }
    if (values.color_count < 1 || values.color_count > MAX_COLOR_COUNT) {
        throw SettingOutOfRange("color count must be between 1 and " +
                                std::to_string(MAX_COLOR_COUNT) + ", got " +
                                std::to_string(values.color_count));
    }
    for (std::size_t i = 0; i < values.shares.size(); ++i) {
        const double share = values.shares[i];
        if (!(share > 0.0 && std::isfinite(share))) {
            throw SettingOutOfRange("share " + std::to_string(i + 1) +
                                    " must be a positive number, got " + shown_real(share));
        }
    }
    if (values.cells && (*values.cells < 1 || *values.cells > MAX_CELLS)) {
        throw SettingOutOfRange("cells must be between 1 and " + std::to_string(MAX_CELLS) +
                                ", got " + std::to_string(*values.cells));
    }
    // Zero passes here, unlike for a share or a layer weight; a NaN or an infinity does not.
    if (values.min_feature && !(*values.min_feature >= 0.0 && std::isfinite(*values.min_feature))) {
        throw SettingOutOfRange(
            "the minimum feature must be a number of pixels of at least 0, got " +
            shown_real(*values.min_feature));
    }
    if (!values.layer_weights.empty()) {
        // The cast to unsigned relies on the check above that layers is at least 1; a negative
        // count would wrap to a huge one.
        if (values.layer_weights.size() != static_cast<std::uint64_t>(values.layers)) {
            throw SettingOutOfRange("layer weights must be one a layer, " +
                                    std::to_string(values.layers) + " for " +
                                    std::to_string(values.layers) + " layers, got " +
                                    std::to_string(values.layer_weights.size()));
        }
        for (std::size_t i = 0; i < values.layer_weights.size(); ++i) {
            const double weight = values.layer_weights[i];
            if (!(weight > 0.0 && std::isfinite(weight))) {
                throw SettingOutOfRange("layer weight " + std::to_string(i + 1) +
                                        " must be a positive number, got " + shown_real(weight));
            }
        }
    }
    if (values.drawing_size &&
        (*values.drawing_size < MIN_DRAWING_SIZE || *values.drawing_size > MAX_DRAWING_SIZE)) {
        throw SettingOutOfRange("the drawing size must be between " +
                                std::to_string(MIN_DRAWING_SIZE) + " and " +
                                std::to_string(MAX_DRAWING_SIZE) + " pixels, got " +
                                std::to_string(*values.drawing_size));
    }
}

RenderableSettings::RenderableSettings(SettingValues values) : values_(std::move(values)) {
    // The check reads the member because the parameter has been moved from. If it throws,
    // construction fails, so no object holding refused values comes to exist.
    check_renderable(values_);
}

RenderableSettings RenderableSettings::with_seed(std::uint32_t seed) const {
    RenderableSettings seeded = *this;
    seeded.values_.seed = seed;
    return seeded;
}

RenderableSettings read_renderable(const PatternSettings& settings) {
    // The whole reading finishes before any range is looked at: seed "-1" with layers "abc"
    // reports the layers text, not the seed.
    return RenderableSettings(read_settings(settings));
}

}  // namespace tessvane
