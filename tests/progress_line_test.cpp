// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_line.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace tessvane::cli {
namespace {

/// A terminal stand-in: what is written to it lands in a temporary file, read back by text().
class CapturedTerminal {
public:
    // file_ is declared before output_, so the file is open when its descriptor is taken here, and
    // output_ is destroyed before the file is closed.
    CapturedTerminal() : file_(std::tmpfile()), output_(::fileno(file_.get())) {}

    TextOutput* output() { return &output_; }

    std::string text() {
        // Without the flush, text still waiting in output_ would be missing from the file.
        output_.flush();
        std::string written;
        std::array<char, 256> chunk{};
        for (off_t at = 0;;) {
            // pread takes its own offset and leaves the file position alone, so later output still
            // goes to the end of what was written.
            const ssize_t got = ::pread(::fileno(file_.get()), chunk.data(), chunk.size(), at);
            // 0 is the end of the file and -1 an error; both end the reading with what was
            // gathered so far.
            if (got <= 0) {
                return written;
            }
            written.append(chunk.data(), static_cast<std::size_t>(got));
            at += got;
        }
    }

private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file_;
    TextOutput output_;
};

TEST(ProgressLine, rewrites_the_percentage_of_all_jobs_in_place_and_ends_the_line) {
    CapturedTerminal terminal;
    {
        ProgressLine line(2048, 2, terminal.output(), std::chrono::milliseconds(0));
        // The percentage is the mean over both jobs: (0.5 + 0) / 2 gives 25 %.
        line.set(0, 0.5);
        line.set(0, 0.504);  // still 25 %: nothing new
        line.set(1, 0.5);
        line.set(0, 1.0);
        line.set(1, 1.0);
    }
    EXPECT_EQ(terminal.text(),
              "\rRendering 2048 × 2048: 25 %\rRendering 2048 × 2048: 50 %"
              "\rRendering 2048 × 2048: 75 %\rRendering 2048 × 2048: 100 %\n");
}

TEST(ProgressLine, shows_nothing_while_held_so_that_other_lines_stay_whole) {
    CapturedTerminal terminal;
    ProgressLine line(512, 2, terminal.output(), std::chrono::milliseconds(0));
    line.set(0, 0.5);
    line.hold();
    *terminal.output() << "#aabbcc\n";
    // Another job's render going on meanwhile.
    line.set(1, 0.5);
    *terminal.output() << "#ddeeff\n";
    // Releasing writes nothing by itself: the 50 % reached while held never appears, and the next
    // set() shows (0.5 + 1.0) / 2, which is 75 %.
    line.release();
    line.set(1, 1.0);
    EXPECT_EQ(terminal.text(),
              "\rRendering 512 × 512: 25 %\n#aabbcc\n#ddeeff\n\rRendering 512 × 512: 75 %");
}

TEST(ProgressLine, stays_silent_in_a_short_run) {
    CapturedTerminal terminal;
    {
        ProgressLine line(2048, 1, terminal.output());
        line.set(0, 0.5);
        line.set(0, 1.0);
    }
    EXPECT_EQ(terminal.text(), "");
}

}  // namespace
}  // namespace tessvane::cli
