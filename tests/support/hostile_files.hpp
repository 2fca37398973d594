// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessvane::testing {

/// A file that must not load as settings, and why.
struct HostileFile {
    std::string name;
    /// A part of the one message that refusing it must give, after the file's path.
    std::string reason;
    /// Whether the file was read but holds no usable settings (PresetError), rather than being
    /// no readable file of its kind (a plain FileError).
    bool preset_fault = true;
};

/// Writes, into `folder`, the files that every way of loading settings (the loader, the command
/// line's --preset, the window's Load Preset and drop) must refuse with one clear line: damaged,
/// oversized, ambiguous or cut PNG settings, an SVG whose entities would expand to gigabytes, the
/// program's own JPEG and PDF exports, a photo. Returns them with the reason each must give.
std::vector<HostileFile> write_hostile_files(const std::filesystem::path& folder);

/// The bytes of a PNG file of `width` x `height` pixels whose chunks are `chunks` (type and data,
/// in order) between its header and its end; the pixel data is a single empty IDAT unless
/// `chunks` has one. For files whose pixels are never meant to be read.
std::string png_with_chunks(std::uint32_t width, std::uint32_t height,
                            const std::vector<std::pair<std::string, std::string>>& chunks);

/// A zlib stream of `text`.
std::string zlib_compressed(const std::string& text);

}  // namespace tessvane::testing
