// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_line.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessvane::cli {

// Keeps one percentage line current on a terminal for jobs that may report from several threads.
// Each report goes through set, which folds it into a running total and rewrites the line;
// end_line, which the destructor also runs, closes it. One mutex guards this state, and a shown
// percentage of -1 means that no line is open.
ProgressLine::ProgressLine(std::size_t size, std::size_t jobs, TextOutput* terminal,
                           std::chrono::milliseconds quiet_time)
    : ProgressLine("Rendering " + std::to_string(size) + " × " + std::to_string(size), jobs,
                   terminal, quiet_time) {}

ProgressLine::ProgressLine(std::string label, std::size_t jobs, TextOutput* terminal,
                           std::chrono::milliseconds quiet_time)
    : terminal_(terminal),
      label_(std::move(label)),
      shown_from_(Clock::now() + quiet_time),
      done_(terminal != nullptr ? jobs : 0, 0.0) {}

ProgressLine::~ProgressLine() { end_line(); }

void ProgressLine::end_line() {
    const std::scoped_lock lock(mutex_);
    if (shown_percent_ >= 0) {
        *terminal_ << '\n';
        terminal_->flush();
        shown_percent_ = -1;
    }
}

void ProgressLine::hold() {
    end_line();
    const std::scoped_lock lock(mutex_);
    held_ = true;
}

void ProgressLine::release() {
    const std::scoped_lock lock(mutex_);
    held_ = false;
}

void ProgressLine::set(std::size_t job, double fraction) {
    if (terminal_ == nullptr || job >= done_.size()) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Adding only the change avoids summing over all jobs: one going from 0.25 to 0.75 adds 0.5.
    total_ += fraction - done_[job];
    done_[job] = fraction;
    // Floored, so that 100 % means every job is done.
    const int percent = std::min(
        100, static_cast<int>(std::floor(100.0 * total_ / static_cast<double>(done_.size()))));
    // The progress is already recorded by now, so the first line after a quiet spell or release()
    // is up to date.
    if (held_ || percent == shown_percent_ || Clock::now() < shown_from_) {
        return;
    }
    shown_percent_ = percent;
    *terminal_ << '\r' << label_ << ": " << percent << " %";
    terminal_->flush();
}

}  // namespace tessvane::cli
