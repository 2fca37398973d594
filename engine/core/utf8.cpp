// SPDX-License-Identifier: GPL-3.0-or-later
#include "utf8.hpp"

namespace tessvane {

// Decodes UTF-8 one character at a time and reports why a sequence is malformed. The first byte
// fixes the length and the range of the second byte, then each continuation byte adds six bits to
// the code. The length and validity functions rest on this decoder, so they accept exactly the
// same sequences.
Utf8Character decode_utf8(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        return {Utf8Character::Fault::none, lead, 1, 0};
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The allowed range of the second byte is what rules out overlongs, surrogates and values
    // above U+10FFFF; every later continuation byte may take any value in 0x80..0xBF.
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of values below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        second_min = lead == 0xE0 ? 0xA0 : 0x80;
        second_max = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        second_min = lead == 0xF0 ? 0x90 : 0x80;
        second_max = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {Utf8Character::Fault::bad_lead, 0, 0, i};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // Tested before each byte is read, so a wrong byte ahead of the text's end is reported as
        // bad_continuation, not as truncated.
        if (i + k >= text.size()) {
            return {Utf8Character::Fault::truncated, 0, 0, i};
        }
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (byte < (k == 1 ? second_min : 0x80) || byte > (k == 1 ? second_max : 0xBF)) {
            return {Utf8Character::Fault::bad_continuation, 0, 0, i + k};
        }
        // For the bytes E2 82 AC the code goes from 0x2 to 0x82 and then to 0x20AC.
        code = (code << 6) | (byte & 0x3F);
    }
    return {Utf8Character::Fault::none, code, length, 0};
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const Utf8Character character = decode_utf8(text, i);
    return character.fault == Utf8Character::Fault::none ? character.length : 0;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string byte_hex(unsigned char byte) {
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    // Both halves are written even when the high one is zero, so 10 gives "0x0a".
    return std::string("0x") + HEX_DIGITS[byte >> 4] + HEX_DIGITS[byte & 0xF];
}

}  // namespace tessvane
