// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "outlines.hpp"
#include "renderer.hpp"
#include "settings.hpp"

namespace tessvane::testing {

/// The path of a file in tests/data.
std::filesystem::path data_path(const std::string& name);

/// A JSON fixture from tests/data.
nlohmann::json load_json(const std::string& name);

/// A raw little-endian float64 fixture from tests/data.
std::vector<double> load_reals(const std::string& name);

/// A PNG from disk, as an RGB image; fails the calling test when it cannot be read.
Image load_png(const std::filesystem::path& path);

/// The independent renderers that make the vector images into rasters.
enum class Rasteriser {
    /// rsvg-convert, for SVG.
    rsvg,
    /// poppler's pdftocairo, for PDF; it leaves the page transparent, so uncovered pixels show.
    pdftocairo,
    /// poppler's pdftoppm, for PDF; the page is white.
    pdftoppm,
};

/// `file` made into a `size` x `size` ARGB raster by `rasteriser` (size given rather than a
/// resolution, which would round a PDF page of 256 / 300 inches to 255 or 256 pixels). Throws
/// std::runtime_error, failing the calling test, when the renderer fails.
QImage rasterised(const std::filesystem::path& file, std::size_t size, Rasteriser rasteriser);

/// The colour of `palette` nearest to `pixel` (squared RGB distance; the first of equals).
Color nearest_color(const Palette& palette, QRgb pixel);

/// The distance from `p` to the nearest edge of `outlines`.
double distance_to_outlines(Point p, const std::vector<Outline>& outlines);

/// The winding number of every pixel centre of a size x size image by `outlines`: 1 inside a
/// region traced as Outline describes, 0 outside.
std::vector<int> winding_numbers(const std::vector<Outline>& outlines, std::size_t size);

/// The whole content of a file.
std::string read_file(const std::filesystem::path& path);

/// Settings whose template is a million characters long: "Océan \"&\\🌊" 100,000 times, so that
/// four of every ten characters are escaped in a preset file, one of them as a surrogate pair.
SettingValues million_character_template();

/// The 32-bit big-endian number at `at` in `bytes`, as PNG stores lengths and sizes.
std::uint32_t big_endian(const std::string& bytes, std::size_t at);

/// Everything under `folder`, by path relative to it: a file's content, or "(folder)",
/// "(named pipe)", "(symlink to TARGET)" for what is not a regular file. Hidden names included.
std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder);

/// Whether write_file_atomically refuses a named pipe and leaves it in place. Tests check this
/// before they aim a write at /dev/full: a write that replaced the pipe by renaming a file over it
/// would, run as root, replace the device node the same way.
bool named_pipes_are_left_alone();

/// Lowercase hex SHA-256 of the image's RGB bytes.
std::string rgb_sha256(const Image& image);

/// Settings from a fixture's "settings" object (numbers as their JSON text).
PatternSettings settings_from_json(const nlohmann::json& settings);

/// Palette from a fixture's list of [r, g, b] triples.
Palette palette_from_json(const nlohmann::json& colors);

/// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// A full disk without a file system: while it lives, files this process writes (and those of the
/// processes it starts meanwhile, which keep the limit) cannot grow beyond `bytes`. A write across
/// the limit is cut short and the next one fails with EFBIG ("File too large"); SIGXFSZ, which
/// would end the process instead, is ignored meanwhile. Restores the limit and the signal's action.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_limit_{};
    struct sigaction previous_action_ {};
};

}  // namespace tessvane::testing
