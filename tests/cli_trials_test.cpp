// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.hpp"
#include "made_up_trials.hpp"
#include "options.hpp"
#include "score_weights_file.hpp"
#include "trial_file.hpp"

namespace tessvane {
namespace {

namespace fs = std::filesystem;
using testing::made_up_target;

// These tests check tessvane-render from outside and its option parser from inside. Most of them
// create a temporary folder, put trial files, weight files or a photo in it, run the program there
// through run_render, and compare the exit status, the printed text and the files left behind.
// RenderRun carries one run's outcome back to the test. The last test starts no process: it calls
// cli::parse_options directly and compares its messages and results.
struct RenderRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// text comparison in the caller.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs tessvane-render with `arguments` (plain words, no quoting needed) in `folder`.
RenderRun run_render(const testing::TemporaryFolder& folder, const std::string& arguments) {
    // The cd makes the relative names in `arguments` resolve inside the folder, and the two output
    // files land there too. TESSVANE_RENDER_PATH must be a string literal, because it is joined to
    // its neighbours at compile time.
    const std::string command = "cd '" + folder.path().string() + "' && '" TESSVANE_RENDER_PATH
                                "' " + arguments + " >stdout 2>stderr";
    // std::system returns a wait status, not the exit code, so it is decoded below; -1 stands for
    // a shell that did not exit normally. Both outputs are copied into strings at once because the
    // next run in the same folder overwrites the files.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(folder / "stdout"),
            file_text(folder / "stderr")};
}

/// One observer's file: "hidden" never found, "plain" found in one second, ten times each, with
/// terms that a score would give them.
fs::path observer_file(const testing::TemporaryFolder& folder, const std::string& observer,
                       double hidden_score, double plain_score) {
    const std::vector<std::string> names = {"colour", "scale", "edges"};
    TrialFileWriter writer(folder / (observer + ".csv"), names);
    // The two candidates never overlap in colour or scale: "hidden" gets colour 2 to 4 and scale
    // 0.0 to 0.3, "plain" colour 20 to 24 and scale 1.0 or 1.1. Each call writes 20 rows.
    for (int i = 0; i < 10; ++i) {
        writer.append(made_up_target(observer, "hidden", 0, false, hidden_score,
                                     {{"colour", 2.0 + i % 3}, {"scale", 0.1 * (i % 4)}, {"edges", 0.8}}));
        writer.append(made_up_target(observer, "plain", 1000, true, plain_score,
                                     {{"colour", 20.0 + i % 5}, {"scale", 1.0 + 0.1 * (i % 2)}, {"edges", 0.3}}));
    }
    return writer.path();
}

TEST(cli_trials, pools_observers_and_prints_who_hid_best) {
    const testing::TemporaryFolder folder;
    observer_file(folder, "ana", 80.0, 20.0);
    observer_file(folder, "ben", 80.0, 20.0);
    const RenderRun run = run_render(folder, "--trials ana.csv ben.csv -o summary.csv");
    ASSERT_EQ(run.status, 0) << run.err;
    // Two observers with ten targets of each candidate make 40 targets, 20 per candidate. The
    // times of a candidate are all equal, so its interval shrinks to the mean: ln 15 = 2.71 for
    // the targets never found, ln 1 = 0 for those found in one second. The higher score goes with
    // the longer time, hence a rho of 1.00.
    EXPECT_EQ(run.out,
              "2 candidates, 40 targets, 2 observers\n"
              "rank\tcandidate\tshown\tfound\tmedian s\tmean ln s\t95 % interval\tscore\n"
              "1\thidden\t20\t0\t15.00\t2.71\t2.71 to 2.71\t80.00\n"
              "2\tplain\t20\t20\t1.00\t0.00\t0.00 to 0.00\t20.00\n"
              "Spearman's rho\t1.00\t95 % interval 1.00 to 1.00\n");
    const std::string csv = file_text(folder / "summary.csv");
    EXPECT_TRUE(csv.starts_with("rank,candidate,shown,found,share_found,median_s,mean_ln_s,"));
    // The leading newline ties the match to the start of a row. This one stops before the
    // logarithm, which is not a round number; the row for "plain" has only whole numbers and is
    // matched to its end.
    EXPECT_NE(csv.find("\n1,hidden,20,0,0,15,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n2,plain,20,20,1,1,0,0,0,20,1,1,1\n"), std::string::npos) << csv;
}

TEST(cli_trials, calibrated_weights_are_written_and_used_to_rank) {
    const testing::TemporaryFolder folder;
    observer_file(folder, "ana", 80.0, 20.0);
    observer_file(folder, "ben", 80.0, 20.0);
    const RenderRun fit = run_render(folder, "--calibrate ana.csv ben.csv -o weights.txt");
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_TRUE(fit.out.starts_with("40 targets, 2 observers;")) << fit.out;
    EXPECT_NE(fit.out.find("\nheld-out observers\t"), std::string::npos) << fit.out;
    const ScoreWeights weights = read_score_weights(folder / "weights.txt");
    // This has to be an ASSERT, since the next line indexes the list. There is one weight for each
    // term of the trial files, with the first in the order observer_file names them.
    ASSERT_EQ(weights.weights.size(), 3U);
    EXPECT_EQ(weights.weights[0].name, "colour");

    // The fitted score predicts the times it was fitted to: the right order again.
    const RenderRun ranked = run_render(folder, "--trials ana.csv --score-weights weights.txt");
    ASSERT_EQ(ranked.status, 0) << ranked.err;
    EXPECT_NE(ranked.out.find("Spearman's rho\t1.00"), std::string::npos) << ranked.out;
}

TEST(cli_trials, faults_in_files_end_with_status_1_and_name_the_file) {
    const testing::TemporaryFolder folder;
    observer_file(folder, "ana", 80.0, 20.0);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the program reads it. With no score terms the header has 19 columns, so the row "x,1" is 17
    // fields short.
    std::ofstream(folder / "broken.csv") << trial_header(std::vector<std::string>{}) << "x,1\n";
    struct Case {
        std::string arguments;
        // An empty message marks a mistake in the command line itself, which ends with status 2
        // instead of the 1 for a faulty file.
        std::string message;
    };
    const Case cases[] = {
        {"--trials ana.csv missing.csv", "cannot read 'missing.csv'"},
        {"--trials broken.csv", "'broken.csv' line 2: expected 19 fields as in the header, got 2"},
        {"--calibrate ana.csv -o w.txt --trials", ""},
        {"--trials ana.csv --score-weights ana.csv", "'ana.csv' line 1: expected a term's name"},
    };
    for (const Case& c : cases) {
        const RenderRun run = run_render(folder, c.arguments);
        if (c.message.empty()) {
            EXPECT_EQ(run.status, 2) << c.arguments;
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(cli_trials, fitted_weights_add_the_predicted_seconds_to_scores_and_rank_the_best) {
    const testing::TemporaryFolder folder;
    QImage photo(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            // Integer division cuts the photo into blocks of 12 by 9 pixels, and every third block
            // along a row is green. At x = 24, y = 9 the sum is 2 + 1 = 3, so green; at x = 12, y
            // = 9 it is 2, so brown.
            photo.setPixelColor(x, y, ((x / 12 + y / 9) % 3 == 0) ? QColor(0x3a, 0x4a, 0x26)
                                                                  : QColor(0x60, 0x54, 0x38));
        }
    }
    ASSERT_TRUE(photo.save(QString::fromStdString((folder / "field.png").string())));
    write_score_weights(folder / "w.txt",
                        {0.0, {{"colour", -0.1}, {"scale", -1.0}, {"edges", 1.0}}});
    const std::string pattern = "--template Woodland --color-count 2 --size 128 --score field.png "
                                "--score-weights w.txt";

    const RenderRun scored = run_render(folder, pattern + " --seed 3");
    ASSERT_EQ(scored.status, 0) << scored.err;
    // The pattern must match the whole output: groups 1 to 3 are the terms, group 4 the fitted
    // seconds. Further fields before "fitted" and advice lines after it are allowed but not
    // captured.
    static const std::regex line(
        R"(field\.png\tcolour (\S+)\tscale (\S+)\tedges (\S+)\tblend \S+(?:\t[^\t\n]+)*?\tfitted (\S+)\n(?:advice\t[^\n]*\n)*)");
    // The match refers to the searched string instead of copying it, so its groups must be read
    // while that string lives and before the match is used again below.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(scored.out, match, line)) << scored.out;
    // The edges term is the printed edges, the broken share.
    const double edges = std::stod(match[3]);
    // The weights apply to the logarithm of the time, so the weighted sum goes through exp. With
    // colour 10, scale 0.5 and edges 0.3 it is exp(-1 - 0.5 + 0.3), about 0.30 seconds.
    const double expected = std::exp(-std::stod(match[1]) / 10.0 - std::stod(match[2]) + edges);
    // The printed terms are rounded to two decimals.
    EXPECT_NEAR(std::stod(match[4]), expected, 0.03 * expected);

    const RenderRun best = run_render(folder, pattern + " --seeds 1-6 --best 3");
    ASSERT_EQ(best.status, 0) << best.err;
    std::vector<double> fitted;
    // The fitted value has to be the last field, and the loops below demand it on every line, so
    // any other line of output fails the test.
    static const std::regex fitted_at_end(R"(\tfitted (\S+)$)");
    std::istringstream lines(best.out);
    for (std::string text; std::getline(lines, text);) {
        ASSERT_TRUE(std::regex_search(text, match, fitted_at_end)) << text;
        fitted.push_back(std::stod(match[1]));
    }
    // The count is checked first because an empty list would also pass as sorted.
    ASSERT_EQ(fitted.size(), 3U);
    // Ascending order read from the back means the longest predicted time comes first; equal
    // neighbours pass.
    EXPECT_TRUE(std::is_sorted(fitted.rbegin(), fitted.rend())) << best.out;

    // A fit with the weights ranks its candidates by the same predicted time.
    const RenderRun fitted_fit =
        run_render(folder, "--fit field.png --budget 8 --best 4 --score-weights w.txt");
    ASSERT_EQ(fitted_fit.status, 0) << fitted_fit.err;
    fitted.clear();
    std::istringstream fit_lines(fitted_fit.out);
    for (std::string text; std::getline(fit_lines, text);) {
        ASSERT_TRUE(std::regex_search(text, match, fitted_at_end)) << text;
        fitted.push_back(std::stod(match[1]));
    }
    ASSERT_EQ(fitted.size(), 4U);
    EXPECT_TRUE(std::is_sorted(fitted.rbegin(), fitted.rend())) << fitted_fit.out;

    // Weights of a term the score does not have are refused before anything is rendered.
    write_score_weights(folder / "other.txt", {0.0, {{"shimmer", 1.0}}});
    const RenderRun other = run_render(
        folder, "--template Woodland --score field.png --score-weights other.txt -o p.png");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("the weights need the score term \"shimmer\""), std::string::npos)
        << other.err;
    // The run was given -o p.png, so a missing file shows that it stopped before writing an image.
    EXPECT_FALSE(fs::exists(folder / "p.png"));
}

TEST(cli_trials, options_that_do_not_go_with_trials_are_refused) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--trials"}, "--trials needs a value"},
        {{"--trials", "a.csv", "--seed", "5"},
         "--trials reads trial files and renders nothing: it takes only -o and --score-weights "
         "besides them"},
        {{"--calibrate", "a.csv", "--score-weights", "w"},
         "--calibrate reads trial files and renders nothing: it takes only -o besides them"},
        {{"--calibrate", "a.csv", "b.csv"}, "--calibrate needs -o FILE to write the fitted weights to"},
        {{"--trials", "a.csv", "--calibrate", "b.csv", "-o", "w"},
         "--trials and --calibrate cannot be used together"},
        {{"--score-weights", "w", "-o", "x.png"},
         "--score-weights needs --score PHOTO or --trials FILE..."},
    };
    for (const Case& c : cases) {
        try {
            cli::parse_options(c.arguments);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const cli::UsageError& error) {
            // The whole message must agree here, unlike the file faults above, where finding a
            // part of it is enough.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // --trials collects words up to the next option, so both names belong to it. The -o value ends
    // up in `image` even though it names a CSV file here.
    const std::vector<std::string_view> files = {"--trials", "a.csv", "b.csv", "-o", "s.csv"};
    const cli::Options options = cli::parse_options(files);
    EXPECT_EQ(options.trial_files, (std::vector<fs::path>{"a.csv", "b.csv"}));
    EXPECT_EQ(options.image, "s.csv");
}

}  // namespace
}  // namespace tessvane
