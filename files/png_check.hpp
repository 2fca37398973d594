// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace tessvane {

/// True when `png`, a whole file that starts with the PNG signature, holds everything a PNG
/// decoder needs without complaint: every chunk whole with a matching checksum, a header with
/// values PNG defines, a palette before the image data where one is needed, the image data in
/// consecutive chunks forming one complete zlib stream of exactly the bytes the header's size
/// asks for, a filter type PNG defines at the start of every row, and the end chunk. libpng
/// reports a fault in any of these on the standard error stream before its caller can say a
/// word, so a file that fails here is refused before it is handed to it.
bool png_is_sound(std::string_view png);

}  // namespace tessvane
