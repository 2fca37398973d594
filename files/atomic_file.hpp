// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

namespace tessvane {

/// Creates or replaces `path` with `bytes`. Symlinks are followed: what they point to is written.
///
/// A regular file, or a name that does not exist yet, is replaced atomically: the bytes go to a
/// temporary file in the same folder, which is renamed over the file only once fully written and
/// flushed to disk. The new file keeps the old one's permission bits (and its owner, where this
/// process may set it); a file without write permission is refused. On failure (a missing folder,
/// a full disk, a file size limit) the previous file is left byte for byte as it was and the
/// temporary file is removed. Hard links to the old file keep the old content.
///
/// A character device (/dev/null, /dev/full, a terminal) cannot be replaced by a renamed file and
/// holds nothing to keep, so it is written directly. A folder, named pipe, socket or block device
/// is refused before anything is written.
///
/// Throws FileError "cannot write 'PATH': REASON" on any failure.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

/// The file a write to `path` lands on: where its chain of symlinks ends (the last link may point
/// to a file that does not exist yet), as an absolute path whose folders are resolved too. Two
/// names give the same target when a write through one would replace what the other names; hard
/// links, two names of one existing file, are the exception. Throws FileError for a loop of links.
std::filesystem::path write_target(const std::filesystem::path& path);

/// Checks, without writing, what write_file_atomically checks before it writes: throws FileError
/// "cannot write 'PATH': REASON" for a folder, named pipe, socket or block device, a missing
/// folder, and an existing file or a folder that this process may not write to. Passes a
/// character device. A write can still fail afterwards (a full disk).
void check_writable(const std::filesystem::path& path);

}  // namespace tessvane
