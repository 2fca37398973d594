// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score_calibration.hpp"
#include "trial_record.hpp"
#include "trial_summary.hpp"

namespace tessvane {

/// Trial files larger than this are refused before they are read (some 200,000 targets).
inline constexpr std::uintmax_t MAX_TRIAL_FILE_BYTES = std::uintmax_t{64} << 20;

/// The columns every trial file starts with, in this order; one "term_NAME" column a score term
/// follows them.
inline constexpr std::string_view TRIAL_COLUMNS[] = {
    "observer",     "trial_seed",    "target",       "candidate",     "candidate_settings",
    "photo",        "shape",         "target_x",     "target_y",      "target_width",
    "target_height", "screen_width", "screen_height", "time_limit_ms", "time_ms",
    "outcome",      "misses",        "date",         "score"};
inline constexpr std::string_view TERM_COLUMN_PREFIX = "term_";

/// A field as CSV writes it: in double quotes, with its quotes doubled, when it holds a comma, a
/// quote, a line break or a leading or trailing blank; as it is otherwise.
std::string csv_field(std::string_view text);

/// The header line (with its line break) of a trial file whose records carry `term_names`.
std::string trial_header(std::span<const std::string> term_names);

/// One record as a line of a trial file, with its line break.
std::string trial_line(const TrialRecord& record);

/// The records of a trial file's text; `source` names it in messages. Fields may be quoted (with
/// quotes doubled inside, and line breaks); lines end in LF or CRLF; blank lines are skipped.
/// Throws FileError "'SOURCE' line N: REASON" for a header other than trial_header's, a line with
/// another number of fields, an unclosed quote, a number that does not read or is out of range
/// (negative times, sizes or misses; an outcome other than "hit" and "timeout"; a shape
/// other than those of shape_named), or a file without records.
std::vector<TrialRecord> parse_trial_text(std::string_view text, std::string_view source);

/// The records of the trial file at `path` (see parse_trial_text). Throws FileError when it cannot
/// be read or is larger than MAX_TRIAL_FILE_BYTES.
std::vector<TrialRecord> read_trial_file(const std::filesystem::path& path);

/// The records of several observers' files, in the order given. Throws FileError as
/// read_trial_file does, and when two files name one candidate with different settings or hold
/// different score terms.
std::vector<TrialRecord> read_trial_files(std::span<const std::filesystem::path> paths);

/// Adds records to a trial file as they are made, each written through at once, so that a trial
/// cut short keeps the targets done. A new or empty file gets the header first; an existing one
/// must start with the same header.
class TrialFileWriter {
public:
    /// Throws FileError when the file cannot be opened for appending, or holds a header other
    /// than that of `term_names`.
    TrialFileWriter(std::filesystem::path path, std::span<const std::string> term_names);

    /// Throws FileError when the line cannot be written.
    void append(const TrialRecord& record);

    const std::filesystem::path& path() const { return path_; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Closer> file_;
};

/// A summary as CSV: a header and one line a candidate, best hidden first, with Spearman's rho
/// and its interval repeated on every line (empty when there is none).
std::string summary_csv(const TrialSummary& summary);

}  // namespace tessvane
