// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "file_error.hpp"
#include "fixtures.hpp"
#include "preset_text.hpp"
#include "renderer.hpp"

namespace tessvane {
namespace {

// Checks presets on their way from JSON text to settings and back through files. `parse_preset`
// keeps the six required members as text in a `PatternSettings`, and `read_settings` turns that
// text into the typed `SettingValues` that `save_preset_file` writes. Text that is no usable
// preset must raise a `PresetError`, while a file that cannot be read or written raises a plain
// `FileError`. The later tests cover exact round trips, very large files and saving onto devices.
// The names listed here must match the keys in `full_preset_without`.
const char* const MEMBER_NAMES[] = {"template",         "seed",       "layers", "scale",
                                    "angular_strength", "color_count"};

// Builds the settings expected when only the six required members are given. Each is passed as
// text because the parser keeps numbers as written, so "12.0" and "12" are different results. The
// empty braces leave the optional members at their defaults.
PatternSettings stored(std::string template_name, std::string seed, std::string layers,
                       std::string scale, std::string angular_strength, std::string color_count) {
    return {std::move(template_name),
            std::move(seed),
            std::move(layers),
            std::move(scale),
            std::move(angular_strength),
            std::move(color_count),
            {},
            {},
            {},
            {},
            {},
            {},
            {}};
}

// Starts from a complete preset, so exactly one member is missing. Erasing a name that is not
// among the keys changes nothing, and the preset would then load without the error the caller
// waits for.
std::string full_preset_without(const std::string& left_out) {
    nlohmann::json preset = {
        {"template", "Ocean"},     {"seed", 731},     {"layers", 3}, {"scale", 6.0},
        {"angular_strength", 0.2}, {"color_count", 2}};
    preset.erase(left_out);
    return preset.dump();
}

// The parser does not judge the types of the required members: 2.7 layers or a `null` scale are
// stored as text for later steps to deal with. Strings lose their quotes, escapes become UTF-8,
// and arrays and objects are stored as compact JSON. Unknown members are ignored, and of two
// members with the same name the last counts, so `seed` ends as "2".
TEST(ParsePreset, stores_each_member_as_the_file_holds_it) {
    const struct {
        const char* json;
        PatternSettings expected;
    } cases[] = {
        {R"({"color_count": 4, "extra": [1, 2], "angular_strength": 0.5, "scale": 12.0,
             "layers": 5, "seed": 9999, "template": "Zebra"})",
         stored("Zebra", "9999", "5", "12.0", "0.5", "4")},
        {R"({"template": "Tundra", "seed": "12", "layers": 2.7, "scale": 3,
             "angular_strength": 0.0, "color_count": 2})",
         stored("Tundra", "12", "2.7", "3", "0.0", "2")},
        {R"({"template": 7, "seed": true, "layers": [1, 2], "scale": null,
             "angular_strength": {"a": 1}, "color_count": "x"})",
         stored("7", "true", "[1,2]", "null", "{\"a\":1}", "x")},
        {R"({"template": "Oc\u00e9an \ud83c\udf0a", "seed": 1, "layers": 3, "scale": 4.5e-05,
             "angular_strength": 1e+16, "color_count": 3, "seed": 2})",
         stored("Oc\xC3\xA9"
                "an \xF0\x9F\x8C\x8A",
                "2", "3", "4.5e-05", "1e+16", "3")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_preset(c.json, "p.json"), c.expected) << c.json;
    }
}

TEST(ParsePreset, rejects_text_that_holds_no_preset) {
    // Offsets count bytes from 0. In the text with two commas, the digit 1 is at offset 9 and the
    // first comma at 10, so the second one, at 11, is reported. The text that breaks off after
    // "Ocean", is 21 bytes long, so it ends at offset 21.
    const struct {
        std::string json;
        std::string message;
    } cases[] = {
        {"", "cannot load preset 'p.json': not valid JSON (there is no JSON value)"},
        {" \n", "cannot load preset 'p.json': not valid JSON (there is no JSON value)"},
        {R"({"template": "Ocean",)",
         "cannot load preset 'p.json': not valid JSON (the text ends at offset 21 before the JSON "
         "value does)"},
        {R"({"seed": 1e400})",
         "cannot load preset 'p.json': not valid JSON (a number is too large)"},
        {R"({"seed": 1,, "x": 2})",
         "cannot load preset 'p.json': not valid JSON (unexpected ',' at offset 11)"},
        {"{\"seed\": \"a\tb\"}",
         "cannot load preset 'p.json': not valid JSON (control character 0x09 unescaped or out of "
         "place at offset 11)"},
        {"{\"seed\": \xC3\xA9}",
         "cannot load preset 'p.json': not valid JSON (unexpected character at offset 9)"},
        {"[]", "cannot load preset 'p.json': the top level is a JSON array, not an object"},
        {"6.0", "cannot load preset 'p.json': the top level is a JSON number, not an object"},
        {R"("Ocean")",
         "cannot load preset 'p.json': the top level is a JSON string, not an object"},
        {"{}",
         "cannot load preset 'p.json': the members \"template\", \"seed\", \"layers\", \"scale\", "
         "\"angular_strength\", \"color_count\" are missing"},
    };
    for (const auto& c : cases) {
        try {
            parse_preset(c.json, "p.json");
            ADD_FAILURE() << "no error for " << c.json;
        } catch (const PresetError& error) {
            // Only the beginning is compared, so the message may go on after the expected text.
            EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message);
        }
    }
}

TEST(ParsePreset, names_the_one_missing_member_wherever_it_falls) {
    for (const char* name : MEMBER_NAMES) {
        try {
            parse_preset(full_preset_without(name), "p.json");
            ADD_FAILURE() << "no error without " << name;
        } catch (const PresetError& error) {
            // Here the whole message is compared, so the wording for a single missing member is
            // fixed to the last character.
            EXPECT_EQ(std::string(error.what()), "cannot load preset 'p.json': the member \"" +
                                                     std::string(name) + "\" is missing");
        }
    }
}

TEST(ParsePreset, reads_own_colours_and_shares_when_present) {
    // The fragment has no braces, so that optional members can be added after it and the object
    // closed by each check.
    const std::string six = R"("template": "Ocean", "seed": 1, "layers": 3, "scale": 6.0,
                               "angular_strength": 0.2, "color_count": 3)";
    const PatternSettings both = parse_preset(
        "{" + six + R"(, "shares": [2, 0.5, 1e-3], "colors": ["#556B2F", "#000000"]})", "p.json");
    // "#556B2F" is read as hexadecimal pairs: 55 is 85, 6B is 107 and 2F is 47. Upper-case digits
    // are accepted.
    EXPECT_EQ(both.colors, (std::vector<Color>{{85, 107, 47}, {0, 0, 0}}));
    // The shares need not add up to 1. Three shares beside two colours also pass, so the parser
    // does not compare the lengths of the lists.
    EXPECT_EQ(both.shares, (std::vector<double>{2.0, 0.5, 1e-3}));
    // Empty lists mean "not set", as a missing member does.
    const PatternSettings empty =
        parse_preset("{" + six + R"(, "colors": [], "shares": []})", "p.json");
    EXPECT_EQ(empty, parse_preset("{" + six + "}", "p.json"));
    EXPECT_TRUE(empty.colors.empty());
    EXPECT_TRUE(parse_preset("{" + six + R"(, "seamless": true})", "p.json").seamless);
    // An explicit `false` gives the same settings as leaving the member out.
    EXPECT_EQ(parse_preset("{" + six + R"(, "seamless": false})", "p.json"), empty);
}

// Unlike the six required members, the optional ones are checked while parsing, and one bad entry
// rejects the whole preset. Entries are numbered from 1 in the messages, so in `[1, 0]` the zero
// is entry 2. Zero is refused as a share or layer weight, while `min_feature` is only refused
// below 0.
TEST(ParsePreset, malformed_colours_or_shares_fail_the_whole_load) {
    // Holds the opening brace and a trailing comma, so each case supplies just its own members and
    // the loop adds the closing brace.
    const std::string six = R"({"template": "Ocean", "seed": 1, "layers": 3, "scale": 6.0,
                               "angular_strength": 0.2, "color_count": 3, )";
    const struct {
        const char* members;
        const char* fault;
    } cases[] = {
        {R"("colors": "#556b2f")",
         R"("colors" must be a list of colours "#rrggbb", got a JSON string)"},
        {R"("colors": ["#556b2f", "olive"])",
         R"("colors" entry 2 must be a colour "#rrggbb", got "olive")"},
        {R"("colors": ["#556b2"])", R"("colors" entry 1 must be a colour "#rrggbb", got "#556b2")"},
        {R"("colors": [[85, 107, 47]])",
         R"("colors" entry 1 must be a colour "#rrggbb", got [85,107,47])"},
        {R"("shares": 0.5)", R"("shares" must be a list of positive numbers, got a JSON number)"},
        {R"("shares": [1, 0])", R"("shares" entry 2 must be a positive number, got 0)"},
        {R"("shares": [-0.5])", R"("shares" entry 1 must be a positive number, got -0.5)"},
        {R"("shares": ["0.5"])", R"("shares" entry 1 must be a positive number, got "0.5")"},
        {R"("shares": [null], "colors": ["#000000"])",
         R"("shares" entry 1 must be a positive number, got null)"},
        {R"("seamless": 1)", R"("seamless" must be true or false, got 1)"},
        {R"("seamless": "yes")", R"("seamless" must be true or false, got "yes")"},
        {R"("cells": 2.5)", R"("cells" must be a whole number, got 2.5)"},
        {R"("cells": "8")", R"("cells" must be a whole number, got "8")"},
        {R"("min_feature": -1)",
         R"("min_feature" must be a number of pixels of at least 0, got -1)"},
        {R"("min_feature": [4])",
         R"("min_feature" must be a number of pixels of at least 0, got [4])"},
        {R"("layer_weights": 1.0)",
         R"("layer_weights" must be a list of positive numbers, got a JSON number)"},
        {R"("layer_weights": [1.0, 0, 1.0])",
         R"("layer_weights" entry 2 must be a positive number, got 0)"},
        {R"("layer_weights": ["1.0"])",
         R"("layer_weights" entry 1 must be a positive number, got "1.0")"},
        {R"("drawing_size": 1024.5)",
         R"("drawing_size" must be a whole number of pixels, got 1024.5)"},
        {R"("drawing_size": "1024")",
         R"("drawing_size" must be a whole number of pixels, got "1024")"},
    };
    for (const auto& c : cases) {
        try {
            parse_preset(six + c.members + "}", "p.json");
            ADD_FAILURE() << "no error for " << c.members;
        } catch (const PresetError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot load preset 'p.json': " + std::string(c.fault));
        }
    }
}

TEST(PresetFile, save_then_load_restores_every_value_bit_for_bit) {
    testing::TemporaryFolder folder;
    const auto path = folder / "preset.json";

    SettingValues first;
    // The accent, the quotes and the emoji make the name need both escaping and multi-byte UTF-8
    // on its way through the file.
    first.template_name =
        "Oc\xC3\xA9"
        "an \"deep\" \xF0\x9F\x8C\x8A";
    // The largest 32-bit unsigned value, which a signed 32-bit type could not hold.
    first.seed = 4294967295;
    first.layers = 5;
    // The sum is 0.30000000000000004 and not 0.3, so writing too few digits would load a different
    // number.
    first.scale = 0.1 + 0.2;
    first.angular_strength = 1e-300;
    first.color_count = 4;
    SettingValues second;
    second.template_name = "Desert";
    second.seed = 0;
    second.layers = 1;
    second.scale = 123456789012345.67;
    // Negative zero compares equal to zero, so a lost sign is only caught by the comparison of
    // bits below.
    second.angular_strength = -0.0;
    second.color_count = 2;
    SettingValues third = second;
    // The largest and the smallest positive double mark the two ends of the range that has to
    // survive.
    third.scale = std::numeric_limits<double>::max();
    third.angular_strength = std::numeric_limits<double>::denorm_min();
    // One colour occurs twice, and the list is longer than `color_count`. Saving must neither
    // merge the duplicates nor shorten the list.
    third.colors = {{85, 107, 47}, {0, 0, 0}, {255, 255, 255}, {85, 107, 47}, {1, 2, 3}};
    third.shares = {0.1 + 0.2, 1e-300, 7.0};
    third.seamless = true;
    third.cells = 640;
    third.min_feature = 0.1 + 0.2;
    SettingValues fourth = second;
    fourth.min_feature = 0.0;

    // All four are saved to the same path, so every pass after the first also checks that an
    // existing file is replaced completely.
    for (const SettingValues& values : {first, second, third, fourth}) {
        save_preset_file(path, values);
        EXPECT_EQ(testing::read_file(path), preset_text(values));

        // Loading yields text and `read_settings` converts it, so both steps have to be exact for
        // the values to match.
        const SettingValues loaded = read_settings(load_preset_file(path));
        EXPECT_EQ(loaded.template_name, values.template_name);
        EXPECT_EQ(loaded.seed, values.seed);
        EXPECT_EQ(loaded.layers, values.layers);
        // The bits are compared because `==` takes 0.0 and -0.0 for the same value.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(loaded.scale),
                  std::bit_cast<std::uint64_t>(values.scale));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(loaded.angular_strength),
                  std::bit_cast<std::uint64_t>(values.angular_strength));
        EXPECT_EQ(loaded.color_count, values.color_count);
        EXPECT_EQ(loaded.colors, values.colors);
        EXPECT_EQ(loaded.shares, values.shares);  // doubles compared exactly
        EXPECT_EQ(loaded.seamless, values.seamless);
        EXPECT_EQ(loaded.cells, values.cells);
        EXPECT_EQ(loaded.min_feature, values.min_feature);
    }
    // After four saves the folder may hold the preset alone; a temporary file left behind would
    // make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(PresetFile, save_names_the_file_when_the_values_cannot_be_written) {
    testing::TemporaryFolder folder;
    const auto path = folder / "preset.json";
    SettingValues values;
    // The byte 0xFF cannot occur anywhere in UTF-8, so the name cannot be written as JSON text.
    values.template_name = "\xFF";
    try {
        save_preset_file(path, values);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot write '" + path.string() +
                      "': template name is not valid UTF-8: byte 0xff cannot start a character at "
                      "offset 0");
    }
    // A failed save must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PresetFile, load_reports_files_it_cannot_read_or_understand) {
    testing::TemporaryFolder folder;
    // The text stops where a value should follow, so the file can be read but not parsed.
    std::ofstream(folder / "broken.json") << "{\"template\": ";

    const struct {
        std::filesystem::path path;
        bool is_preset_error;
        std::string message;
    } cases[] = {
        {folder / "absent.json", false,
         "cannot read '" + (folder / "absent.json").string() + "': "},
        {folder.path(), false, "cannot read '" + folder.path().string() + "': "},
        {folder / "broken.json", true,
         "cannot load preset '" + (folder / "broken.json").string() + "': not valid JSON ("},
    };
    for (const auto& c : cases) {
        try {
            load_preset_file(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const FileError& error) {
            // `PresetError` is a kind of `FileError`, so one handler catches both and the cast
            // tells them apart. Only readable content that is no preset may give the more specific
            // type.
            EXPECT_EQ(dynamic_cast<const PresetError*>(&error) != nullptr, c.is_preset_error)
                << error.what();
            const std::string message = error.what();
            EXPECT_EQ(message.substr(0, c.message.size()), c.message);
            // The expected texts end just before the reason, so a longer message shows that one
            // was given.
            EXPECT_GT(message.size(), c.message.size()) << "no reason given";
        }
    }
}

TEST(PresetFile, presets_of_several_megabytes_load) {
    const std::string members =
        R"("template": "Ocean", "seed": 731, "layers": 3, "scale": 6.0, "angular_strength": 0.2, )"
        R"("color_count": 2)";
    const std::size_t FIVE_MEGABYTES = 5 * 1024 * 1024;
    std::string extra_members;
    // The running number gives each extra member a name of its own, so the object really has that
    // many different members.
    for (int i = 0; extra_members.size() < FIVE_MEGABYTES; ++i) {
        extra_members += "\"extra" + std::to_string(i) + "\": [" + std::to_string(i) + ", \"" +
                         std::string(80, 'x') + "\"], ";
    }
    std::string numbers;
    for (int i = 0; numbers.size() < FIVE_MEGABYTES; ++i) {
        // The list ends with a comma and a space, which is why the case using it adds a last "1"
        // before the bracket.
        numbers += std::to_string(i * 0.001) + ", ";
    }
    // The whitespace case uses each of these two strings twice, and four quarters make up the full
    // five megabytes.
    const std::string whitespace(FIVE_MEGABYTES / 4, ' ');
    const std::string lines(FIVE_MEGABYTES / 4, '\n');
    // The bulk comes before the required members, after them, as whitespace, as one long string
    // and as one long array. In the second case the last two characters are cut off, since a comma
    // before the closing brace is not valid JSON.
    const std::string cases[] = {
        "{" + extra_members + members + "}",
        "{" + members + ", " + extra_members.substr(0, extra_members.size() - 2) + "}",
        whitespace + "{" + lines + members + whitespace + "}" + lines,
        R"({"notes": ")" + std::string(FIVE_MEGABYTES, 'n') + R"(", )" + members + "}",
        "{" + members + R"(, "samples": [)" + numbers + "1]}",
    };
    testing::TemporaryFolder folder;
    for (const std::string& text : cases) {
        // Shows only the start of the text, as a failure would otherwise print megabytes.
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_GE(text.size(), FIVE_MEGABYTES);
        std::ofstream(folder / "big.json", std::ios::binary) << text;
        // Whatever the bulk is, only the six members may reach the settings.
        EXPECT_EQ(load_preset_file(folder / "big.json"),
                  stored("Ocean", "731", "3", "6.0", "0.2", "2"));
    }
}

TEST(PresetFile, a_million_character_template_saves_loads_and_renders_as_any_other_name) {
    const SettingValues values = testing::million_character_template();
    testing::TemporaryFolder folder;
    save_preset_file(folder / "long.json", values);
    const PatternSettings loaded = load_preset_file(folder / "long.json");
    EXPECT_EQ(loaded.template_name, values.template_name);
    // Saving what was loaded must give the same bytes again, so nothing is lost or rewritten on
    // the way.
    save_preset_file(folder / "again.json", read_settings(loaded));
    EXPECT_EQ(testing::read_file(folder / "again.json"), testing::read_file(folder / "long.json"));

    PatternSettings other_name = loaded;
    other_name.template_name = "Tundra";
    // Each rendering gets its own generator with the same seed. With a shared one, the second
    // rendering would go on from where the first stopped, and the pictures could differ for that
    // reason alone.
    GeneralGenerator first(11);
    GeneralGenerator second(11);
    const Rendering long_name = render(64, read_renderable(loaded), first);
    const Rendering short_name = render(64, read_renderable(other_name), second);
    EXPECT_EQ(long_name.palette, short_name.palette);
    // Comparing inside `EXPECT_TRUE` keeps a failure from printing the pixel data.
    EXPECT_TRUE(long_name.image.rgb == short_name.image.rgb);
}

TEST(PresetFile, saving_onto_a_device_writes_it_in_place) {
    // Must come before the saves: if special files were replaced, the test itself could destroy
    // the device on the machine it runs on.
    ASSERT_TRUE(testing::named_pipes_are_left_alone())
        << "not aiming at /dev/full while special files are replaced";
    const SettingValues values = read_settings(PatternSettings{});
    // `/dev/null` accepts whatever is written, so this save must succeed. `/dev/full` refuses each
    // write for lack of space, so the next one must report that.
    save_preset_file("/dev/null", values);
    try {
        save_preset_file("/dev/full", values);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write '/dev/full': No space left on device");
    }
    // `symlink_status` looks at the entry itself without following links, so an ordinary file or a
    // link put in the device's place would be noticed.
    EXPECT_TRUE(std::filesystem::is_character_file(std::filesystem::symlink_status("/dev/full")));
}

}  // namespace
}  // namespace tessvane
