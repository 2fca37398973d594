// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_input_check.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "errors.hpp"
#include "file_error.hpp"
#include "input_fault.hpp"
#include "palette.hpp"
#include "preset_file.hpp"
#include "preset_text.hpp"
#include "renderer.hpp"
#include "settings.hpp"
#include "utf8.hpp"

namespace tessvane {

namespace {

constexpr std::string_view SOURCE = "fuzz input";

/// A message longer than this is no message a user can read: it must be quoting the input.
constexpr std::size_t MAX_MESSAGE_BYTES = 500;

struct Reading {
    std::string_view name;  // as read_settings names the setting
    std::string PatternSettings::*text;
    bool integer;
};

constexpr std::array<Reading, 5> READINGS = {{
    {"seed", &PatternSettings::seed, true},
    {"layers", &PatternSettings::layers, true},
    {"region scale", &PatternSettings::scale, false},
    {"angular breakup", &PatternSettings::angular_strength, false},
    {"color count", &PatternSettings::color_count, true},
}};

/// The message of an error that refused the input, once it is known to be one a user can read.
std::string refusal(const std::exception& error) {
    const std::string message = error.what();
    require(!message.empty(), "an error refused the input without a message");
    require(message.size() <= MAX_MESSAGE_BYTES,
            "an error message of " + std::to_string(message.size()) +
                " bytes: " + message.substr(0, MAX_MESSAGE_BYTES) + "...");
    require(is_valid_utf8(message), "an error message that is not valid UTF-8: " + message);
    return message;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_values(const SettingValues& a, const SettingValues& b) {
    return a.template_name == b.template_name && a.seed == b.seed && a.layers == b.layers &&
           same_bits(a.scale, b.scale) && same_bits(a.angular_strength, b.angular_strength) &&
           a.color_count == b.color_count;
}

/// Reads each numeric member alone by its rule and checks that read_settings agrees. Returns the
/// message of the first member that does not read, or an empty string.
std::string read_each_member(const PatternSettings& settings, SettingValues& values) {
    std::string first_failure;
    std::array<std::int64_t, READINGS.size()> integers{};
    std::array<double, READINGS.size()> reals{};
    for (std::size_t i = 0; i < READINGS.size(); ++i) {
        const Reading& reading = READINGS[i];
        const std::string& text = settings.*reading.text;
        try {
            if (reading.integer) {
                integers[i] = read_integer_setting(reading.name, text);
            } else {
                reals[i] = read_real_setting(reading.name, text);
            }
        } catch (const UnreadableSetting& error) {
            const std::string message = refusal(error);
            if (first_failure.empty()) {
                first_failure = message;
            }
        }
        // The other rule too, on every text: only its errors matter here.
        try {
            if (reading.integer) {
                read_real_setting(reading.name, text);
            } else {
                read_integer_setting(reading.name, text);
            }
        } catch (const UnreadableSetting& error) {
            refusal(error);
        }
    }

    try {
        values = read_settings(settings);
    } catch (const UnreadableSetting& error) {
        const std::string message = refusal(error);
        require(message == first_failure, "read_settings refused with \"" + message +
                                              "\" where the first member that fails says \"" +
                                              first_failure + "\"");
        return message;
    }
    require(first_failure.empty(),
            "read_settings accepted what one member refused: \"" + first_failure + "\"");
    require(values.template_name == settings.template_name,
            "read_settings changed the template name");
    const std::array<std::int64_t, READINGS.size()> read_integers = {values.seed, values.layers, 0,
                                                                     0, values.color_count};
    const std::array<double, READINGS.size()> read_reals = {0.0, 0.0, values.scale,
                                                            values.angular_strength, 0.0};
    for (std::size_t i = 0; i < READINGS.size(); ++i) {
        require(integers[i] == read_integers[i] && same_bits(reals[i], read_reals[i]),
                "read_settings reads " + std::string(READINGS[i].name) +
                    " differently from reading it alone");
    }
    return {};
}

/// Saving the read values and loading the text again must give them back.
void check_round_trip(const SettingValues& values) {
    std::string text;
    try {
        text = preset_text(values);
    } catch (const std::exception& error) {
        throw InputFault{std::string("values that were read cannot be saved: ") + error.what()};
    }
    SettingValues reloaded;
    try {
        reloaded = read_settings(parse_preset(text, SOURCE));
    } catch (const std::exception& error) {
        throw InputFault{"the saved text does not load: " + std::string(error.what()) + "\n" +
                         text};
    }
    require(same_values(reloaded, values), "the saved text loads to other values:\n" + text);
}

void check_rendering(const Rendering& rendering, const Palette& palette) {
    const Image& image = rendering.image;
    require(image.size == SIZE_CHECK && image.rgb.size() == SIZE_CHECK * SIZE_CHECK * 3,
            "the image is " + std::to_string(image.size) + " pixels square with " +
                std::to_string(image.rgb.size()) + " bytes");
    require(rendering.palette == palette, "the render's palette differs from generate_palette's");
    for (std::size_t row = 0; row < image.size; ++row) {
        for (std::size_t column = 0; column < image.size; ++column) {
            const Color color = image.pixel(row, column);
            require(std::find(palette.begin(), palette.end(), color) != palette.end(),
                    "pixel (" + std::to_string(row) + ", " + std::to_string(column) + ") is " +
                        hex_color(color) + ", which is not in the palette");
        }
    }
}

/// Takes the input as far as it goes; returns the message that refused it, or an empty string
/// when it rendered.
std::string take_input(std::string_view bytes) {
    PatternSettings settings;
    try {
        settings = parse_preset(bytes, SOURCE);
    } catch (const PresetError& error) {
        const std::string message = refusal(error);
        require(message.find("'" + std::string(SOURCE) + "'") != std::string::npos,
                "a preset error that does not name the file: " + message);
        return message;
    }

    SettingValues values;
    if (std::string unread = read_each_member(settings, values); !unread.empty()) {
        return unread;
    }
    check_round_trip(values);

    std::optional<RenderableSettings> renderable;
    try {
        renderable.emplace(values);
    } catch (const SettingOutOfRange& error) {
        return refusal(error);
    }

    // As tessvane-render does it: the palette first, so that the render starts from the state the
    // palette leaves, which is also the state the render leaves; a second render must repeat it.
    GeneralGenerator generator(0);
    const Palette palette = generate_palette(values.template_name, values.color_count,
                                             renderable->seed(), generator);
    require(palette.size() == static_cast<std::size_t>(values.color_count),
            std::to_string(palette.size()) + " colours for a colour count of " +
                std::to_string(values.color_count));
    Rendering first;
    try {
        first = render(SIZE_CHECK, *renderable, generator);
    } catch (const SettingOutOfRange& error) {
        return refusal(error);
    }
    check_rendering(first, palette);
    const Rendering second = render(SIZE_CHECK, *renderable, generator);
    check_rendering(second, palette);
    require(second.image.rgb == first.image.rgb, "a second render paints another image");
    return {};
}

}  // namespace

InputVerdict examine_preset_input(std::string_view bytes) {
    InputVerdict verdict;
    verdict.fault = fault_of([&] { verdict.rejection = take_input(bytes); });
    return verdict;
}

void check_preset_input(std::string_view bytes) {
    abort_on_fault("preset input", examine_preset_input(bytes).fault);
}

}  // namespace tessvane
