// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace tessvane::cli {

/// Standard output that could not be written: full, closed, a pipe nobody reads. The message
/// gives the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Text written to a file descriptor with write(2) through a buffer of its own, keeping the
/// reason of the first write that failed; after a failure it takes nothing more. The program
/// prints a few lines, for which iostreams would set up their whole locale machinery at every
/// start (half a millisecond of a process that may take ten).
class TextOutput {
public:
    /// `error_number` other than 0 makes every write fail with that reason, as for a descriptor
    /// known to be unusable.
    explicit TextOutput(int fd, int error_number = 0) : fd_(fd), error_number_(error_number) {}
    /// Writes what is still buffered.
    ~TextOutput() { flush(); }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    TextOutput& operator<<(std::string_view text);
    TextOutput& operator<<(char c) { return *this << std::string_view(&c, 1); }
    /// A whole number in decimal.
    template <std::integral Number>
        requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
    TextOutput& operator<<(Number number) {
        std::array<char, 24> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
        return *this << std::string_view(digits.data(), result.ptr);
    }

    /// Writes what is buffered; false once any write has failed.
    bool flush();

    /// The errno of the first failed write, or 0.
    int error_number() const { return error_number_; }

private:
    int fd_;
    int error_number_;
    std::size_t used_ = 0;
    std::array<char, 8192> buffer_{};
};

/// Gives each of the descriptors 0, 1 and 2 that is closed /dev/null, so that no file this
/// process opens later takes its number, and standard output never ends up in an image. Returns
/// whether descriptor 1, standard output, was closed. Call before anything is opened.
bool claim_standard_descriptors();

/// Flushes `out`; throws OutputError "cannot write to standard output: REASON" when this or an
/// earlier write to it failed.
void flush_checked(TextOutput& out);

}  // namespace tessvane::cli
