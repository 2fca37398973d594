// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tessvane {

/// Takes `bytes` as the description of a small image and encodes it as the program does, with
/// encode_png (RGB), encode_indexed_png or encode_plate_png. The first bytes choose the encoder,
/// the size (up to 64 pixels a side, or when asked for up to 256 across and 4,081
/// down, enough for several bands), the resolution,
/// up to three text chunks (keyword, text, compressed or not) and, for an indexed image, its
/// colours and the range of its indices; the rest are the pixels, repeated to fill the image.
///
/// Checks that the encoder refuses, with std::invalid_argument, exactly what it must (a keyword
/// PNG does not allow, a zero byte in a text, a resolution beyond 2^31 - 1 or outside the plate's
/// range, an index beyond the palette), and that libpng reads everything else without an error
/// or a warning to the same pixels, palette (the fewest bits a pixel that hold it), resolution
/// and text chunks; that the check photos pass before decoding (png_is_sound) takes it; and that
/// the settings text read back from the file's chunks is that of its settings chunk. Returns what
/// went wrong, or an empty string.
std::string examine_png_encoder_input(std::string_view bytes);

/// examine_png_encoder_input for the fuzzer: prints the fault and aborts when there is one.
void check_png_encoder_input(std::string_view bytes);

}  // namespace tessvane
