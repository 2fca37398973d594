// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry point: every input describes an image to encode as PNG.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "png_encoder_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessvane::check_png_encoder_input(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
