// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_text.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "file_error.hpp"
#include "number_text.hpp"

namespace tessvane {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_code_unit(std::string& out, std::uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += HEX_DIGITS[(unit >> shift) & 0xF];
    }
}

std::string byte_hex(unsigned char byte) {
    return std::string("0x") + HEX_DIGITS[byte >> 4] + HEX_DIGITS[byte & 0xF];
}

[[noreturn]] void throw_invalid_utf8(std::string_view what, std::size_t offset,
                                     const std::string& fault) {
    throw FileError(std::string(what) + " is not valid UTF-8: " + fault + " at offset " +
                    std::to_string(offset));
}

/// Decodes the sequence that starts at `text[i]` (a byte >= 0x80) and advances `i` past it. Only
/// the shortest encoding of a scalar value is accepted: no overlong forms, no encoded surrogates,
/// nothing above U+10FFFF.
std::uint32_t decode_sequence(std::string_view text, std::size_t& i, std::string_view what) {
    const std::size_t start = i;
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The allowed range of the second byte is what rules out overlongs, surrogates and values
    // above U+10FFFF; every later continuation byte may take any value in 0x80..0xBF.
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) {
            second_min = 0xA0;
        } else if (lead == 0xED) {
            second_max = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) {
            second_min = 0x90;
        } else if (lead == 0xF4) {
            second_max = 0x8F;
        }
    } else {
        throw_invalid_utf8(what, start, "byte " + byte_hex(lead) + " cannot start a character");
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (start + k >= text.size()) {
            throw_invalid_utf8(what, start, "truncated sequence");
        }
        const auto byte = static_cast<unsigned char>(text[start + k]);
        const unsigned char min = k == 1 ? second_min : 0x80;
        const unsigned char max = k == 1 ? second_max : 0xBF;
        if (byte < min || byte > max) {
            throw_invalid_utf8(what, start + k, "unexpected byte " + byte_hex(byte));
        }
        code = (code << 6) | (byte & 0x3F);
    }
    i = start + length;
    return code;
}

/// json_string_literal, naming the text as `what` in the error.
std::string string_literal(std::string_view text, std::string_view what) {
    std::string out;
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
    std::string text = "{\n";
    text += "    \"template\": " + string_literal(values.template_name, "template name") + ",\n";
    text += "    \"seed\": " + std::to_string(values.seed) + ",\n";
    text += "    \"layers\": " + std::to_string(values.layers) + ",\n";
    text += "    \"scale\": " + real_text("region scale", values.scale) + ",\n";
    text += "    \"angular_strength\": " + real_text("angular breakup", values.angular_strength) +
            ",\n";
    text += "    \"color_count\": " + std::to_string(values.color_count) + "\n";
    text += "}";
    return text;
}

}  // namespace tessvane
