// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_error.hpp"
#include "fixtures.hpp"
#include "made_up_trials.hpp"
#include "score_weights_file.hpp"

namespace tessvane {
namespace {

using testing::made_up_target;

// Checks the text formats of trial records and score weights by writing values, reading them back
// and comparing, and by feeding damaged text and comparing the error messages. Records come from
// made_up_target and become text through trial_header and trial_line, or through a TrialFileWriter
// on a file in a temporary folder. Reading goes through parse_trial_text, read_trial_file or, for
// several observers at once, read_trial_files. The term list and its names below are shared by
// most of the trial tests.
const std::vector<ScoreTerm> TERMS = {{"colour", 12.5}, {"scale", 0.25}, {"edges", 0.75}};
// Must stay in the order of TERMS, because the header is made from these names and each row from a
// record's terms. The three term columns are the last of 22, which is where the counts in the
// expected messages come from.
const std::vector<std::string> TERM_NAMES = {"colour", "scale", "edges"};

std::string file_text(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string message_of(std::string_view text) {
    try {
        parse_trial_text(text, "a.csv");
    } catch (const FileError& error) {
        return error.what();
    }
    // Text that parses is reported as a plain string, so a missing error shows up as a mismatch
    // with the expected message. Exceptions other than FileError pass through and fail the test.
    return "no error";
}

TEST(trial_file, records_read_back_as_written_whatever_their_text_holds) {
    TrialRecord awkward = made_up_target("Zoë \"Z\", of Lab 2", "Woodland, 4242", 2345, true,
                                         61.75, TERMS);
    // Line feeds and quotes inside a field only survive if the field is quoted and its own quotes
    // are escaped.
    awkward.candidate_source = "{\n  \"template\": \"Woodland\",\n  \"seed\": 4242\n}";
    awkward.photo = " leading blank.jpg";
    // The sum is 0.30000000000000004 as a double, not 0.3, so a writer that rounds to fewer digits
    // would fail the comparison.
    awkward.target_x = 0.1 + 0.2;
    TrialRecord timed_out = made_up_target("ben", "plain", 0, false, 20.0, TERMS);
    timed_out.misses = 3;
    timed_out.shape = "rectangle";
    const std::string text = trial_header(TERM_NAMES) + trial_line(awkward) + trial_line(timed_out);
    const std::vector<TrialRecord> read = parse_trial_text(text, "a.csv");
    ASSERT_EQ(read.size(), 2U);
    EXPECT_EQ(read[0], awkward);
    EXPECT_EQ(read[1], timed_out);
    // CRLF line ends and blank lines, as a spreadsheet may leave them, read the same.
    std::string crlf;
    // Only timed_out takes this path: awkward has line feeds inside a field, and this loop would
    // change those too.
    for (const char c : trial_header(TERM_NAMES) + trial_line(timed_out)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(parse_trial_text("\r\n" + crlf + "\r\n\r\n", "a.csv"),
              std::vector<TrialRecord>{timed_out});
}

TEST(trial_file, a_fault_is_reported_with_its_line) {
    const std::string header = trial_header(TERM_NAMES);
    TrialRecord record = made_up_target("ana", "a", 1000, true, 50.0, TERMS);
    record.candidate_source = "two\nlines";
    const std::string good = trial_line(record);
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string line = trial_line(made_up_target("ana", "a", 1000, true, 50.0, TERMS));
        line.replace(line.find(from), from.size(), to);
        return header + good + line;
    };
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "'a.csv' is empty: it holds no trials"},
        {header, "'a.csv' holds a header but no trials"},
        {"name,seed\n", "'a.csv' line 1: not a trial file: column 1 of the header should be "
                        "\"observer\", got \"name\""},
        {header.substr(0, header.size() - 1) + ",colour\n",
         "'a.csv' line 1: column 23 should be a score term \"term_NAME\", got \"colour\""},
        // The record before spans lines 2 and 3.
        {with(",hit,", ",found,"), "'a.csv' line 4: outcome must be hit or timeout, got \"found\""},
        {with(",1000,hit", ",-5,hit"), "'a.csv' line 4: time_ms must be a whole number of at "
                                       "least 0, got \"-5\""},
        {with(",ellipse,", ",blob,"), "'a.csv' line 4: shape must be ellipse, circle or "
                                      "rectangle, got \"blob\""},
        {with(",0.75\n", ",x\n"), "'a.csv' line 4: term_edges must be a number, got \"x\""},
        {with(",0.75\n", "\n"), "'a.csv' line 4: expected 22 fields as in the header, got 21"},
        {with(",0.75\n", ",\"0.75\n"), "'a.csv' line 4: a quoted field is not closed"},
        {with("ana,", "an\"a,"), "'a.csv' line 4: a quote inside a field that is not quoted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(c.text), c.message);
    }
}

TEST(trial_file, a_writer_appends_rows_as_they_come_under_one_header) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path path = folder / "ana.csv";
    const TrialRecord first = made_up_target("ana", "a", 1500, true, 50.0, TERMS);
    const TrialRecord second = made_up_target("ana", "b", 0, false, 40.0, TERMS);
    {
        TrialFileWriter writer(path, TERM_NAMES);
        writer.append(first);
        // Written through at once: a trial that ends here keeps its row.
        EXPECT_EQ(file_text(path), trial_header(TERM_NAMES) + trial_line(first));
    }
    {
        // The file exists by now and has the same terms, so this writer may add only its row. A
        // second header in the middle would spoil the comparison with the two records below.
        TrialFileWriter writer(path, TERM_NAMES);
        writer.append(second);
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(read_trial_file(path), (std::vector<TrialRecord>{first, second}));

    // Rows with one term would not fit under the three-term header already in the file, so the
    // writer has to refuse at construction, before a row can be added.
    const std::vector<std::string> other_terms = {"colour"};
    EXPECT_THROW(TrialFileWriter(path, other_terms), FileError);
    const std::filesystem::path unrelated = folder / "notes.csv";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the writer looks at it.
    std::ofstream(unrelated) << "a,b\n1,2\n";
    EXPECT_THROW(TrialFileWriter(unrelated, TERM_NAMES), FileError);
    EXPECT_THROW(TrialFileWriter(folder / "missing" / "x.csv", TERM_NAMES), FileError);
}

TEST(trial_file, files_of_several_observers_pool_unless_they_disagree) {
    const testing::TemporaryFolder folder;
    const auto write = [&](const std::string& name, const std::vector<TrialRecord>& records) {
        std::vector<std::string> names;
        // The header is taken from the first record, so `records` must not be empty and its
        // records must share their terms. The writer is gone before the caller uses the returned
        // path.
        for (const ScoreTerm& term : records.front().terms) {
            names.push_back(term.name);
        }
        TrialFileWriter writer(folder / name, names);
        for (const TrialRecord& record : records) {
            writer.append(record);
        }
        return folder / name;
    };
    const auto ana = write("ana.csv", {made_up_target("ana", "a", 1000, true, 50.0, TERMS)});
    const auto ben = write("ben.csv", {made_up_target("ben", "a", 2000, true, 50.0, TERMS),
                                       made_up_target("ben", "b", 0, false, 40.0, TERMS)});
    const std::vector<std::filesystem::path> both = {ana, ben};
    // One record and two. Both files have a candidate "a", which is no clash while its settings
    // agree.
    EXPECT_EQ(read_trial_files(both).size(), 3U);

    TrialRecord other = made_up_target("cy", "a", 1000, true, 50.0, TERMS);
    other.candidate_source = "{\"template\": \"Desert\"}";
    const std::vector<std::filesystem::path> clash = {ana, write("cy.csv", {other})};
    try {
        read_trial_files(clash);
        ADD_FAILURE() << "two candidates of one name were pooled";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("the candidate \"a\" has other settings in"),
                  std::string::npos)
            << error.what();
    }
    // The header of dee.csv has one term column where ana.csv has three, so the rows cannot be
    // pooled.
    const std::vector<std::filesystem::path> mixed = {
        ana, write("dee.csv", {made_up_target("dee", "a", 1000, true, 50.0, {{"colour", 1.0}})})};
    EXPECT_THROW(read_trial_files(mixed), FileError);
}

TEST(score_weights_file, weights_read_back_exactly_and_faults_name_their_line) {
    // None of these values but 2.5e-7 has a short decimal form, and that one may be written with
    // an exponent. Equality below is exact.
    const ScoreWeights weights{0.1 + 0.2, {{"colour", -1.0 / 3.0}, {"edges", 2.5e-7}}};
    EXPECT_EQ(parse_score_weights(score_weights_text(weights), "w"), weights);
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"colour 1\n", "'w' holds no \"intercept\" line: it is not a file of score weights"},
        {"intercept 1\n\ncolour\n", "'w' line 3: expected a term's name and its weight, as "
                                    "\"scale -0.5\", got \"colour\""},
        {"intercept 1\ncolour nan\n", "'w' line 2: expected a term's name and its weight, as "
                                      "\"scale -0.5\", got \"colour nan\""},
        {"intercept 1\ncolour 1\ncolour 2\n", "'w' line 3: the term \"colour\" is given twice"},
    };
    for (const Case& c : cases) {
        try {
            parse_score_weights(c.text, "w");
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace tessvane
