// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "blend_score.hpp"
#include "options.hpp"
#include "preset_text.hpp"
#include "render_context.hpp"
#include "score_calibration.hpp"
#include "settings.hpp"
#include "standard_output.hpp"

namespace tessvane::cli {

/// The files a job writes.
struct JobFiles {
    std::optional<std::filesystem::path> image;
    std::optional<std::filesystem::path> saved_preset;
    /// The plates written beside the image under --separations, band by band.
    std::vector<std::filesystem::path> plates;
};

/// One pattern to produce: its settings, checked, with the seed in place, and the files it is
/// written to. Made when the job runs (see Batch::job), so that a batch holds one at a time.
struct RenderJob : JobFiles {
    RenderableSettings settings;
    /// The preset text of the settings, written as the saved preset. (The image carries it with
    /// the weights and drawing size of its drawing, known once it is drawn: image_preset_text.)
    std::string preset;
};

/// Where a line of scores was measured: a photo, at one pattern width.
struct ScoreLabel {
    std::filesystem::path path;
    double pattern_width = 0.0;
};

/// Everything a command line asks for, checked and ready to run. The jobs differ in their seed
/// alone, so they are not kept: each is made from the shared settings when it runs, and a batch
/// of any length takes the memory of the jobs in flight.
struct Batch {
    /// The settings of every job, but for the seed, checked once for all of them; none under
    /// `--pattern`, which has no jobs.
    std::optional<RenderableSettings> settings;
    /// Their preset text, all but the seed formed once, when an output needs it.
    std::optional<SeededPresetText> preset;
    /// The jobs' seeds, one job a seed in order: the run's seed alone, or every seed of --seeds.
    SeedRange seeds;
    /// Output names, "{seed}" still in them.
    std::optional<std::string> image_name;
    std::optional<std::string> saved_preset_name;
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
    /// `--score` at each `--pattern-width`, photo by photo, each photo read and prepared once:
    /// each job's pattern is scored against each, and the scores printed.
    std::vector<ScoringPhoto> photos;
    /// What each of `photos` is, in the same order.
    std::vector<ScoreLabel> labels;
    /// More than one width: each line names its width.
    bool several_widths = false;
    /// `--pattern`: the picture scored in place of the jobs' patterns (there are no jobs then).
    std::optional<PatternPicture> pattern;
    /// Advice follows the scores: a single scored pattern of settings.
    bool advice = false;
    /// `--best`: only the jobs of the K best scores (by the worst blend over the photos) are
    /// printed and written, best first.
    std::optional<std::size_t> best;
    /// `--score-weights`: every score line gains the fitted seconds to find the pattern, and
    /// `--best` ranks by the worst of them instead of the blend.
    std::optional<ScoreWeights> weights;

    /// The files of the job of `seed`: the output names with the seed in place of "{seed}", and
    /// the plates' names.
    JobFiles files(std::uint32_t seed) const;
    /// The job of `seed`: its files, the settings with the seed in place and their preset text.
    RenderJob job(std::uint32_t seed) const;
};

/// A job of a run of several that failed: the message names its seed and says which jobs were
/// written before it.
class JobFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// "colour X\tscale Y\tedges Z\tblend B\ttexture T\tgrain G\tcontrast C\tcolour fit F\t
/// texture fit F\tedges fit F": the four first with two decimals, the grain as "1.37x coarser" or
/// "1.20x finer", the fits as whole numbers ("-" for a term that does not count on the photo).
std::string score_text(const BlendScore& score);

/// The seconds `weights` predict an observer takes to find a target of a pattern so scored.
/// Throws CalibrationError when the weights name a term the score lacks.
double fitted_seconds(const ScoreWeights& weights, const BlendScore& score);

/// Builds the settings (the defaults, then all six members of the preset file or of the settings
/// stored in a PNG image, then each setting option), gives each seed its job (the one seed, or
/// each of `--seeds`; when nothing names a seed it is I(0, 9999) from a general generator seeded
/// with `entropy`) and checks every job: its settings are readable and renderable and form a
/// preset text, and every file it writes (image, plates, preset, with the seed in place of
/// "{seed}") has a writable extension and passes check_writable, and no two outputs of any jobs
/// land on the same file (links followed; a character device may take several); then reads each
/// photo to score against and makes it ready (see ScoringPhoto). Throws FileError or PresetError
/// for the preset file, UnreadableSetting or SettingOutOfRange for a setting, FileError for a
/// preset text that cannot be formed, FileError or ImageFormatError for an output name,
/// UsageError for two outputs that are one file, FileError for a photo that cannot be read or is
/// too small to score against; all before anything is printed or written. Keeps a few bytes an
/// output while checking, and no job. The photos are made ready on `workers`.
Batch plan_batch(const Options& options, std::uint32_t entropy, WorkerPool& workers);

/// Runs the jobs in order. Each starts from the state one palette generation for its settings
/// leaves the general generator in, so the image depends on the settings alone (it is the pattern
/// the window shows on a second Generate). A job's outputs are all or nothing: its files are
/// written to temporary files, then its palette ("#rrggbb" a line, "SEED: #rrggbb" when labelled)
/// and scores are printed to `out` and flushed, and only then are the files renamed into place
/// (see StagedFiles) and, when labelled, their paths listed. Score lines are one a photo and
/// width, "PATH\t" (then "width W\t" with several widths) and score_text, and with two or more
/// lines a line "worst\t..." with the worst of each measure; labelled lines begin with
/// "seed S\t". With `advice`, "advice\tSENTENCE" lines follow (see score_advice). A `pattern` is
/// scored and printed alone, with no advice (there are no settings to change). With `best`, every job
/// is scored first, then the K best lines are printed, best first (the lower seed first on a
/// tie), and only those jobs run again for their palettes and files, with every output option.
/// A job that fails stops the run: the jobs before it are written, nothing of it is. Throws what
/// rendering and writing throw (as JobFailed, naming the seed and the jobs written, when
/// labelled), and OutputError when `out` fails (see flush_checked). With a `terminal`, a run that
/// takes over a second shows how far it has got there (see ProgressLine). Renders and encodes in
/// `context`.
void run_batch(RenderContext& context, const Batch& batch, TextOutput& out,
               TextOutput* terminal = nullptr);

}  // namespace tessvane::cli
