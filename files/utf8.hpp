// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace tessvane {

/// The length of the well-formed UTF-8 sequence that starts at text[i] (1 for ASCII), or 0 when
/// none does: overlong forms, surrogates, values above U+10FFFF and cut sequences count as none.
/// Requires i < text.size().
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

/// True when all of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace tessvane
