// SPDX-License-Identifier: GPL-3.0-or-later
#include "standard_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace tessvane::cli {

DescriptorBuffer::DescriptorBuffer(int fd, int error_number)
    : fd_(fd), error_number_(error_number) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() { drain(); }

bool DescriptorBuffer::drain() {
    const char* next = pbase();
    const char* const end = pptr();
    while (error_number_ == 0 && next < end) {
        const ssize_t written = ::write(fd_, next, static_cast<std::size_t>(end - next));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error_number_ = written < 0 ? errno : EIO;
        } else {
            next += written;
        }
    }
    // What could not be written is dropped: it would fail again.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_number_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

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

void flush_checked(std::ostream& out) {
    out.flush();
    if (out) {
        return;
    }
    const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
    const int error_number = buffer != nullptr ? buffer->error_number() : 0;
    throw OutputError("cannot write to standard output: " +
                      (error_number != 0 ? std::generic_category().message(error_number)
                                         : std::string("the write failed")));
}

}  // namespace tessvane::cli
