// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessvane {

/// The size of the render that every accepted input gets.
inline constexpr std::size_t SIZE_CHECK = 32;

/// What became of one input.
struct InputVerdict {
    /// Empty when the input loaded, read, and rendered; otherwise the message of the error that
    /// refused it (PresetError, UnreadableSetting or SettingOutOfRange).
    std::string rejection;
    /// Empty unless the program misbehaved: an exception outside that family escaped, a refusal
    /// came without a message, or an accepted input broke an invariant of the render or of the
    /// save/load round trip. Says what happened.
    std::string fault;
};

/// Treats `bytes` as the content of a preset file and takes it as far as the program would:
/// parse_preset, then each setting by its reading rule (each member alone and read_settings), the
/// preset text of the read values back through parse_preset, RenderableSettings, the palette, and
/// two renders at SIZE_CHECK from the state the palette leaves. Checks on the way that
/// - every refusal has a message that names the file (for PresetError), is valid UTF-8 and short;
/// - read_settings fails exactly when a member fails to read alone, with the first one's message;
/// - the saved text of the read values loads back to the same values, bit for bit;
/// - the palette has one colour per band, and the render paints with that palette alone;
/// - the image is SIZE_CHECK square with 3 bytes a pixel, and the second render repeats the first.
InputVerdict examine_preset_input(std::string_view bytes);

/// examine_preset_input for the fuzzer: prints the fault and aborts when there is one.
void check_preset_input(std::string_view bytes);

}  // namespace tessvane
