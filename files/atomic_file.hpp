// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

/// Files written all or none: each is written in full to a temporary file beside its target as it
/// is added, and commit() renames them all into place. Until then nothing at any target has
/// changed; a failure at any step, or destruction without commit(), removes the temporary files
/// and leaves every target as it was.
///
/// Each file is written as write_file_atomically writes one (symlinks followed, permissions and
/// owner kept, read-only files and special files other than character devices refused). A
/// character device holds nothing to keep and cannot be replaced by a rename: its bytes are kept
/// until commit(), which writes them before any rename.
class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    /// Writes `bytes` to a temporary file for `path`. Throws FileError "cannot write 'PATH':
    /// REASON" as write_file_atomically does; the files added before stay staged.
    void add(const std::filesystem::path& path, std::string_view bytes);

    /// Writes the devices' bytes, then renames every temporary file over its target. Should a
    /// rename fail, those done are taken back (each replaced file returns, a new one goes) before
    /// FileError is thrown; a file whose old version cannot be kept aside (a file system without
    /// hard links) is replaced without that safety net. Nothing is left to commit afterwards.
    void commit();

private:
    struct Staged {
        std::filesystem::path path;
        std::filesystem::path target;
        /// Empty for a device, whose bytes are kept instead.
        std::filesystem::path temporary;
        std::string device_bytes;
    };

    void discard() noexcept;

    std::vector<Staged> staged_;
};

/// The file a write to `path` lands on: where its chain of symlinks ends (the last link may point
/// to a file that does not exist yet), as an absolute path whose folders are resolved too. Two
/// names give the same target when a write through one would replace what the other names; hard
/// links, two names of one existing file, are the exception. Throws FileError for a loop of links.
std::filesystem::path write_target(const std::filesystem::path& path);

/// Checks, without writing, what write_file_atomically checks before it writes: throws FileError
/// "cannot write 'PATH': REASON" for a folder, named pipe, socket or block device, a missing
/// folder, an existing file or a folder that this process may not write to, and a name longer
/// than the file system takes. Passes a character device. A write can still fail afterwards (a
/// full disk).
void check_writable(const std::filesystem::path& path);

}  // namespace tessvane
