// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

namespace tessvane {

/// Creates or replaces `path` with `bytes` atomically: the bytes go to a temporary file in the
/// same folder, which is renamed over `path` only once fully written. On failure throws FileError
/// naming the file and the reason; the previous file (if any) is left untouched and the temporary
/// file removed.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessvane
