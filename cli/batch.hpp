// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "blend_score.hpp"
#include "options.hpp"
#include "render_context.hpp"
#include "score_calibration.hpp"
#include "settings.hpp"
#include "standard_output.hpp"

namespace tessvane::cli {

/// One pattern to produce: its settings as read, with the seed in place, and the files it is
/// written to.
struct RenderJob {
    SettingValues values;
    std::optional<std::filesystem::path> image;
    std::optional<std::filesystem::path> saved_preset;
    /// The plates written beside the image under --separations, band by band.
    std::vector<std::filesystem::path> plates;
    /// The preset text of the settings: stored in the image, so that it can be traced back to
    /// them, and written as the saved preset.
    std::string preset;
};

/// A photo that patterns are scored against, read and made ready once for all jobs.
struct ScoredPhoto {
    std::filesystem::path path;
    ScoringPhoto photo;
};

/// Everything a command line asks for, checked and ready to run.
struct Batch {
    std::vector<RenderJob> jobs;
    std::size_t size = SIZE_EXPORT;
    /// The grid the noise is drawn on; the image size when not given.
    std::optional<std::size_t> drawing_size;
    std::optional<int> dots_per_inch;
    bool separations = false;
    /// Plates grown by this many pixels.
    double trap = 0.0;
    bool palette = false;
    /// Set for `--seeds`: palette lines start with the seed and written paths are listed.
    bool labelled = false;
    /// The seed drawn because neither an option nor a preset gave one.
    std::optional<std::int64_t> drawn_seed;
    /// `--score`: each job's pattern is scored against each, and the scores printed.
    std::vector<ScoredPhoto> photos;
    /// `--best`: only the jobs of the K best scores (by the worst blend over the photos) are
    /// printed and written, best first.
    std::optional<std::size_t> best;
    /// `--score-weights`: every score line gains the fitted seconds to find the pattern, and
    /// `--best` ranks by the worst of them instead of the blend.
    std::optional<ScoreWeights> weights;
};

/// "colour X\tscale Y\tedges Z\tblend B", each with two decimals.
std::string score_text(const BlendScore& score);

/// The seconds `weights` predict an observer takes to find a target of a pattern so scored.
/// Throws CalibrationError when the weights name a term the score lacks.
double fitted_seconds(const ScoreWeights& weights, const BlendScore& score);

/// Builds the settings (the defaults, then all six members of the preset file or of the settings
/// stored in a PNG image, then each setting
/// option), gives each seed its job (the one seed, or each of `--seeds`; when nothing names a seed
/// it is I(0, 9999) from a general generator seeded with `entropy`), puts the seed in place of
/// "{seed}" in the output names and checks every job: its settings are readable and renderable and
/// form a preset text, its image name has a writable extension, each output passes
/// check_writable, and no two outputs of any jobs land on the same file (links followed; a
/// character device may take several), then reads each photo to score against and makes it ready
/// (see ScoringPhoto). Throws FileError or PresetError for the preset file,
/// UnreadableSetting or SettingOutOfRange for a setting, FileError for a preset text that cannot
/// be formed, FileError or ImageFormatError for an output name, UsageError for two outputs that
/// are one file, FileError for a photo that cannot be read or is too small to score against; all
/// before anything is printed or written.
Batch plan_batch(const Options& options, std::uint32_t entropy);

/// Runs the jobs in order. Each starts from the state one palette generation for its settings
/// leaves the general generator in, so the image depends on the settings alone (it is the pattern
/// the window shows on a second Generate). Prints the palette to `out` when asked, one "#rrggbb" a
/// line ("SEED: #rrggbb" when labelled), then writes the image and the preset, listing their
/// paths when labelled. With photos, each job's scores follow its palette: one line a photo,
/// "PATH\tcolour X\tscale Y\tedges Z\tblend B", and with two or more photos a line
/// "worst\t..." with the worst of each measure; labelled lines begin with "seed S\t". With `best`,
/// every job is scored first, then the K best lines are printed, best first (the lower seed first
/// on a tie), and only those jobs' palettes and files follow. Throws what rendering and writing
/// throw, and OutputError when `out`
/// fails (see flush_checked) after each job; the jobs before have been written by then. With a
/// `terminal`, a run that takes over a second shows how far it has got there (see ProgressLine).
/// Renders and encodes in `context`.
void run_batch(RenderContext& context, const Batch& batch, TextOutput& out,
               TextOutput* terminal = nullptr);

}  // namespace tessvane::cli
