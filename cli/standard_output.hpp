// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <ostream>
#include <stdexcept>
#include <streambuf>

namespace tessvane::cli {

/// Standard output that could not be written: full, closed, a pipe nobody reads. The message
/// gives the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A stream buffer that writes to a file descriptor with write(2) and keeps the reason of the
/// first write that failed. After a failure it takes nothing more, so the stream turns bad.
class DescriptorBuffer : public std::streambuf {
public:
    /// `error_number` other than 0 makes every write fail with that reason, as for a descriptor
    /// known to be unusable.
    explicit DescriptorBuffer(int fd, int error_number = 0);
    ~DescriptorBuffer() override;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    /// The errno of the first failed write, or 0.
    int error_number() const { return error_number_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    /// Writes what is buffered; false once any write has failed.
    bool drain();

    int fd_;
    int error_number_;
    std::array<char, 8192> buffer_{};
};

/// Gives each of the descriptors 0, 1 and 2 that is closed /dev/null, so that no file this
/// process opens later takes its number, and standard output never ends up in an image. Returns
/// whether descriptor 1, standard output, was closed. Call before anything is opened.
bool claim_standard_descriptors();

/// Flushes `out`; throws OutputError "cannot write to standard output: REASON" when this or an
/// earlier write to it failed. REASON is the system's when `out` writes through a
/// DescriptorBuffer.
void flush_checked(std::ostream& out);

}  // namespace tessvane::cli
