// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace tessvane::cli {
namespace {

TEST(ProgressLine, rewrites_the_percentage_of_all_jobs_in_place_and_ends_the_line) {
    std::ostringstream terminal;
    {
        ProgressLine line(2048, 2, &terminal, std::chrono::milliseconds(0));
        line.set(0, 0.5);
        line.set(0, 0.504);  // still 25 %: nothing new
        line.set(1, 0.5);
        line.set(0, 1.0);
        line.set(1, 1.0);
    }
    EXPECT_EQ(terminal.str(),
              "\rRendering 2048 × 2048: 25 %\rRendering 2048 × 2048: 50 %"
              "\rRendering 2048 × 2048: 75 %\rRendering 2048 × 2048: 100 %\n");
}

TEST(ProgressLine, shows_nothing_while_held_so_that_other_lines_stay_whole) {
    std::ostringstream terminal;
    ProgressLine line(512, 2, &terminal, std::chrono::milliseconds(0));
    line.set(0, 0.5);
    line.hold();
    terminal << "#aabbcc\n";
    // Another job's render going on meanwhile.
    line.set(1, 0.5);
    terminal << "#ddeeff\n";
    line.release();
    line.set(1, 1.0);
    EXPECT_EQ(terminal.str(),
              "\rRendering 512 × 512: 25 %\n#aabbcc\n#ddeeff\n\rRendering 512 × 512: 75 %");
}

TEST(ProgressLine, stays_silent_in_a_short_run) {
    std::ostringstream terminal;
    {
        ProgressLine line(2048, 1, &terminal);
        line.set(0, 0.5);
        line.set(0, 1.0);
    }
    EXPECT_EQ(terminal.str(), "");
}

}  // namespace
}  // namespace tessvane::cli
