// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "file_error.hpp"

namespace tessvane {

namespace {

[[noreturn]] void throw_write_error(const std::filesystem::path& path, const std::string& reason) {
    throw FileError("cannot write '" + path.string() + "': " + reason);
}

[[noreturn]] void throw_system_error(const std::filesystem::path& path, int error_number) {
    throw_write_error(path, std::generic_category().message(error_number));
}

/// Closes the descriptor on every way out; `close` reports the error of an explicit close.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }

    /// 0, or the errno of a failed close.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

/// Writes all of `bytes` to `fd`; returns 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
    // A single write may take fewer bytes than asked for: a file size limit or a full disk first
    // shortens a write, and only the next one fails with the reason.
    constexpr std::size_t CHUNK = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), CHUNK));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return EIO;  // would loop forever otherwise
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

/// Writes `bytes` into the character device at `path` as it is (/dev/null, /dev/full, a terminal):
/// a device cannot be replaced by a renamed file and holds no content to protect.
void write_to_device(const std::filesystem::path& path, std::string_view bytes) {
    // O_NONBLOCK keeps the open from hanging should the name have become a named pipe since it
    // was looked at; what was opened is checked again below, and blocking writes restored.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        throw_system_error(path, errno);
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
        throw_system_error(path, errno);
    }
    if (!S_ISCHR(opened.st_mode)) {
        throw_write_error(path, "it was replaced while being opened");
    }
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
        throw_system_error(path, errno);
    }

    if (const int error_number = write_all(file.get(), bytes); error_number != 0) {
        throw_system_error(path, error_number);
    }
    if (const int error_number = file.close(); error_number != 0) {
        throw_system_error(path, error_number);
    }
}

/// The file a write to `path` lands on: `path` itself, or where its chain of symlinks ends.
std::filesystem::path final_target(std::filesystem::path path) {
    // Linux gives up on chains longer than 40 links; so does this.
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
            return path;
        }
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    throw_system_error(path, ELOOP);
}

/// Why a write to a file of `type` is refused before anything is written, or nothing. A name that
/// cannot be looked at (a missing folder, no permission) passes: the write says why it fails.
const char* refusal(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "it is a folder";
        case std::filesystem::file_type::fifo:
            // Opening one for writing would wait for a reader; renaming over it would replace it.
            return "it is a named pipe, not a file";
        case std::filesystem::file_type::socket:
            return "it is a socket, not a file";
        case std::filesystem::file_type::block:
            // Writing in place would overwrite a disk; renaming over it would replace the node.
            return "it is a block device, not a file";
        case std::filesystem::file_type::unknown:
            return "it is not a regular file";
        default:
            return nullptr;
    }
}

/// A fresh file next to `target`, named after it, open for writing; created with `mode` (which
/// the umask then narrows). Errors name `path`, the name the caller was given.
std::pair<std::filesystem::path, int> create_temporary_file(const std::filesystem::path& path,
                                                            const std::filesystem::path& target,
                                                            mode_t mode) {
    // A hidden name, cut short enough that the suffix never makes it too long for the file system.
    std::string stem = ".";
    stem += target.filename().string().substr(0, 200);
    stem += '.';
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[9];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
        std::filesystem::path name = target.parent_path() / (stem + suffix);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return {std::move(name), fd};
        }
        if (errno != EEXIST) {
            throw_system_error(path, errno);
        }
    }
    throw_system_error(path, EEXIST);
}

/// A temporary file beside the file a write to `path` lands on, holding all of `bytes` on disk,
/// with the old file's owner and permissions. Throws FileError naming `path`; leaves nothing
/// behind then.
std::pair<std::filesystem::path, std::filesystem::path> staged_file(
    const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path target = final_target(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // A file its owner made read-only stays as it is, although the rename could replace it.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        throw_system_error(path, errno);
    }

    // The replacement keeps the old file's owner and permissions; until they are set, only this
    // process's user can open it.
    auto created = create_temporary_file(path, target, exists ? S_IRUSR | S_IWUSR : 0666);
    std::filesystem::path temporary = std::move(created.first);
    Descriptor file(created.second);
    const auto fail = [&](int error_number) {
        ::unlink(temporary.c_str());
        throw_system_error(path, error_number);
    };
    if (exists) {
        // Only root may give a file away; anyone else keeps the file as their own, as any
        // editor's save would.
        [[maybe_unused]] const int owned = ::fchown(file.get(), existing.st_uid, existing.st_gid);
        // Without set-user-ID and the like: the new file may have another owner than the old one.
        if (::fchmod(file.get(), existing.st_mode & 0777) != 0) {
            fail(errno);
        }
    }
    if (const int error_number = write_all(file.get(), bytes); error_number != 0) {
        fail(error_number);
    }
    // Flushed before the rename, so that a crash leaves either the old file or the whole new one.
    if (::fsync(file.get()) != 0) {
        fail(errno);
    }
    if (const int error_number = file.close(); error_number != 0) {
        fail(error_number);
    }
    return {std::move(target), std::move(temporary)};
}

/// A second name for the existing file `target`, so that it can come back should a later rename
/// of the same run fail; empty when there is no file or it cannot be had (no hard links there).
std::filesystem::path kept_aside(const std::filesystem::path& target) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[9];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
        std::string hidden = ".";
        hidden += target.filename().string().substr(0, 200);
        hidden += '.';
        hidden += suffix;
        const std::filesystem::path name = target.parent_path() / hidden;
        if (::link(target.c_str(), name.c_str()) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

}  // namespace

StagedFiles::~StagedFiles() { discard(); }

void StagedFiles::discard() noexcept {
    for (const Staged& file : staged_) {
        if (!file.temporary.empty()) {
            ::unlink(file.temporary.c_str());
        }
    }
    staged_.clear();
}

void StagedFiles::add(const std::filesystem::path& path, std::string_view bytes) {
    // Follows symlinks, as the write does.
    std::error_code ignored;
    const std::filesystem::file_type type = std::filesystem::status(path, ignored).type();
    if (const char* reason = refusal(type)) {
        throw_write_error(path, reason);
    }
    if (type == std::filesystem::file_type::character) {
        staged_.push_back({path, path, {}, std::string(bytes)});
        return;
    }
    auto [target, temporary] = staged_file(path, bytes);
    try {
        staged_.push_back({path, std::move(target), std::move(temporary), {}});
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void StagedFiles::commit() {
    // Devices first: what they took cannot be taken back, so it goes before anything that can.
    for (const Staged& file : staged_) {
        if (file.temporary.empty()) {
            try {
                write_to_device(file.path, file.device_bytes);
            } catch (...) {
                discard();
                throw;
            }
        }
    }
    struct Done {
        const Staged* file;
        std::filesystem::path old_version;
    };
    std::vector<Done> done;
    done.reserve(staged_.size());
    for (const Staged& file : staged_) {
        if (file.temporary.empty()) {
            continue;
        }
        std::filesystem::path old_version = kept_aside(file.target);
        if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            const int error_number = errno;
            if (!old_version.empty()) {
                ::unlink(old_version.c_str());
            }
            // Back to how the folders were, the latest first.
            for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
                if (undo->old_version.empty()) {
                    ::unlink(undo->file->target.c_str());
                } else {
                    ::rename(undo->old_version.c_str(), undo->file->target.c_str());
                }
            }
            // The temporary files renamed are gone from their names; the rest are removed.
            const std::filesystem::path path = file.path;
            discard();
            throw_system_error(path, error_number);
        }
        done.push_back({&file, std::move(old_version)});
    }
    for (const Done& file : done) {
        if (!file.old_version.empty()) {
            ::unlink(file.old_version.c_str());
        }
    }
    staged_.clear();
}

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    // Follows symlinks, as the write does.
    std::error_code ignored;
    const std::filesystem::file_type type = std::filesystem::status(path, ignored).type();
    if (const char* reason = refusal(type)) {
        throw_write_error(path, reason);
    }
    if (type == std::filesystem::file_type::character) {
        write_to_device(path, bytes);
        return;
    }
    StagedFiles files;
    files.add(path, bytes);
    files.commit();
}

std::filesystem::path write_target(const std::filesystem::path& path) {
    const std::filesystem::path target = std::filesystem::absolute(final_target(path));
    // The folders may be links too, or hold "..": the folder is resolved as far as it exists.
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(target.parent_path(), ignored);
    return (folder.empty() ? target.parent_path() : folder) / target.filename();
}

void check_writable(const std::filesystem::path& path) {
    std::error_code ignored;
    const std::filesystem::file_type type = std::filesystem::status(path, ignored).type();
    if (const char* reason = refusal(type)) {
        throw_write_error(path, reason);
    }
    if (type == std::filesystem::file_type::character) {
        return;
    }
    const std::filesystem::path target = final_target(path);
    if (type == std::filesystem::file_type::regular) {
        // The same test replace_file makes: a file its owner made read-only stays as it is.
        if (::access(target.c_str(), W_OK) != 0) {
            throw_system_error(path, errno);
        }
        return;
    }
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ignored)) {
        throw_write_error(path, "the folder '" + folder.string() + "' does not exist");
    }
    // Creating the temporary file needs both.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw_system_error(path, errno);
    }
    // Known now rather than when the file is created, after other files of the run are written.
    const std::size_t name_bytes = target.filename().native().size();
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max > 0 && name_bytes > static_cast<std::size_t>(name_max)) {
        throw_write_error(path, "the name is " + std::to_string(name_bytes) +
                                    " bytes long, more than the " + std::to_string(name_max) +
                                    " bytes a name may have in its folder");
    }
    // The temporary file's name is up to 10 bytes longer than the file's (see
    // create_temporary_file).
    if (target.native().size() + 10 >= PATH_MAX) {
        throw_write_error(path, "the path is " + std::to_string(target.native().size()) +
                                    " bytes long, more than the " + std::to_string(PATH_MAX - 11) +
                                    " bytes this program can write to");
    }
}

}  // namespace tessvane
