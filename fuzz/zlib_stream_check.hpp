// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tessvane {

/// Takes `bytes` two ways and checks each against zlib's own inflate:
/// - as raw deflate blocks: whenever zlib inflates them to the end of a final block,
///   find_final_block finds that block, ending in the byte where zlib stopped, and gives the same
///   answer with the bytes after it cut off; it refuses only with std::invalid_argument, and
///   accepts nothing that zlib refuses for a reason it claims to check (a block's type, a stored
///   block's length, the number of codes, a code that cannot be decoded, a stream cut short);
/// - as data: cut into pieces where its first bytes say, compressed piece by piece at the level
///   they say and joined by zlib_stream, it inflates (checksum checked) to the data.
/// Returns what went wrong, or an empty string.
std::string examine_zlib_stream_input(std::string_view bytes);

/// examine_zlib_stream_input for the fuzzer: prints the fault and aborts when there is one.
void check_zlib_stream_input(std::string_view bytes);

}  // namespace tessvane
