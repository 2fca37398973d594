// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "standard_output.hpp"

namespace tessvane::cli {

/// "Rendering 2048 × 2048: 42 %" on a terminal, rewritten in place as the jobs of a run get on,
/// once the run has taken over a second: short runs stay quiet. The line is ended when the object
/// goes, so that whatever is printed next (an error too) starts on a line of its own.
class ProgressLine {
public:
    /// A line for `jobs` renders of size × size pixels, written to `terminal` once `quiet_time`
    /// has passed; with no terminal (standard error is a file or a pipe) nothing is ever written.
    ProgressLine(std::size_t size, std::size_t jobs, TextOutput* terminal,
                 std::chrono::milliseconds quiet_time = std::chrono::seconds(1));
    /// The same for work that is no render of one size: "LABEL: 42 %".
    ProgressLine(std::string label, std::size_t jobs, TextOutput* terminal,
                 std::chrono::milliseconds quiet_time = std::chrono::seconds(1));
    ~ProgressLine();

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// Records that job `job` is `fraction` (0 to 1) done. Safe to call from several threads.
    void set(std::size_t job, double fraction);

    /// Ends the line shown, if any, so that other output on the terminal starts on a line of its
    /// own; the next update starts a new line.
    void end_line();

    /// Ends the line shown, as end_line, and shows nothing more until release(): for output on
    /// the same terminal that must not be broken by an update from another thread (the lines of
    /// a palette).
    void hold();
    void release();

private:
    using Clock = std::chrono::steady_clock;

    std::mutex mutex_;
    TextOutput* terminal_;
    std::string label_;
    Clock::time_point shown_from_;
    std::vector<double> done_;
    double total_ = 0.0;
    int shown_percent_ = -1;
    bool held_ = false;
};

}  // namespace tessvane::cli
