// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "color.hpp"
#include "settings.hpp"

namespace tessvane {

/// Settings as a user or a file stored them, and as read. The text is kept for what shows or
/// names it again (the controls, a suggested file name); the values are read from it when it
/// changes, not at each use. Text that cannot be read is kept with the error its reading gave,
/// which values() throws until the text changes.
class StoredSettings {
public:
    StoredSettings() : StoredSettings(PatternSettings{}) {}
    explicit StoredSettings(PatternSettings text);

    const PatternSettings& text() const { return text_; }

    /// Whether the text was read.
    bool readable() const { return !unreadable_; }

    /// The values read from the text. Throws the UnreadableSetting that reading it threw (see
    /// read_settings): the first of the six texts that cannot be read.
    const SettingValues& values() const;

    /// Stores one of the six texts and reads the settings again.
    void set_text(std::string PatternSettings::*setting, std::string text);

    /// Stores the members that are no text, as given.
    void set_colors(std::vector<Color> colors);
    void set_shares(std::vector<double> shares);
    void set_seamless(bool seamless);
    void set_cells(std::optional<std::int64_t> cells);
    /// Stores the layer weights and drawing size that fix the drawing (empty and not set: each
    /// render draws its own).
    void set_drawing(std::vector<double> layer_weights, std::optional<std::int64_t> drawing_size);

    friend bool operator==(const StoredSettings& a, const StoredSettings& b) {
        return a.text_ == b.text_;
    }

private:
    void read();

    PatternSettings text_;
    SettingValues values_;
    std::exception_ptr unreadable_;
};

}  // namespace tessvane
