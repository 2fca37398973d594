// SPDX-License-Identifier: GPL-3.0-or-later
#include "standard_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace tessvane::cli {

// Collects text in a fixed buffer and hands it to write(2) when the buffer is full or a flush is
// asked for. The first failure is kept in error_number_, which stops later appends and writes, so
// callers can print freely and check once at the end with flush_checked. Apart from that, closed
// standard descriptors can be filled in at the start of the process.
TextOutput& TextOutput::operator<<(std::string_view text) {
    while (!text.empty() && error_number_ == 0) {
        if (used_ == buffer_.size()) {
            flush();
            continue;
        }
        const std::size_t taken = std::min(text.size(), buffer_.size() - used_);
        std::copy_n(text.data(), taken, buffer_.data() + used_);
        used_ += taken;
        text.remove_prefix(taken);
    }
    return *this;
}

bool TextOutput::flush() {
    const char* next = buffer_.data();
    const char* const end = next + used_;
    while (error_number_ == 0 && next < end) {
        const ssize_t written = ::write(fd_, next, static_cast<std::size_t>(end - next));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing sets no errno, so EIO stands in; without it the loop
            // would never end.
            error_number_ = written < 0 ? errno : EIO;
        } else {
            // A write may take only part of the text; the next round sends the rest.
            next += written;
        }
    }
    // What could not be written is dropped: it would fail again.
    used_ = 0;
    return error_number_ == 0;
}

bool claim_standard_descriptors() {
    bool output_closed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is taken, and the lower ones are open by now: this is `fd`.
        [[maybe_unused]] const int opened =
            ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        output_closed = output_closed || fd == STDOUT_FILENO;
    }
    return output_closed;
}

void flush_checked(TextOutput& out) {
    if (out.flush()) {
        return;
    }
    throw OutputError("cannot write to standard output: " +
                      std::generic_category().message(out.error_number()));
}

}  // namespace tessvane::cli
