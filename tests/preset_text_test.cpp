// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "file_error.hpp"
#include "fixtures.hpp"
#include "preset_file.hpp"

namespace tessvane {
namespace {

using namespace std::string_literals;

// Checks how pattern settings become JSON text, and which values are refused. Settings come from
// fixtures or from the defaults, get changed field by field, and the text of preset_text or
// image_preset_text is compared as a whole string, so key order, spacing and number format all
// count. The string escaping beneath it is tested directly through json_string_literal, in both
// directions: against a written-out literal and by parsing it back. Refused input has to raise
// FileError with exactly the expected message.
TEST(PresetText, matches_every_fixture_byte_for_byte) {
    const nlohmann::json presets = testing::load_json("presets.json").at("presets");
    ASSERT_FALSE(presets.empty());
    for (const auto& preset : presets) {
        const SettingValues values =
            read_settings(testing::settings_from_json(preset.at("settings")));
        EXPECT_EQ(preset_text(values), preset.at("text").get<std::string>());
    }
}

TEST(PresetText, writes_own_colours_and_shares_after_the_six_only_when_set) {
    SettingValues values = read_settings(PatternSettings{});
    values.seed = 731;
    // This text ends in a newline and a closing brace. The expectations below cut those two
    // characters off with size() - 2, add the optional members and close the object again, so they
    // hold whatever the six members contain.
    const std::string six = preset_text(values);
    values.colors = {{85, 107, 47}, {139, 125, 107}};
    EXPECT_EQ(preset_text(values),
              six.substr(0, six.size() - 2) + ",\n    \"colors\": [\"#556b2f\", \"#8b7d6b\"]\n}");
    // The numbers fix the format of doubles: a whole value keeps its fraction (3.0, not 3), and a
    // small one gets an exponent of two digits (1e-05).
    values.shares = {0.5, 3.0, 1e-05};
    EXPECT_EQ(preset_text(values), six.substr(0, six.size() - 2) +
                                       ",\n    \"colors\": [\"#556b2f\", \"#8b7d6b\"],"
                                       "\n    \"shares\": [0.5, 3.0, 1e-05]\n}");
    // With the colours gone the shares follow the six directly, so the comma before a member must
    // not depend on another optional member being there.
    values.colors.clear();
    EXPECT_EQ(preset_text(values),
              six.substr(0, six.size() - 2) + ",\n    \"shares\": [0.5, 3.0, 1e-05]\n}");
    values.seamless = true;
    EXPECT_EQ(preset_text(values), six.substr(0, six.size() - 2) +
                                       ",\n    \"shares\": [0.5, 3.0, 1e-05],"
                                       "\n    \"seamless\": true\n}");
    // Empty shares and a false seamless are left out altogether, not written as [] or false.
    values.shares.clear();
    values.seamless = false;
    values.min_feature = 100.0;
    EXPECT_EQ(preset_text(values),
              six.substr(0, six.size() - 2) + ",\n    \"min_feature\": 100.0\n}");
    // Set after min_feature but written before it: the writer fixes the order of members.
    values.cells = 48;
    EXPECT_EQ(preset_text(values), six.substr(0, six.size() - 2) +
                                       ",\n    \"cells\": 48,\n    \"min_feature\": 100.0\n}");
}

TEST(ImagePresetText, adds_the_drawing_to_the_preset_text_which_never_holds_it) {
    SettingValues values = read_settings(PatternSettings{});
    values.seed = 731;
    values.cells = 48;
    // Taken before the layer weights and drawing size are set, so that the next comparison shows
    // that neither changes the text.
    const std::string preset = preset_text(values);
    // What the values fix themselves is never written by either: the drawing's own are.
    values.layer_weights = {1.0, 1.0, 1.0};
    values.drawing_size = 512;
    EXPECT_EQ(preset_text(values), preset);
    // The middle weight has 17 significant digits. Writing fewer could read back as a neighbouring
    // double and fail the exact comparison at the end of this test.
    const std::vector<double> weights{0.7, 1.2533949979992502, 1.3};
    const struct {
        std::size_t drawing_size;
        std::size_t image_size;
        std::vector<double> weights;
        std::string members;
    } cases[] = {
        {2048, 2048, weights, ",\n    \"layer_weights\": [0.7, 1.2533949979992502, 1.3]"},
        {1024, 4096, weights,
         ",\n    \"drawing_size\": 1024,\n    \"layer_weights\": [0.7, 1.2533949979992502, 1.3]"},
        {1024, 512, {}, ",\n    \"drawing_size\": 1024"},
        {256, 256, {}, ""},
    };
    // The drawing size is written only where it differs from the image size, and the weights only
    // where there are some: 1024 for an image of 4096 gives both members, 256 for 256 without
    // weights gives the plain preset text. The 1.0 weights and the 512 still held in `values` must
    // not show up; the arguments decide.
    for (const auto& c : cases) {
        EXPECT_EQ(image_preset_text(values, c.weights, c.drawing_size, c.image_size),
                  preset.substr(0, preset.size() - 2) + c.members + "\n}")
            << c.members;
    }
    // Read back, the weights are the very numbers drawn.
    const PatternSettings read =
        parse_preset(image_preset_text(values, weights, 1024, 4096), "image.png");
    EXPECT_EQ(read.layer_weights, weights);
    EXPECT_EQ(read.drawing_size, std::optional<std::int64_t>(1024));
}

TEST(PresetText, refuses_what_json_cannot_hold) {
    SettingValues bad_template;
    // 0xC3 opens a sequence of two bytes, but the string ends there. The offset in the message is
    // that of the opening byte, counted from 0 after "O" and "c".
    bad_template.template_name = "Oc\xC3";
    SettingValues infinite_scale;
    infinite_scale.scale = std::numeric_limits<double>::infinity();
    SettingValues nan_strength;
    nan_strength.angular_strength = std::nan("");

    const struct {
        SettingValues values;
        const char* message;
    } cases[] = {
        {bad_template, "template name is not valid UTF-8: truncated sequence at offset 2"},
        {infinite_scale, "region scale is not a finite number"},
        {nan_strength, "angular breakup is not a finite number"},
    };
    for (const auto& c : cases) {
        try {
            // A normal return leads to the failure below; an exception of another type leaves the
            // try block and fails the test as well.
            preset_text(c.values);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(JsonStringLiteral, escapes_to_pure_ascii_and_parses_back) {
    // The literals are raw strings, so their backslashes are the output's own. The text with \0
    // needs the s suffix, since construction from a plain char pointer would stop at the first
    // NUL. "\xA9" and "an" are separate pieces because a hex escape swallows each hex digit that
    // follows, here the "a". A surrogate pair worked out: U+1F30A less 0x10000 is 0xF30A; its
    // upper bits 0x3C give d83c and its lower ten bits 0x30A give df0a.
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"", R"("")"},
        {"Ocean & Sky / ~", R"("Ocean & Sky / ~")"},
        {"\"\\\b\f\n\r\t", R"("\"\\\b\f\n\r\t")"},
        {"\0\x01\x1f\x7f"s, R"("\u0000\u0001\u001f\u007f")"},
        // The ends of each UTF-8 sequence length: U+0080, U+07FF, U+0800, U+FFFF.
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", R"("\u0080\u07ff\u0800\uffff")"},
        // Surrogate pairs: U+10000, U+10FFFF, U+1F30A.
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\xF0\x9F\x8C\x8A",
         R"("\ud800\udc00\udbff\udfff\ud83c\udf0a")"},
        {"Oc\xC3\xA9"
         "an",
         R"("Oc\u00e9an")"},
        // U+D7FF and U+E000 sit right beside the surrogate range and are ordinary characters.
        {"\xED\x9F\xBF\xEE\x80\x80", R"("\ud7ff\ue000")"},
    };
    for (const auto& c : cases) {
        const std::string literal = json_string_literal(c.text);
        EXPECT_EQ(literal, c.literal);
        // A second, independent parser must get the original bytes back, so an expected literal
        // that was itself mistaken would show here.
        EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), c.text) << literal;
    }
}

TEST(JsonStringLiteral, rejects_text_that_is_not_utf8) {
    // The offset names the byte that breaks the text, except in a truncated sequence, where it
    // names the sequence's first byte. Second bytes have narrower limits after some first bytes:
    // E0 9F and F0 8F would be overlong forms, ED A0 to ED BF surrogates, and F4 90 lies above
    // U+10FFFF. In C3 C3 A9 the second C3 is reported, although C3 A9 alone would be a valid
    // character.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"a\x80", "text is not valid UTF-8: byte 0x80 cannot start a character at offset 1"},
        {"\xC0\x80", "text is not valid UTF-8: byte 0xc0 cannot start a character at offset 0"},
        {"\xC1\xBF", "text is not valid UTF-8: byte 0xc1 cannot start a character at offset 0"},
        {"\xE0\x9F\xBF", "text is not valid UTF-8: unexpected byte 0x9f at offset 1"},
        {"\xF0\x8F\xBF\xBF", "text is not valid UTF-8: unexpected byte 0x8f at offset 1"},
        {"\xED\xA0\x80", "text is not valid UTF-8: unexpected byte 0xa0 at offset 1"},
        {"\xED\xBF\xBF", "text is not valid UTF-8: unexpected byte 0xbf at offset 1"},
        {"\xF4\x90\x80\x80", "text is not valid UTF-8: unexpected byte 0x90 at offset 1"},
        {"\xF5\x80\x80\x80",
         "text is not valid UTF-8: byte 0xf5 cannot start a character at offset 0"},
        {"\xFF", "text is not valid UTF-8: byte 0xff cannot start a character at offset 0"},
        {"ab\xE2\x82", "text is not valid UTF-8: truncated sequence at offset 2"},
        {"\xF0\x9F\x8C", "text is not valid UTF-8: truncated sequence at offset 0"},
        {"\xE2\x82"
         "A",
         "text is not valid UTF-8: unexpected byte 0x41 at offset 2"},
        {"\xC3\xC3\xA9", "text is not valid UTF-8: unexpected byte 0xc3 at offset 1"},
    };
    for (const auto& c : cases) {
        try {
            json_string_literal(c.text);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace tessvane
