// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "palette.hpp"
#include "settings.hpp"

namespace tessvane::cli {

/// A command line that cannot be understood: an unknown option, a missing or malformed value, no
/// output asked for. The message names the option and what was wrong with it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The text that `--seeds` replaces in output names (and that a single render replaces too).
inline constexpr std::string_view SEED_PLACEHOLDER = "{seed}";
/// The text that `--fit` replaces in output names with each candidate's rank.
inline constexpr std::string_view RANK_PLACEHOLDER = "{rank}";

/// Image sizes `--size` accepts.
inline constexpr std::int64_t MIN_IMAGE_SIZE = 2;
inline constexpr std::int64_t MAX_IMAGE_SIZE = 16384;

/// The most seeds one `--seeds` range may cover.
inline constexpr std::uint64_t MAX_SEEDS_PER_RUN = 100000;

/// Image sizes when `--size` is not given: what is exported, what is scored against photos, and
/// what each seed of a search for the best is scored at.
inline constexpr std::size_t SIZE_SCORED = 1024;
inline constexpr std::size_t SIZE_SEARCHED = 512;

/// The most patterns one fit may render and score.
inline constexpr std::uint64_t MAX_FIT_BUDGET = 100000;
/// A fit's candidates are written at the size their pattern is drawn at, the window's preview's.
inline constexpr std::size_t FIT_IMAGE_SIZE = SIZE_PREVIEW;

/// Settings given as options, each kept exactly as typed; an empty optional leaves the setting to
/// the preset or the default.
struct SettingFlags {
    std::optional<std::string> template_name;
    std::optional<std::string> seed;
    std::optional<std::string> layers;
    std::optional<std::string> scale;
    std::optional<std::string> angular_strength;
    std::optional<std::string> color_count;
    /// `--colors`: own colours, band by band.
    std::optional<std::vector<Color>> colors;
    /// `--shares`: the bands' relative areas.
    std::optional<std::vector<double>> shares;
    /// `--colors-from`: a photo whose dominant colours and their shares set both; a later
    /// `--colors` or `--shares` overrides them.
    std::optional<std::filesystem::path> colors_from;
    /// `--cells`, or what `--cell-mm` gives at the resolution: a digital pattern this many cells
    /// across.
    std::optional<std::int64_t> cells;
    /// `--min-feature`, or `--min-feature-mm2` at the resolution: the smallest patch kept, in
    /// pixels.
    std::optional<double> min_feature;

    friend bool operator==(const SettingFlags&, const SettingFlags&) = default;
};

/// `--seeds A-B`: every seed from `first` to `last` inclusive.
struct SeedRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    std::uint64_t count() const { return std::uint64_t{last} - first + 1; }

    friend bool operator==(const SeedRange&, const SeedRange&) = default;
};

/// What `tessvane-render` was asked to do.
struct Options {
    std::optional<std::filesystem::path> preset;
    SettingFlags settings;
    /// `--size`; without it, image_size() decides.
    std::optional<std::size_t> size;
    /// Output names may hold SEED_PLACEHOLDER.
    std::optional<std::string> image;
    /// Make the pattern periodic, so that copies of the image tile without a seam.
    bool seamless = false;
    /// `--drawing-size`: the grid the noise is drawn on, so that one pattern can be rendered at
    /// several sizes; the image size when not given.
    std::optional<std::size_t> drawing_size;
    /// Print resolution stored in the image.
    std::optional<int> dots_per_inch;
    std::optional<std::string> saved_preset;
    bool palette = false;
    std::optional<SeedRange> seeds;
    /// `--score`: photos to score the pattern against, in the order given.
    std::vector<std::filesystem::path> score_photos;
    /// `--pattern-width`: the pattern's widths as parts of each photo's width, each in (0, 1],
    /// in the order given (the viewing distances scored, with `--score` and `--fit`); empty for
    /// the default.
    std::vector<double> pattern_widths;
    /// `--pattern`: a picture scored as the pattern, in place of a rendered one.
    std::optional<std::filesystem::path> pattern_image;
    /// `--best`: with `--seeds`, only the K seeds that blend best are printed and written; with
    /// `--fit`, the K best candidates.
    std::optional<std::size_t> best;
    /// `--trials`: trial files of one or more observers, pooled and summarized.
    std::vector<std::filesystem::path> trial_files;
    /// `--calibrate`: trial files whose targets the score's terms are fitted to.
    std::vector<std::filesystem::path> calibration_files;
    /// `--score-weights`: fitted weights that scores (and the summary of trials) are given by too.
    std::optional<std::filesystem::path> score_weights;
    /// `--fit`: photos of a terrain to fit patterns to, in the order given.
    std::vector<std::filesystem::path> fit_photos;
    /// `--budget`: the patterns a fit renders and scores.
    std::optional<std::size_t> budget;
    /// `--sheet`: a contact sheet of a fit's candidates in its photos (PNG).
    std::optional<std::string> sheet;
    /// `--cell-mm`, `--min-feature-mm2`, `--trap-mm`: print sizes, turned into pixels at the
    /// resolution (settings.cells, settings.min_feature, trap) once all options are read.
    std::optional<double> cell_mm;
    std::optional<double> min_feature_mm2;
    std::optional<double> trap_mm;
    /// Write one plate a colour beside the image: NAME-1.png ... NAME-n.png.
    bool separations = false;
    /// Grow every plate by this many pixels, so that neighbouring plates overlap.
    std::optional<double> trap;
    bool help = false;
    bool version = false;

    friend bool operator==(const Options&, const Options&) = default;

    /// `--size`, else SIZE_SEARCHED for a scored run of seeds, SIZE_SCORED for a scored pattern,
    /// SIZE_EXPORT otherwise.
    std::size_t image_size() const;
};

/// Parses the arguments that follow the program name. Options taking a value accept it as the
/// next argument (even one starting with '-') or after '=' ("--seed=5"); `-o` only as the next
/// argument. A repeated option keeps its last value. `-h`/`--help` and `--version` end the parse
/// at once and return with `help` or `version` set. Throws UsageError for an unknown option or
/// stray argument, a missing value, a value given to a flag, `--size` outside 2..16384, `--dpi`
/// outside 1..100000, `--seeds` not "A-B" with A <= B <= 4294967295 or covering more than 100000
/// seeds, `--seeds` together with `--seed`, an output name without "{seed}" under `--seeds`,
/// a `--pattern-width` entry outside (0, 1], `--pattern-width` without `--score`, `--pattern`
/// without `--score` or with settings, a preset, `--seeds`, or any output but the scores,
/// `--best` not a whole number from 1 to
/// 100000 or without both `--seeds` and `--score`, `--trials` or `--calibrate` (each taking the
/// files up to the next option) with each other or with any option but -o (and `--score-weights`
/// for `--trials`), `--calibrate` without -o, `--score-weights` without `--score` or `--trials`,
/// `--cells` not from 1 to the size, a minimum
/// feature or trap that is negative or no number, `--cell-mm` not above 0, a print size in mm
/// without `--dpi`, `--separations` without a .png, .svg or .pdf output, `--trap` without
/// `--separations`, and when none of `-o`, `--palette`, `--save-preset` and `--score` is given.
/// Other setting values and photos are not checked here.
Options parse_options(std::span<const std::string_view> arguments);

/// The `--help` text, ending in a line break.
std::string help_text();

}  // namespace tessvane::cli
