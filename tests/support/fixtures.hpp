// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

/// The whole content of a file.
std::string read_file(const std::filesystem::path& path);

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

}  // namespace tessvane::testing
