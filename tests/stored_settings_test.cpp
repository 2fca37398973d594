// SPDX-License-Identifier: GPL-3.0-or-later
#include "stored_settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessvane {
namespace {

/// The message values() throws, or "" when the settings were read.
std::string unreadable_message(const StoredSettings& stored) {
    try {
        // The result is dropped: the call is made only to see whether it throws.
        stored.values();
    } catch (const UnreadableSetting& error) {
        return error.what();
    }
    return {};
}

TEST(StoredSettings, unreadable_text_keeps_the_first_error_in_order_until_it_is_mended) {
    const struct {
        std::function<void(StoredSettings&)> change;
        std::string message;
    } steps[] = {
        {[](StoredSettings& s) { s.set_text(&PatternSettings::layers, "x"); },
         "layers must be a number, got \"x\""},
        // A setting read before layers fails first, whichever text changed last.
        {[](StoredSettings& s) { s.set_text(&PatternSettings::seed, "abc"); },
         "seed must be a number, got \"abc\""},
        {[](StoredSettings& s) { s.set_colors({{1, 2, 3}}); }, "seed must be a number, got \"abc\""},
        {[](StoredSettings& s) { s.set_text(&PatternSettings::seed, "12.5"); },
         "layers must be a number, got \"x\""},
        {[](StoredSettings& s) { s.set_text(&PatternSettings::layers, "4"); }, ""},
    };
    // One object goes through all the steps, so their order matters: the "x" in layers stays
    // hidden behind the seed's error and shows again once the seed is mended.
    StoredSettings stored;
    for (const auto& step : steps) {
        step.change(stored);
        EXPECT_EQ(unreadable_message(stored), step.message);
        // An empty message stands for a successful read, so readable() has to agree with whether
        // values() throws.
        EXPECT_EQ(stored.readable(), step.message.empty());
    }
    // The text stays as stored; the values are read from it.
    EXPECT_EQ(stored.text().seed, "12.5");
    EXPECT_EQ(stored.values().seed, 12);
    EXPECT_EQ(stored.values().layers, 4);
    // These colours were set while the seed was unreadable; they must not be lost when the values
    // can be read again.
    EXPECT_EQ(stored.values().colors, (std::vector<Color>{{1, 2, 3}}));
}

// Each change is followed by a comparison with a fresh read of the whole text, so a setter that
// changed the text but left the values behind would fail here. The changes add up until the last
// one, which assigns a new object over the old and so checks that assignment brings the values
// along with the text.
TEST(StoredSettings, values_follow_every_change_as_read_settings_reads_the_text) {
    const std::function<void(StoredSettings&)> changes[] = {
        [](StoredSettings& s) { s.set_text(&PatternSettings::template_name, "Woodland"); },
        [](StoredSettings& s) { s.set_text(&PatternSettings::scale, " 7.25 "); },
        [](StoredSettings& s) { s.set_text(&PatternSettings::angular_strength, "0.35"); },
        [](StoredSettings& s) { s.set_text(&PatternSettings::color_count, "4"); },
        [](StoredSettings& s) { s.set_colors({{9, 8, 7}, {6, 5, 4}}); },
        [](StoredSettings& s) { s.set_shares({3.0, 1.0}); },
        [](StoredSettings& s) { s.set_seamless(true); },
        [](StoredSettings& s) { s.set_cells(12); },
        [](StoredSettings& s) { s = StoredSettings(PatternSettings{}); },
    };
    StoredSettings stored;
    for (const auto& change : changes) {
        change(stored);
        EXPECT_TRUE(stored.values() == read_settings(stored.text()));
    }
}

}  // namespace
}  // namespace tessvane
