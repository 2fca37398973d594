// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_text.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "file_error.hpp"
#include "number_text.hpp"
#include "palette.hpp"
#include "utf8.hpp"

namespace tessvane {

namespace {

// Builds presets as JSON text by joining strings, with template names escaped to pure ASCII.
// SeededPresetText forms everything on both sides of the seed once, and its with_seed only puts a
// number between the two halves. preset_text goes through that same class, so a single preset and
// one from a run of many seeds have the same layout. image_preset_text takes the finished text,
// cuts off its closing brace and adds the members an image needs. A name that is not UTF-8 or a
// real that is not finite throws FileError while the text is formed, so no partial text is
// returned.
constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_code_unit(std::string& out, std::uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += HEX_DIGITS[(unit >> shift) & 0xF];
    }
}

// Being noreturn, it lets the fault cases of decode_sequence end without a break and still not
// fall into the next one.
[[noreturn]] void throw_invalid_utf8(std::string_view what, std::size_t offset,
                                     const std::string& fault) {
    throw FileError(std::string(what) + " is not valid UTF-8: " + fault + " at offset " +
                    std::to_string(offset));
}

/// Decodes the sequence that starts at `text[i]` (a byte >= 0x80) and advances `i` past it;
/// throws FileError naming `what` and the byte at fault when it is no character.
std::uint32_t decode_sequence(std::string_view text, std::size_t& i, std::string_view what) {
    const Utf8Character character = decode_utf8(text, i);
    // Called only in the two cases whose message names a byte.
    const auto at_fault = [&] { return static_cast<unsigned char>(text[character.fault_offset]); };
    switch (character.fault) {
        case Utf8Character::Fault::bad_lead:
            throw_invalid_utf8(what, i,
                               "byte " + byte_hex(at_fault()) + " cannot start a character");
        case Utf8Character::Fault::truncated:
            throw_invalid_utf8(what, i, "truncated sequence");
        case Utf8Character::Fault::bad_continuation:
            // The offset given here is that of the byte that broke the sequence; the other two
            // faults give the start of the sequence.
            throw_invalid_utf8(what, character.fault_offset,
                               "unexpected byte " + byte_hex(at_fault()));
        case Utf8Character::Fault::none:
            break;
    }
    // Moves on only after a good decode. The loop in string_literal relies on this step to get
    // past the sequence.
    i += character.length;
    return character.code;
}

/// json_string_literal, naming the text as `what` in the error.
std::string string_literal(std::string_view text, std::string_view what) {
    std::string out;
    // Room for the text and its two quotes; escapes make the string grow beyond it.
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::uint32_t code = decode_sequence(text, i, what);
            if (code > 0xFFFF) {
                const std::uint32_t offset = code - 0x10000;
                append_code_unit(out, 0xD800 + (offset >> 10));
                append_code_unit(out, 0xDC00 + (offset & 0x3FF));
            } else {
                append_code_unit(out, code);
            }
            // decode_sequence has already advanced i, so the step below, meant for one ASCII byte,
            // must be skipped.
            continue;
        }
        ++i;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // DEL (0x7F) is escaped as well, so the text holds printable ASCII only.
                if (byte < 0x20 || byte == 0x7F) {
                    append_code_unit(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
    }
    out += '"';
    return out;
}

std::string real_text(const char* name, double value) {
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(value)) {
        throw FileError(std::string(name) + " is not a finite number");
    }
    return format_real(value);
}

}  // namespace

std::string json_string_literal(std::string_view text) { return string_literal(text, "text"); }

std::string preset_text(const SettingValues& values) {
    return SeededPresetText(values).with_seed(values.seed);
}

std::string SeededPresetText::with_seed(std::int64_t seed) const {
    return before_seed_ + std::to_string(seed) + after_seed_;
}

// The seed in `values` is not read here; it has to be given to with_seed, as preset_text does.
SeededPresetText::SeededPresetText(const SettingValues& values) {
    before_seed_ = "{\n    \"template\": " + string_literal(values.template_name, "template name") +
                   ",\n    \"seed\": ";
    std::string& text = after_seed_;
    text = ",\n    \"layers\": " + std::to_string(values.layers) + ",\n";
    text += "    \"scale\": " + real_text("region scale", values.scale) + ",\n";
    text += "    \"angular_strength\": " + real_text("angular breakup", values.angular_strength) +
            ",\n";
    text += "    \"color_count\": " + std::to_string(values.color_count);
    // The optional members only when set, so that a preset without them keeps the six-member text.
    if (!values.colors.empty()) {
        text += ",\n    \"colors\": [";
        for (std::size_t i = 0; i < values.colors.size(); ++i) {
            // The opening quote comes with the separator and the closing one after the colour,
            // giving ["#102030", "#405060"] for two colours.
            text += (i == 0 ? "\"" : ", \"") + hex_color(values.colors[i]) + "\"";
        }
        text += "]";
    }
    if (!values.shares.empty()) {
        text += ",\n    \"shares\": [";
        for (std::size_t i = 0; i < values.shares.size(); ++i) {
            text += (i == 0 ? "" : ", ") + real_text("a share", values.shares[i]);
        }
        text += "]";
    }
    if (values.seamless) {
        text += ",\n    \"seamless\": true";
    }
    if (values.cells) {
        // Tests whether a value is present, not what it is, so a 0 would be written too.
        text += ",\n    \"cells\": " + std::to_string(*values.cells);
    }
    if (values.min_feature) {
        text += ",\n    \"min_feature\": " + real_text("the minimum feature", *values.min_feature);
    }
    text += "\n}";
}

std::string image_preset_text(const SettingValues& values, std::span<const double> layer_weights,
                              std::size_t drawing_size, std::size_t image_size) {
    std::string text = preset_text(values);
    // The members follow those of the preset, inside its closing "\n}".
    text.resize(text.size() - 2);
    if (drawing_size != image_size) {
        // Can start with a comma because color_count, which is written for all settings, comes
        // before it.
        text += ",\n    \"drawing_size\": " + std::to_string(drawing_size);
    }
    if (!layer_weights.empty()) {
        text += ",\n    \"layer_weights\": [";
        for (std::size_t i = 0; i < layer_weights.size(); ++i) {
            text += (i == 0 ? "" : ", ") + real_text("a layer weight", layer_weights[i]);
        }
        text += "]";
    }
    text += "\n}";
    return text;
}

}  // namespace tessvane
