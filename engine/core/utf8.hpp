// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessvane {

/// The character that starts at a position of a text, or why none does.
struct Utf8Character {
    enum class Fault {
        none,
        /// The byte there cannot start a character.
        bad_lead,
        /// The text ends inside the character.
        truncated,
        /// A byte after the first is no continuation that the character allows.
        bad_continuation,
    };

    Fault fault = Fault::none;
    /// The scalar value, when there is no fault.
    std::uint32_t code = 0;
    /// Its length in bytes, when there is no fault.
    std::size_t length = 0;
    /// The offset of the byte at fault in the text, when there is one.
    std::size_t fault_offset = 0;
};

/// Decodes the well-formed UTF-8 sequence that starts at text[i]. Only the shortest encoding of a
/// scalar value is one: overlong forms, surrogates and values above U+10FFFF are faults. Requires
/// i < text.size(). The one UTF-8 decoder of the program.
Utf8Character decode_utf8(std::string_view text, std::size_t i);

/// The length of the well-formed UTF-8 sequence that starts at text[i] (1 for ASCII), or 0 when
/// none does. Requires i < text.size().
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

/// True when all of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

/// "0xNN" in lowercase hex: a byte as messages about bytes show it.
std::string byte_hex(unsigned char byte);

}  // namespace tessvane
