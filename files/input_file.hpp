// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessvane {

/// A regular file opened for reading, bytes of which are read on demand.
///
/// Only a regular file (or a symlink to one) is opened: a folder, named pipe, socket or device is
/// refused by its kind, before it is opened, so that opening never waits for a writer and never
/// reads an endless device. A file that is swapped for another kind while being opened is refused
/// too. Throws FileError "cannot read 'PATH': REASON".
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// The size the file had when it was opened, in bytes.
    std::uintmax_t size() const { return size_; }

    /// The first `bytes` bytes of the file, or all of a shorter one.
    std::string head(std::size_t bytes) const;

    /// Up to `bytes` bytes from `offset` on; fewer only at the end of the file.
    std::string read_at(std::uintmax_t offset, std::size_t bytes) const;

    /// Whether the file starts with `prefix`.
    bool starts_with(std::string_view prefix) const { return head(prefix.size()) == prefix; }

    /// The whole content. Throws FileError "cannot load 'PATH': it is SIZE, larger than any
    /// KIND (at most LIMIT)" when the file is larger than `max_bytes`, before reading
    /// any of it, or when it grows beyond that while being read; FileError when a read fails.
    std::string read_all(std::uintmax_t max_bytes, std::string_view kind) const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

/// "12.3 MiB", "512 bytes": a file size as a message shows it.
std::string size_text(std::uintmax_t bytes);

}  // namespace tessvane
