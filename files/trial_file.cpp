// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_file.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "file_error.hpp"
#include "input_file.hpp"
#include "plain_text.hpp"
#include "trial_order.hpp"

namespace tessvane {

namespace {

// Reads trial records from CSV text, writes them back in the same column order, and renders a
// summary as CSV. Reading goes from CsvReader, which cuts the text into rows, through
// header_terms, which checks the fixed columns and collects the score term names, to record_of,
// which turns a row into a record with FieldReader. Writing starts at trial_header and trial_line,
// which TrialFileWriter sends to a file opened for appending. The column numbers in record_of and
// the field order in trial_line must both follow TRIAL_COLUMNS. Malformed content ends in a
// FileError, and no partial result is returned.
constexpr std::size_t FIXED_COLUMNS = std::size(TRIAL_COLUMNS);

/// One record of CSV: its fields and the line it starts on.
struct CsvRow {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

/// Splits CSV text into rows. Strict: a quote may only open a field, and must be closed.
class CsvReader {
public:
    // Both views are kept, not copied, so the text and the source name must outlive the reader.
    CsvReader(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    /// The next row that is not blank, or nothing at the end.
    std::optional<CsvRow> next() {
        while (at_ < text_.size()) {
            CsvRow row;
            row.line = line_;
            // Only a line with nothing on it counts as blank: one holding spaces, or just "",
            // becomes a row with a single field.
            if (line_break_length() > 0) {
                skip_line_break();
                continue;
            }
            while (true) {
                row.fields.push_back(read_field(row.line));
                if (at_ < text_.size() && text_[at_] == ',') {
                    // Having passed a comma, the loop always reads another field, so "a," gives
                    // two fields, the second empty, even at the end of the text.
                    ++at_;
                    continue;
                }
                // read_field stops only at a comma, a line break or the end. The comma is ruled
                // out above, so a break must be here unless the text is over; a last row without a
                // break is accepted.
                if (at_ < text_.size()) {
                    skip_line_break();
                }
                return row;
            }
        }
        return std::nullopt;
    }

    [[noreturn]] void fail(std::size_t line, const std::string& reason) const {
        throw FileError(single_quoted(source_) + " line " + std::to_string(line) + ": " +
                        reason);
    }

private:
    // Length of the line break at at_: 1 for "\n", 2 for "\r\n", 0 for anything else, so a lone
    // "\r" is ordinary field content. Needs at_ to be inside the text.
    std::size_t line_break_length() const {
        if (text_[at_] == '\n') {
            return 1;
        }
        if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
            return 2;
        }
        return 0;
    }

    // Call only when at a line break: elsewhere at_ would stay put while line_ still went up.
    void skip_line_break() {
        at_ += line_break_length();
        ++line_;
    }

    // Reads one field and leaves at_ on the comma, line break or end that follows it. Called at
    // the end of the text it returns an empty field, which is what a trailing comma needs.
    // row_line serves the message about an unclosed quote.
    std::string read_field(std::size_t row_line) {
        std::string field;
        if (at_ < text_.size() && text_[at_] == '"') {
            ++at_;
            while (true) {
                if (at_ >= text_.size()) {
                    // Reported at the row's start, because by now line_ has run on to the end of
                    // the text.
                    fail(row_line, "a quoted field is not closed");
                }
                const char c = text_[at_++];
                if (c == '"') {
                    // A doubled quote stands for one quote in the content; a single one closes the
                    // field. So "a ""b""" in the file reads as a "b".
                    if (at_ < text_.size() && text_[at_] == '"') {
                        field += '"';
                        ++at_;
                        continue;
                    }
                    break;
                }
                // Breaks inside quotes stay in the field but still count as lines, which keeps
                // later messages on the right line. For "\r\n" the "\r" is kept as content and the
                // "\n" does the counting.
                if (c == '\n') {
                    ++line_;
                }
                field += c;
            }
            if (at_ < text_.size() && text_[at_] != ',' && line_break_length() == 0) {
                fail(line_, "text after a quoted field's closing quote");
            }
            return field;
        }
        while (at_ < text_.size() && text_[at_] != ',' && line_break_length() == 0) {
            if (text_[at_] == '"') {
                fail(line_, "a quote inside a field that is not quoted");
            }
            field += text_[at_++];
        }
        return field;
    }

    std::string_view text_;
    std::string_view source_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

/// Reads the fields of one row into a record, naming the column of any field that does not read.
class FieldReader {
public:
    // Holds references only, so the reader and the row must outlive it. Columns are indexed
    // unchecked: the row must already have as many fields as the header.
    FieldReader(const CsvReader& csv, const CsvRow& row) : csv_(csv), row_(row) {}

    const std::string& text(std::size_t column) const { return row_.fields[column]; }

    // Accepts a field only when from_chars consumes all of it, so "12ms", " 12" and "+12" are
    // refused, as are values beyond 64 bits and those below `least`.
    std::int64_t whole(std::size_t column, std::int64_t least) const {
        const std::string& field = row_.fields[column];
        std::int64_t value = 0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || result.ec != std::errc{} ||
            result.ptr != field.data() + field.size() || value < least) {
            bad(column, "a whole number of at least " + std::to_string(least));
        }
        return value;
    }

    // Separate from whole() because the full unsigned 64-bit range is allowed, beyond what
    // std::int64_t holds. A minus sign does not parse here.
    std::uint64_t unsigned_whole(std::size_t column) const {
        const std::string& field = row_.fields[column];
        std::uint64_t value = 0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || result.ec != std::errc{} ||
            result.ptr != field.data() + field.size()) {
            bad(column, "a whole number of at least 0");
        }
        return value;
    }

    double real(std::size_t column, std::string_view name) const {
        const std::string& field = row_.fields[column];
        double value = 0.0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        // from_chars also reads "inf" and "nan", hence the finiteness test on top of the
        // full-match test.
        if (field.empty() || result.ec != std::errc{} ||
            result.ptr != field.data() + field.size() || !std::isfinite(value)) {
            bad(column, "a number", name);
        }
        return value;
    }

    // Term columns lie past the end of TRIAL_COLUMNS, so callers must pass `name` for them; an
    // empty name looks the column up in the table. The field is shown cut to 40 bytes.
    [[noreturn]] void bad(std::size_t column, const std::string& wanted,
                          std::string_view name = {}) const {
        const std::string_view column_name =
            name.empty() ? TRIAL_COLUMNS[column] : name;
        std::string shown = row_.fields[column];
        if (shown.size() > 40) {
            shown = shown.substr(0, 40) + "...";
        }
        csv_.fail(row_.line, std::string(column_name) + " must be " + wanted + ", got \"" + shown +
                                 "\"");
    }

private:
    const CsvReader& csv_;
    const CsvRow& row_;
};

// Builds a record from a row whose field count matches the header's. The first field that fails
// its check throws; observer, candidate source, photo and date are taken as they stand, even when
// empty.
TrialRecord record_of(const CsvReader& csv, const CsvRow& row,
                      const std::vector<std::string>& terms) {
    const FieldReader field(csv, row);
    TrialRecord record;
    record.observer = field.text(0);
    record.trial_seed = field.unsigned_whole(1);
    // The cast from signed cannot go wrong, as whole() has already refused anything below 1.
    record.index = static_cast<std::uint64_t>(field.whole(2, 1));
    record.candidate = field.text(3);
    if (record.candidate.empty()) {
        field.bad(3, "a name");
    }
    record.candidate_source = field.text(4);
    record.photo = field.text(5);
    record.shape = field.text(6);
    if (!shape_named(record.shape)) {
        field.bad(6, "ellipse, circle or rectangle");
    }
    record.target_x = field.real(7, TRIAL_COLUMNS[7]);
    record.target_y = field.real(8, TRIAL_COLUMNS[8]);
    record.target_width = field.real(9, TRIAL_COLUMNS[9]);
    record.target_height = field.real(10, TRIAL_COLUMNS[10]);
    if (record.target_width <= 0.0 || record.target_height <= 0.0) {
        // When both sizes are bad, the width is the one named.
        field.bad(record.target_width <= 0.0 ? 9 : 10, "above 0");
    }
    record.screen_width = static_cast<int>(field.whole(11, 1));
    record.screen_height = static_cast<int>(field.whole(12, 1));
    record.time_limit_ms = field.whole(13, 1);
    record.time_ms = field.whole(14, 0);
    const std::string& outcome = field.text(15);
    if (outcome == "hit") {
        record.outcome = TrialOutcome::hit;
    } else if (outcome == "timeout") {
        record.outcome = TrialOutcome::timeout;
    } else {
        field.bad(15, "hit or timeout");
    }
    record.misses = field.whole(16, 0);
    record.date = field.text(17);
    record.score = field.real(18, TRIAL_COLUMNS[18]);
    for (std::size_t k = 0; k < terms.size(); ++k) {
        const std::string name = std::string(TERM_COLUMN_PREFIX) + terms[k];
        // The k-th term's value sits k places after the fixed columns, in the order header_terms
        // returned the names.
        record.terms.push_back({terms[k], field.real(FIXED_COLUMNS + k, name)});
    }
    return record;
}

/// The term names of a header row, or an error naming the first column out of place.
std::vector<std::string> header_terms(const CsvReader& csv, const CsvRow& header) {
    for (std::size_t i = 0; i < FIXED_COLUMNS; ++i) {
        // The length test comes first so that a header that is too short is reported as a missing
        // column instead of being read past its end. Names must match exactly and in order.
        if (i >= header.fields.size() || header.fields[i] != TRIAL_COLUMNS[i]) {
            csv.fail(header.line, "not a trial file: column " + std::to_string(i + 1) +
                                      " of the header should be \"" +
                                      std::string(TRIAL_COLUMNS[i]) + "\", " +
                                      (i < header.fields.size()
                                           ? "got \"" + header.fields[i] + "\""
                                           : std::string("there is none")));
        }
    }
    std::vector<std::string> terms;
    for (std::size_t i = FIXED_COLUMNS; i < header.fields.size(); ++i) {
        const std::string& column = header.fields[i];
        // The bare prefix is refused too, since it would give a term with no name.
        if (!column.starts_with(TERM_COLUMN_PREFIX) || column.size() == TERM_COLUMN_PREFIX.size()) {
            csv.fail(header.line, "column " + std::to_string(i + 1) + " should be a score term "
                                  "\"term_NAME\", got \"" + column + "\"");
        }
        terms.push_back(column.substr(TERM_COLUMN_PREFIX.size()));
    }
    return terms;
}

std::string errno_text(int error) { return std::system_category().message(error); }

}  // namespace

// Quotes a field only when it holds a comma, quote or line break character, or starts or ends with
// a space. For example, a "b" becomes "a ""b""", which CsvReader turns back into the same text.
// Empty text is written as nothing and reads back as an empty field.
std::string csv_field(std::string_view text) {
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted) {
        return std::string(text);
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + "\"";
}

// TrialFileWriter compares this line byte for byte with the start of an existing file, so any
// change to its output makes files written before be refused.
std::string trial_header(std::span<const std::string> term_names) {
    std::string line;
    for (const std::string_view column : TRIAL_COLUMNS) {
        if (!line.empty()) {
            line += ',';
        }
        line += column;
    }
    for (const std::string& name : term_names) {
        line += ',';
        // Prefix and name are quoted as one field, so a name with a comma still starts with the
        // prefix once read back.
        line += csv_field(std::string(TERM_COLUMN_PREFIX) + name);
    }
    line += '\n';
    return line;
}

// Writes the term values without their names, so r.terms must have the same terms in the same
// order as the header of the file the line goes to.
std::string trial_line(const TrialRecord& r) {
    std::string line = csv_field(r.observer) + "," + std::to_string(r.trial_seed) + "," +
                       std::to_string(r.index) + "," + csv_field(r.candidate) + "," +
                       csv_field(r.candidate_source) + "," + csv_field(r.photo) + "," +
                       csv_field(r.shape) + "," + number_text(r.target_x) + "," +
                       number_text(r.target_y) + "," + number_text(r.target_width) + "," +
                       number_text(r.target_height) + "," + std::to_string(r.screen_width) + "," +
                       std::to_string(r.screen_height) + "," + std::to_string(r.time_limit_ms) +
                       "," + std::to_string(r.time_ms) + "," + std::string(outcome_name(r.outcome)) +
                       "," + std::to_string(r.misses) + "," + csv_field(r.date) + "," +
                       number_text(r.score);
    for (const ScoreTerm& term : r.terms) {
        line += ',';
        line += number_text(term.value);
    }
    line += '\n';
    return line;
}

std::vector<TrialRecord> parse_trial_text(std::string_view text, std::string_view source) {
    CsvReader csv(text, source);
    const std::optional<CsvRow> header = csv.next();
    if (!header) {
        throw FileError(single_quoted(source) + " is empty: it holds no trials");
    }
    const std::vector<std::string> terms = header_terms(csv, *header);
    // The header fixes the width of every row. As header_terms has ensured that all fixed columns
    // are there, record_of can index its columns without bounds checks.
    const std::size_t columns = header->fields.size();
    std::vector<TrialRecord> records;
    while (const std::optional<CsvRow> row = csv.next()) {
        if (row->fields.size() != columns) {
            csv.fail(row->line, "expected " + std::to_string(columns) + " fields as in the header, got " +
                                    std::to_string(row->fields.size()));
        }
        records.push_back(record_of(csv, *row, terms));
    }
    // A successful return therefore holds at least one record, which read_trial_files relies on
    // when it calls front().
    if (records.empty()) {
        throw FileError(single_quoted(source) + " holds a header but no trials");
    }
    return records;
}

std::vector<TrialRecord> read_trial_file(const std::filesystem::path& path) {
    return parse_trial_text(InputFile(path).read_all(MAX_TRIAL_FILE_BYTES, "trial file"),
                            path.string());
}

// Joins the files' records in the order of `paths`; no paths give an empty result. The files must
// agree on their score terms, and a candidate's name must stand for the same candidate_source
// wherever it appears, within one file too.
std::vector<TrialRecord> read_trial_files(std::span<const std::filesystem::path> paths) {
    std::vector<TrialRecord> all;
    // Where each candidate was first met, so that a clash names both files.
    std::map<std::string, std::pair<std::string, std::filesystem::path>> candidates;
    for (const std::filesystem::path& path : paths) {
        std::vector<TrialRecord> records = read_trial_file(path);
        for (const TrialRecord& record : records) {
            // try_emplace leaves an existing entry alone, so `at` points to the first sighting,
            // whether or not this record added it. The entry holds copies, so it stays valid after
            // the records are moved below.
            const auto [at, added] = candidates.try_emplace(
                record.candidate, std::make_pair(record.candidate_source, path));
            if (!added && at->second.first != record.candidate_source) {
                throw FileError("the candidate \"" + record.candidate + "\" has other settings in '" +
                                path.string() + "' than in '" + at->second.second.string() +
                                "': give different candidates different names");
            }
        }
        // Comparing first records is enough, because all records of a file take their terms from
        // its one header. The four-iterator std::equal also catches a differing number of terms;
        // names must match in order, values are ignored.
        if (!all.empty() && !std::equal(all.front().terms.begin(), all.front().terms.end(),
                                        records.front().terms.begin(), records.front().terms.end(),
                                        [](const ScoreTerm& a, const ScoreTerm& b) {
                                            return a.name == b.name;
                                        })) {
            throw FileError(single_quoted(path.string()) + " holds other score terms than '" +
                            paths.front().string() + "': the files were scored differently");
        }
        all.insert(all.end(), std::make_move_iterator(records.begin()),
                   std::make_move_iterator(records.end()));
    }
    return all;
}

TrialFileWriter::TrialFileWriter(std::filesystem::path path,
                                 std::span<const std::string> term_names)
    : path_(std::move(path)) {
    const std::string header = trial_header(term_names);
    std::error_code error;
    // With an error code, exists() returns false instead of throwing; if the path is unusable, the
    // fopen below reports it.
    const bool exists = std::filesystem::exists(path_, error);
    std::string existing;
    if (exists) {
        const InputFile input(path_);
        existing = input.head(header.size());
        // Checked before the file is opened for writing, so a refused file is left as it was. The
        // match includes the final "\n", so a header ending in "\r\n" is refused here although
        // CsvReader accepts it. An existing empty file passes and gets a header.
        if (!existing.empty() && existing != header) {
            throw FileError("cannot add trials to '" + path_.string() +
                            "': it does not start with the header of a trial file scored as this "
                            "one is; choose a new file");
        }
    }
    // Append mode creates a missing file and puts each write at the end, keeping the trials
    // already there.
    file_.reset(std::fopen(path_.c_str(), "ab"));
    if (!file_) {
        throw FileError("cannot write to '" + path_.string() + "': " + errno_text(errno));
    }
    if (existing.empty()) {
        if (std::fputs(header.c_str(), file_.get()) < 0 || std::fflush(file_.get()) != 0) {
            throw FileError("cannot write to '" + path_.string() + "': " + errno_text(errno));
        }
    }
}

// Flushes after every record, so a finished trial does not wait in the program's buffer and a
// failed write shows up at this call rather than a later one. The record's terms must match the
// names given to the constructor.
void TrialFileWriter::append(const TrialRecord& record) {
    const std::string line = trial_line(record);
    if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() ||
        std::fflush(file_.get()) != 0) {
        throw FileError("cannot write to '" + path_.string() + "': " + errno_text(errno));
    }
}

// One row a candidate, in the order the summary holds them. The agreement belongs to the whole
// summary, so its three columns repeat on each row; without candidates only the header is
// returned.
std::string summary_csv(const TrialSummary& summary) {
    std::string text =
        "rank,candidate,shown,found,share_found,median_s,mean_ln_s,mean_ln_s_low,mean_ln_s_high,"
        "score,spearman_rho,rho_low,rho_high\n";
    // Two commas make three empty fields, so rows keep their 13 columns without an agreement. With
    // a rho but no interval the text is rho followed by two commas, leaving just the bounds empty.
    std::string agreement = ",,";
    if (summary.agreement) {
        agreement = number_text(summary.agreement->rho) + ",";
        if (summary.agreement->interval) {
            agreement += number_text(summary.agreement->interval->low) + "," +
                         number_text(summary.agreement->interval->high);
        } else {
            agreement += ",";
        }
    }
    for (const CandidateSummary& c : summary.candidates) {
        text += std::to_string(c.rank) + "," + csv_field(c.candidate) + "," +
                std::to_string(c.shown) + "," + std::to_string(c.found) + "," +
                number_text(c.share_found) + "," + number_text(c.median_seconds) + "," +
                number_text(c.mean_log_seconds) + "," + number_text(c.mean_log_interval.low) + "," +
                number_text(c.mean_log_interval.high) + "," + number_text(c.score) + "," +
                agreement + "\n";
    }
    return text;
}

}  // namespace tessvane
