// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace tessvane {

/// Where a dialog for a kind of file opens: `last`, the folder last chosen for that kind, or the
/// current folder while `last` is empty.
std::filesystem::path start_folder(const std::filesystem::path& last);

/// Name patterns of every format the image plug-ins read, as "*.png *.jpg ...", for the filters
/// of the dialogs that open pictures.
QString picture_patterns();

/// "Saved <file>: <n> × <n> pixels, <bytes> bytes", for the notice after a file is written; the
/// pixels are left out when `pixels` is empty, the bytes when the file's size cannot be read.
QString written_message(const std::filesystem::path& path, std::optional<std::size_t> pixels);

}  // namespace tessvane
