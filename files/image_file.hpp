// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "renderer.hpp"

namespace tessvane {

/// The lowercase extensions (without the dot) that `write_image` can write, sorted.
std::vector<std::string> writable_image_extensions();

/// The format `path`'s extension selects (lowercase, without the dot). Throws ImageFormatError,
/// naming the file and the supported formats, when the extension is missing or names no writable
/// format.
std::string image_format_for(const std::filesystem::path& path);

/// Writes `image` to `path` in the format its extension selects (case-insensitive); PNG is 8-bit
/// RGB without alpha. Throws ImageFormatError before anything is created when the extension names
/// no writable format (or is missing), FileError when writing fails. The write is atomic: a failure
/// leaves any previous file at `path` untouched and no temporary file behind.
void write_image(const std::filesystem::path& path, const Image& image);

}  // namespace tessvane
