// SPDX-License-Identifier: GPL-3.0-or-later
#include "stored_settings.hpp"

#include <utility>

namespace tessvane {

// Keeps two forms of a pattern's settings in step: the stored texts and the values read from them.
// A change of text runs the whole reading again, while the other setters write the same value into
// both forms and need no reading. The exception of a failed reading is held, and values() throws
// it at each call until a later reading succeeds.
StoredSettings::StoredSettings(PatternSettings text) : text_(std::move(text)) { read(); }

const SettingValues& StoredSettings::values() const {
    if (unreadable_) {
        std::rethrow_exception(unreadable_);
    }
    return values_;
}

void StoredSettings::set_text(std::string PatternSettings::*setting, std::string text) {
    text_.*setting = std::move(text);
    read();
}

void StoredSettings::set_colors(std::vector<Color> colors) {
    // The copy has to come first, since the next line moves the list out of the parameter.
    values_.colors = colors;
    text_.colors = std::move(colors);
}

void StoredSettings::set_shares(std::vector<double> shares) {
    values_.shares = shares;
    text_.shares = std::move(shares);
}

void StoredSettings::set_seamless(bool seamless) {
    values_.seamless = seamless;
    text_.seamless = seamless;
}

void StoredSettings::set_cells(std::optional<std::int64_t> cells) {
    values_.cells = cells;
    text_.cells = cells;
}

void StoredSettings::set_drawing(std::vector<double> layer_weights,
                                 std::optional<std::int64_t> drawing_size) {
    values_.layer_weights = layer_weights;
    text_.layer_weights = std::move(layer_weights);
    values_.drawing_size = drawing_size;
    text_.drawing_size = drawing_size;
}

void StoredSettings::read() {
    // The six texts are read together, so that the error kept is the one read_settings gives:
    // the first unreadable text in their order, whichever changed.
    try {
        // If read_settings throws, this assignment does not happen and values_ keeps its former
        // contents, which values() withholds while unreadable_ is set.
        values_ = read_settings(text_);
        unreadable_ = nullptr;
    } catch (const UnreadableSetting&) {
        unreadable_ = std::current_exception();
    }
}

}  // namespace tessvane
