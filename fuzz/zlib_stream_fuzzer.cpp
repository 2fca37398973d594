// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry point: every input is raw deflate blocks, and data to compress in pieces.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zlib_stream_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessvane::check_zlib_stream_input(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
