// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry point: every input is the content of a preset file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "preset_input_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessvane::check_preset_input(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
