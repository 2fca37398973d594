// SPDX-License-Identifier: GPL-3.0-or-later
#include "input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "file_error.hpp"

namespace tessvane {

namespace {

[[noreturn]] void throw_read_error(const std::filesystem::path& path, const std::string& reason) {
    throw FileError("cannot read '" + path.string() + "': " + reason);
}

[[noreturn]] void throw_system_error(const std::filesystem::path& path, int error_number) {
    throw_read_error(path, std::generic_category().message(error_number));
}

/// Why a file of `mode` is not read, or nothing for a regular file.
const char* refusal(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "it is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "it is a named pipe, not a file";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket, not a file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device, not a file";
    }
    return "it is not a regular file";
}

}  // namespace

std::string size_text(std::uintmax_t bytes) {
    constexpr std::uintmax_t MIB = std::uintmax_t{1} << 20;
    if (bytes < MIB) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / MIB);
    return text;
}

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
    // Looked at before opening: opening a named pipe waits for a writer, and opening a device can
    // have effects of its own (a tape rewinds, a terminal becomes the controlling one).
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        throw_system_error(path, errno);
    }
    if (const char* reason = refusal(named.st_mode)) {
        throw_read_error(path, reason);
    }
    // Should the name have become a pipe meanwhile, O_NONBLOCK keeps the open from waiting; what
    // was opened is looked at again.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        throw_system_error(path, errno);
    }
    struct stat opened {};
    const char* reason =
        ::fstat(fd_, &opened) != 0 ? "it cannot be examined" : refusal(opened.st_mode);
    if (reason != nullptr) {
        ::close(fd_);
        throw_read_error(path, reason);
    }
    size_ = static_cast<std::uintmax_t>(opened.st_size);
}

InputFile::~InputFile() { ::close(fd_); }

std::string InputFile::head(std::size_t bytes) const { return read_at(0, bytes); }

std::string InputFile::read_at(std::uintmax_t offset, std::size_t bytes) const {
    std::string start(bytes, '\0');
    std::size_t got = 0;
    while (got < start.size()) {
        const ssize_t n =
            ::pread(fd_, start.data() + got, start.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw_system_error(path_, errno);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    start.resize(got);
    return start;
}

std::string InputFile::read_all(std::uintmax_t max_bytes, std::string_view kind) const {
    const auto too_large = [&](std::uintmax_t bytes) {
        return FileError("cannot load '" + path_.string() + "': it is " + size_text(bytes) +
                         ", larger than any " + std::string(kind) + " (at most " +
                         size_text(max_bytes) + ")");
    };
    if (size_ > max_bytes) {
        throw too_large(size_);
    }
    // The size is only what it was when opened: a file that grows meanwhile is read on, up to
    // one byte past the bound, and then refused all the same.
    std::string content(static_cast<std::size_t>(size_) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == content.size()) {
            if (got > max_bytes) {
                throw too_large(got);
            }
            content.resize(static_cast<std::size_t>(
                std::min<std::uintmax_t>(max_bytes + 1, 2 * std::uintmax_t{content.size()})));
        }
        const ssize_t n =
            ::pread(fd_, content.data() + got, content.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw_system_error(path_, errno);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    return content;
}

}  // namespace tessvane
