// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <type_traits>

namespace tessvane {
namespace {

// Follows settings from text to values a render can use. read_settings turns the texts of a
// PatternSettings into SettingValues, or throws UnreadableSetting; check_renderable then refuses
// numbers out of bounds with SettingOutOfRange, and RenderableSettings holds values that went
// through the same check. The failure tests are tables: each row makes one change to fresh
// defaults and gives the exact message expected, so rows do not depend on one another.
TEST(ReadSettings, integers_accept_reals_by_truncation) {
    PatternSettings settings;
    settings.seed = "12.7";
    settings.layers = "2.9999";
    // The spaces around the number are ignored, and truncation goes towards zero: -1.5 becomes -1,
    // where rounding down would give -2.
    settings.color_count = " -1.5 ";
    const SettingValues values = read_settings(settings);
    EXPECT_EQ(values.seed, 12);
    EXPECT_EQ(values.layers, 2);
    EXPECT_EQ(values.color_count, -1);
    // Nothing above sets these last three, so they pin the defaults that read_settings finds in a
    // new PatternSettings.
    EXPECT_EQ(values.scale, 6.0);
    EXPECT_EQ(values.angular_strength, 0.2);
    EXPECT_EQ(values.template_name, "Ocean");
}

// A quoted text is cut after 60 bytes, but never inside a character, and the count in brackets is
// of characters. The last row shows the difference: 59 y's and two é's are 61 characters in 63
// UTF-8 bytes. Byte 60 is the first half of an é, so only the 59 y's are quoted. "1e30" is a
// number and so gets a message of its own: it fails only because it does not fit a whole number.
TEST(ReadSettings, unreadable_values_name_the_setting_and_the_text) {
    const struct {
        std::function<void(PatternSettings&)> change;
        // A std::string, since the messages for long texts are put together at run time.
        std::string message;
    } cases[] = {
        {[](PatternSettings& s) { s.seed = "abc"; }, "seed must be a number, got \"abc\""},
        {[](PatternSettings& s) { s.seed = ""; }, "seed must be a number, got \"\""},
        {[](PatternSettings& s) { s.layers = "true"; }, "layers must be a number, got \"true\""},
        {[](PatternSettings& s) { s.scale = "nan"; }, "region scale must be a number, got \"nan\""},
        {[](PatternSettings& s) { s.angular_strength = "[1]"; },
         "angular breakup must be a number, got \"[1]\""},
        {[](PatternSettings& s) { s.color_count = "1e30"; },
         "color count \"1e30\" is too large to be read as a whole number"},
        {[](PatternSettings& s) { s.seed = std::string(70, 'x'); },
         "seed must be a number, got \"" + std::string(60, 'x') + "\u2026\" (70 characters)"},
        {[](PatternSettings& s) { s.layers = std::string(59, 'y') + "\u00e9\u00e9"; },
         "layers must be a number, got \"" + std::string(59, 'y') + "\u2026\" (61 characters)"},
    };
    for (const auto& c : cases) {
        PatternSettings settings;
        c.change(settings);
        try {
            read_settings(settings);
            // Reached only when read_settings returned. ADD_FAILURE records the failure without
            // leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const UnreadableSetting& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// Whole-number limits are probed one step outside: layers may be 1 to 64, so 0 and 65 are refused.
// For reals the rows add infinity and NaN. Infinity passes a plain "greater than 0" test, and
// every ordered comparison with NaN is false, so a check written as "refuse if at most 0" would
// let NaN through.
TEST(CheckRenderable, rejects_values_a_render_cannot_use) {
    const struct {
        std::function<void(SettingValues&)> change;
        const char* message;
    } cases[] = {
        {[](SettingValues& v) { v.seed = -1; }, "seed must be between 0 and 4294967295, got -1"},
        {[](SettingValues& v) { v.seed = 4294967296; },
         "seed must be between 0 and 4294967295, got 4294967296"},
        {[](SettingValues& v) { v.layers = 0; }, "layers must be between 1 and 64, got 0"},
        {[](SettingValues& v) { v.layers = 65; }, "layers must be between 1 and 64, got 65"},
        {[](SettingValues& v) { v.color_count = 0; },
         "color count must be between 1 and 256, got 0"},
        {[](SettingValues& v) { v.color_count = 257; },
         "color count must be between 1 and 256, got 257"},
        {[](SettingValues& v) { v.scale = 0.0; }, "region scale must be greater than 0, got 0.0"},
        {[](SettingValues& v) { v.scale = -3.5; }, "region scale must be greater than 0, got -3.5"},
        {[](SettingValues& v) {
             // Messages count shares from 1: the 0.0 at index 1 is share 2, and the 0.5 before it
             // is accepted.
             v.shares = {0.5, 0.0};
         },
         "share 2 must be a positive number, got 0.0"},
        {[](SettingValues& v) { v.shares = {-1.0}; },
         "share 1 must be a positive number, got -1.0"},
        {[](SettingValues& v) {
             v.shares = {1.0, 1.0, std::numeric_limits<double>::infinity()};
         },
         "share 3 must be a positive number, got inf"},
        {[](SettingValues& v) { v.shares = {std::numeric_limits<double>::quiet_NaN()}; },
         "share 1 must be a positive number, got nan"},
        {[](SettingValues& v) { v.cells = 0; }, "cells must be between 1 and 16384, got 0"},
        {[](SettingValues& v) { v.cells = 16385; },
         "cells must be between 1 and 16384, got 16385"},
        {[](SettingValues& v) { v.min_feature = -0.5; },
         "the minimum feature must be a number of pixels of at least 0, got -0.5"},
        {[](SettingValues& v) { v.min_feature = std::numeric_limits<double>::infinity(); },
         "the minimum feature must be a number of pixels of at least 0, got inf"},
        {[](SettingValues& v) { v.layer_weights = {1.0, 1.0}; },
         "layer weights must be one a layer, 3 for 3 layers, got 2"},
        {[](SettingValues& v) { v.layer_weights = {1.0, 0.0, 1.0}; },
         "layer weight 2 must be a positive number, got 0.0"},
        {[](SettingValues& v) {
             // Three weights match the three default layers, so the count is accepted and the
             // infinite weight itself is what fails.
             v.layer_weights = {1.0, 1.0, std::numeric_limits<double>::infinity()};
         },
         "layer weight 3 must be a positive number, got inf"},
        {[](SettingValues& v) { v.drawing_size = 1; },
         "the drawing size must be between 2 and 16384 pixels, got 1"},
        {[](SettingValues& v) { v.drawing_size = 16385; },
         "the drawing size must be between 2 and 16384 pixels, got 16385"},
    };
    for (const auto& c : cases) {
        // Read anew for each row, as the change alters the values in place.
        SettingValues values = read_settings(PatternSettings{});
        c.change(values);
        // The check alone and the checked type refuse alike: nothing renders values that fail.
        const std::function<void()> ways[] = {[&] { check_renderable(values); },
                                              [&] { const RenderableSettings made(values); }};
        for (const auto& way : ways) {
            try {
                way();
                ADD_FAILURE() << "no error for " << c.message;
            } catch (const SettingOutOfRange& error) {
                // Both sides are C strings: EXPECT_EQ would compare the pointers, not the text.
                EXPECT_STREQ(error.what(), c.message);
            }
        }
    }
}

// Made only by checking: no settings that skipped the check, and no values taken for checked
// ones without a word.
static_assert(!std::is_default_constructible_v<RenderableSettings>);
// is_convertible asks about implicit conversion only. Construction by name, as in the test above,
// still compiles.
static_assert(!std::is_convertible_v<SettingValues, RenderableSettings>);

// Both ends of each whole-number range belong to it. The scale needs only to be above 0, so 1e-3
// passes, and the angular strength passes even when negative.
TEST(CheckRenderable, accepts_the_limits_and_values_beyond_the_sliders) {
    SettingValues values = read_settings(PatternSettings{});
    values.seed = 4294967295;
    values.layers = 64;
    values.color_count = 256;
    values.scale = 1e-3;
    values.angular_strength = -7.0;
    EXPECT_NO_THROW(check_renderable(values));
    values.seed = 0;
    values.layers = 1;
    values.color_count = 1;
    EXPECT_NO_THROW(check_renderable(values));
}

// with_seed gives new settings and leaves the ones it is called on as they were.
TEST(RenderableSettings, keeps_the_values_and_takes_any_32_bit_seed_unchecked) {
    SettingValues values = read_settings(PatternSettings{});
    values.shares = {2.0, 1.0};
    values.cells = 16384;
    values.min_feature = 0.0;
    const RenderableSettings settings(values);
    EXPECT_EQ(settings.values(), values);
    const RenderableSettings last = settings.with_seed(4294967295U);
    EXPECT_EQ(last.seed(), 4294967295U);
    // With the same seed put into the plain values, equality shows that with_seed changed nothing
    // else.
    values.seed = 4294967295;
    EXPECT_EQ(last.values(), values);
    // The first settings still have the default seed.
    EXPECT_EQ(settings.values().seed, 0);
}

}  // namespace
}  // namespace tessvane
