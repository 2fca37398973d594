// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "settings.hpp"

namespace tessvane {

class InputFile;

/// Up to `count` bytes of a file from `offset` on (fewer only at its end).
using ByteReader = std::function<std::string(std::uint64_t offset, std::size_t count)>;

/// The preset text in a PNG file's "Tessvane Preset" text chunks (tEXt, zTXt or iTXt), found by
/// walking its chunks from the signature to IEND: pixels are skipped unread, so an image of any
/// size is read in little memory and time. The text of tEXt and zTXt chunks is Latin-1 and comes
/// back as UTF-8. The file is named `source` in messages.
///
/// Throws FileError "cannot read 'SOURCE' as a PNG image: REASON" when the chunks are no PNG's
/// (no IHDR first, a length beyond 2^31 - 1, cut short before IEND); PresetError "cannot load
/// settings from 'SOURCE': REASON" when there is no such chunk, when one fails its checksum or
/// its compressed text cannot be inflated, when its text, or the texts of all such chunks
/// together, pass MAX_PRESET_FILE_BYTES (counted as inflated, and inflating stops there), or when
/// two such chunks hold different texts (which of them is meant cannot be told).
std::string png_preset_text(const ByteReader& read, std::string_view source);

/// png_preset_text over the bytes of a whole PNG file in memory.
std::string png_preset_text(std::string_view png, std::string_view source);

/// png_preset_text over an open file, read a window at a time.
std::string png_preset_text(const InputFile& file, std::string_view source);

}  // namespace tessvane
