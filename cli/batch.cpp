// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "general_generator.hpp"
#include "grid_memory.hpp"
#include "grid_size.hpp"
#include "image_file.hpp"
#include "outlines.hpp"
#include "traced_pattern.hpp"
#include "palette.hpp"
#include "photo_file.hpp"
#include "plate_png.hpp"
#include "preset_text.hpp"
#include "progress_line.hpp"
#include "recolor.hpp"
#include "renderer.hpp"
#include "score_weights_file.hpp"
#include "separations.hpp"
#include "settings_file.hpp"
#include "standard_output.hpp"
#include "swatches.hpp"
#include "vector_image.hpp"

namespace tessvane::cli {

namespace {

std::string in_quotes(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

PatternSettings requested_settings(const Options& options) {
    PatternSettings settings;
    if (options.preset) {
        settings = load_settings_file(*options.preset).settings;
    }
    const SettingFlags& flags = options.settings;
    const auto apply = [](std::string& setting, const std::optional<std::string>& flag) {
        if (flag) {
            setting = *flag;
        }
    };
    apply(settings.template_name, flags.template_name);
    apply(settings.seed, flags.seed);
    apply(settings.layers, flags.layers);
    apply(settings.scale, flags.scale);
    apply(settings.angular_strength, flags.angular_strength);
    apply(settings.color_count, flags.color_count);
    if (flags.colors_from && is_swatch_name(*flags.colors_from)) {
        // A swatch file that cannot be read is a file at fault, as a photo is.
        std::vector<Color> colors = load_swatch_file(*flags.colors_from);
        // A palette file names the colours of the pattern: it sets their count, unless the
        // command line gives one, and each its equal share.
        if (!flags.color_count) {
            settings.color_count =
                std::to_string(std::min<std::size_t>(colors.size(), MAX_COLOR_COUNT));
        }
        settings.shares.assign(colors.size(), 1.0);
        settings.colors = std::move(colors);
    } else if (flags.colors_from) {
        const auto count = read_integer_setting("color count", settings.color_count);
        if (count < 1 || count > MAX_COLOR_COUNT) {
            throw UsageError("--colors-from needs a colour count from 1 to " +
                             std::to_string(MAX_COLOR_COUNT) + ", got " + std::to_string(count));
        }
        // A photo that cannot be read is a file at fault, as a preset is: no usage error.
        PhotoColors photo = colors_from_photo(*flags.colors_from, static_cast<std::size_t>(count));
        settings.colors = std::move(photo.colors);
        settings.shares = std::move(photo.shares);
    }
    if (flags.colors) {
        settings.colors = *flags.colors;
    }
    if (flags.shares) {
        settings.shares = *flags.shares;
    }
    // A seamless preset stays seamless; the option makes any pattern so.
    settings.seamless = settings.seamless || options.seamless;
    if (flags.cells) {
        settings.cells = flags.cells;
    }
    if (flags.min_feature) {
        settings.min_feature = flags.min_feature;
    }
    return settings;
}

std::filesystem::path with_seed(std::string name, std::int64_t seed) {
    const std::string text = std::to_string(seed);
    for (auto at = name.find(SEED_PLACEHOLDER); at != std::string::npos;
         at = name.find(SEED_PLACEHOLDER, at + text.size())) {
        name.replace(at, SEED_PLACEHOLDER.size(), text);
    }
    return name;
}

/// The outputs of a run by the file they land on, so that no two of them are the same file: the
/// second would replace the first.
class OutputFiles {
public:
    /// Records `path`, the output `option` names for `seed`; throws UsageError when an earlier
    /// output lands on the same file.
    void add(const std::filesystem::path& path, std::string_view option, std::int64_t seed) {
        std::error_code unknown;
        // A device is written in place: two outputs to /dev/null replace nothing.
        if (std::filesystem::is_character_file(path, unknown)) {
            return;
        }
        const Output output{std::string(option), path, seed};
        add_key(write_target(path).string(), output);
        // Hard links: two names of one existing file.
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0) {
            add_key(std::to_string(existing.st_dev) + ":" + std::to_string(existing.st_ino),
                    output);
        }
    }

private:
    struct Output {
        std::string option;
        std::filesystem::path path;
        std::int64_t seed;

        std::string described(bool with_seed) const {
            return option + " " + in_quotes(path) +
                   (with_seed ? " (seed " + std::to_string(seed) + ")" : "");
        }
    };

    void add_key(std::string key, const Output& output) {
        const auto [earlier, added] = outputs_.try_emplace(std::move(key), output);
        if (!added) {
            const bool with_seed = earlier->second.seed != output.seed;
            throw UsageError(earlier->second.described(with_seed) + " and " +
                             output.described(with_seed) +
                             " are the same file: the second would replace the first");
        }
    }

    std::unordered_map<std::string, Output> outputs_;
};

RenderJob checked_job(const Options& options, const SettingValues& values, OutputFiles& outputs) {
    RenderJob job{values, std::nullopt, std::nullopt, {}, {}};
    check_renderable(job.values);
    if (options.image || options.saved_preset) {
        // Formed now, so that a template that is no text fails before anything is written.
        job.preset = preset_text(job.values);
    }
    if (job.values.cells && static_cast<std::uint64_t>(*job.values.cells) > options.image_size()) {
        throw SettingOutOfRange("cells must be between 1 and the image size " +
                                std::to_string(options.image_size()) + ", got " +
                                std::to_string(*job.values.cells));
    }
    if (options.image) {
        job.image = with_seed(*options.image, job.values.seed);
        if (!is_swatch_name(*job.image)) {
            check_image_name(*job.image);
        }
        check_writable(*job.image);
        outputs.add(*job.image, "-o", job.values.seed);
    }
    if (options.separations) {
        const std::filesystem::path& image = *job.image;
        for (std::int64_t band = 1; band <= job.values.color_count; ++band) {
            std::filesystem::path plate = plate_path(image, static_cast<std::size_t>(band));
            check_writable(plate);
            outputs.add(plate, "--separations", job.values.seed);
            job.plates.push_back(std::move(plate));
        }
    }
    if (options.saved_preset) {
        job.saved_preset = with_seed(*options.saved_preset, job.values.seed);
        check_writable(*job.saved_preset);
        outputs.add(*job.saved_preset, "--save-preset", job.values.seed);
    }
    return job;
}

}  // namespace

Batch plan_batch(const Options& options, std::uint32_t entropy) {
    Batch batch;
    batch.size = options.image_size();
    batch.drawing_size = options.drawing_size;
    batch.best = options.best;
    batch.dots_per_inch = options.dots_per_inch;
    batch.separations = options.separations;
    batch.trap = options.trap.value_or(0.0);
    batch.palette = options.palette;
    batch.labelled = options.seeds.has_value();

    PatternSettings settings = requested_settings(options);
    // The seed's text is replaced before the settings are read: a seed that the run replaces is
    // never read.
    if (options.seeds) {
        settings.seed = std::to_string(options.seeds->first);
    } else if (!options.preset && !options.settings.seed) {
        GeneralGenerator generator(entropy);
        batch.drawn_seed = generator.integer_between(0, 9999);
        settings.seed = std::to_string(*batch.drawn_seed);
    }
    SettingValues values = read_settings(settings);
    OutputFiles outputs;
    if (options.seeds) {
        batch.jobs.reserve(options.seeds->count());
        // Counting in 64 bits: the range may end at the largest 32-bit seed.
        for (std::uint64_t seed = options.seeds->first; seed <= options.seeds->last; ++seed) {
            values.seed = static_cast<std::int64_t>(seed);
            batch.jobs.push_back(checked_job(options, values, outputs));
        }
    } else {
        batch.jobs.push_back(checked_job(options, values, outputs));
    }
    const double pattern_width = options.pattern_width.value_or(DEFAULT_PATTERN_WIDTH);
    for (const std::filesystem::path& path : options.score_photos) {
        const PhotoPixels pixels = photo_for_scoring(path, SCORED_PHOTO_SIDE);
        try {
            batch.photos.push_back({path, ScoringPhoto(pixels, pattern_width)});
        } catch (const SizeOutOfRange& error) {
            throw FileError("cannot score against " + in_quotes(path) + ": " + error.what());
        }
    }
    if (options.score_weights) {
        batch.weights = read_score_weights(*options.score_weights);
        // Weights fitted to other terms fail here, before anything is rendered.
        fitted_seconds(*batch.weights, BlendScore{});
    }
    return batch;
}

double fitted_seconds(const ScoreWeights& weights, const BlendScore& score) {
    return std::exp(weights.predicted_log_seconds(score_terms(score)));
}

namespace {

std::string two_decimals(double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.2f", value);
    return std::string(text.data());
}

}  // namespace

std::string score_text(const BlendScore& score) {
    return "colour " + two_decimals(score.color) + "\tscale " + two_decimals(score.scale) +
           "\tedges " + two_decimals(score.edges) + "\tblend " + two_decimals(score.blend);
}

namespace {

/// The pattern's name in swatch files: "Woodland 4242".
std::string swatch_title(const RenderJob& job) {
    return job.values.template_name + " " + std::to_string(job.values.seed);
}

/// Renders above this size run one at a time: two at once would need twice their memory.
constexpr std::size_t MAX_SIZE_IN_PAIRS = 4096;

/// What a job makes before anything of it is printed or written.
struct JobResult {
    Palette palette;
    /// One a photo, in the batch's order.
    std::vector<BlendScore> scores;
    /// The image file's content (PNG, JPEG...), or the traced pattern of an SVG or PDF.
    std::optional<std::string> encoded_image;
    std::optional<TracedPattern> traced;
    /// The plates under --separations, encoded (PNG) or traced (SVG, PDF).
    std::vector<std::string> encoded_plates;
    std::vector<TracedPattern> traced_plates;
    /// The palette as swatches, for an image name that names a swatch file.
    std::vector<Swatch> swatches;
};

/// The palette as swatches named after the pattern and its bands, with each band's share of
/// the field's pixels.
std::vector<Swatch> swatches_of(const BandedField& banded, const RenderJob& job) {
    const BandImage bands = band_image(banded.field, banded.edges);
    return band_swatches(swatch_title(job), banded.palette,
                         band_fractions(bands, banded.palette.size()));
}

/// The share of a job's progress that its field makes up; the rest is painting, encoding and
/// writing.
constexpr double FIELD_SHARE = 0.9;

/// What a job makes: its palette, its scores, and unless `scores_only` its image file's content.
JobResult job_result(RenderContext& context, const Batch& batch, const RenderJob& job,
                     bool scores_only, const FieldProgress& progress) {
    const std::uint32_t seed = checked_seed(job.values.seed);
    // Any state will do: the palette reseeds the generator, and the state it leaves is what
    // makes the image a function of the settings alone. That is also what lets jobs run at once.
    GeneralGenerator generator(0);
    JobResult result;
    result.palette = palette_in_use(job.values.template_name, job.values.color_count, seed,
                                    job.values.colors, generator);
    const bool scored = !batch.photos.empty();
    const bool written = job.image && !scores_only;
    if (!scored && !written) {
        return result;
    }
    const Tiling tiling = job.values.seamless ? Tiling::seamless : Tiling::bounded;
    const BandedField banded = render_field(context, batch.size, job.values, generator, tiling,
                                            progress, batch.drawing_size.value_or(0));
    std::optional<Image> image;
    if (scored) {
        image = paint_bands(context, banded.field, banded.edges, banded.palette);
        for (const ScoredPhoto& photo : batch.photos) {
            result.scores.push_back(photo.photo.score(*image));
        }
    }
    if (!written) {
        return result;
    }
    if (is_swatch_name(*job.image)) {
        result.swatches = swatches_of(banded, job);
        return result;
    }
    if (is_vector_image_name(*job.image)) {
        result.traced = traced_pattern(banded, tiling);
        if (batch.separations) {
            result.traced_plates = separation_patterns(banded, batch.trap, tiling);
        }
        return result;
    }
    if (batch.separations) {
        for (const SeparationMask& plate :
             separation_masks(context.workers(), banded, batch.trap, tiling)) {
            result.encoded_plates.push_back(encode_plate_png(plate, batch.dots_per_inch));
        }
    }
    if (image) {
        const Image& painted = *image;
        const PaintedImage rows{
            painted.size, [&painted](std::size_t first, std::size_t count, std::uint8_t* rgb) {
                const std::size_t row_bytes = painted.size * 3;
                std::copy_n(painted.rgb.data() + first * row_bytes, count * row_bytes, rgb);
            },
            {},
            {}};
        result.encoded_image =
            encode_image(context, *job.image, rows, {job.preset, batch.dots_per_inch});
    } else {
        // The rows are painted as the encoder takes them: no whole image is ever held.
        result.encoded_image = encode_image(context, *job.image, painted_image(banded),
                                            {job.preset, batch.dots_per_inch});
    }
    return result;
}

/// Makes each job's result in order, the next one on other threads while `take` handles the
/// one before, so both cores stay busy through the parts of a render that run on one. `take`
/// gets the job's index and result; nothing of a job after a failed one is taken.
/// A job started on the context's workers, and where its result goes.
struct RunningJob {
    std::unique_ptr<std::optional<JobResult>> result;
    WorkerPool::Background done;
};

/// Makes each job's result in order, the next one on another of `context`'s workers while `take`
/// handles the one before, so both cores stay busy through the parts of a render that run on one.
/// `take` gets the job's index and result; nothing of a job after a failed one is taken.
void results_in_order(RenderContext& context, const Batch& batch, bool scores_only,
                      ProgressLine& progress,
                      const std::function<void(std::size_t, JobResult)>& take) {
    const std::size_t ahead = batch.size <= MAX_SIZE_IN_PAIRS ? 1 : 0;
    std::deque<RunningJob> running;
    // Each job in flight holds two grids; later jobs take those its predecessors let go, so that
    // a run of seeds touches fresh memory only for the first two.
    std::optional<GridReuse> reuse;
    if (batch.jobs.size() > 1) {
        reuse.emplace(context.memory(), grid_elements(batch.size) * sizeof(double),
                      2 * (ahead + 1));
    }
    std::size_t started = 0;
    const auto start_next = [&] {
        const std::size_t index = started++;
        const RenderJob* job = &batch.jobs[index];
        // A worker that takes the job shares its passes with the others as they come free; with
        // a single worker the job runs when its result is asked for.
        auto result = std::make_unique<std::optional<JobResult>>();
        auto* place = result.get();
        auto done = context.workers().start(
            [&context, &batch, &progress, job, place, index, scores_only] {
                *place = job_result(context, batch, *job, scores_only,
                                    [&progress, index](double fraction) {
                                        progress.set(index, FIELD_SHARE * fraction);
                                    });
            });
        running.push_back({std::move(result), std::move(done)});
    };
    for (std::size_t index = 0; index < batch.jobs.size(); ++index) {
        while (started < batch.jobs.size() && running.size() <= ahead) {
            start_next();
        }
        // The front job runs on another worker; rather than wait for it, this thread renders
        // the jobs behind it that no worker has taken yet, so that both cores render. (With a
        // single worker nothing is taken before its result is asked for, in order.)
        if (context.workers().size() > 1) {
            for (auto later = std::next(running.begin()); later != running.end(); ++later) {
                later->done.run_if_untaken();
            }
        }
        running.front().done.wait();
        JobResult result = std::move(**running.front().result);
        running.pop_front();
        take(index, std::move(result));
        progress.set(index, 1.0);
    }
}

/// The score lines of one job (see run_batch), each after `prefix`.
void print_scores(TextOutput& out, const std::string& prefix, const Batch& batch,
                  const std::vector<BlendScore>& scores) {
    const auto fitted = [&](const BlendScore& score) {
        return batch.weights ? "\tfitted " + two_decimals(fitted_seconds(*batch.weights, score))
                             : std::string();
    };
    double worst_fitted = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < batch.photos.size(); ++i) {
        out << prefix << batch.photos[i].path.string() << '\t' << score_text(scores[i])
            << fitted(scores[i]) << '\n';
        if (batch.weights) {
            worst_fitted = std::min(worst_fitted, fitted_seconds(*batch.weights, scores[i]));
        }
    }
    if (batch.photos.size() > 1) {
        out << prefix << "worst\t" << score_text(worst_of(scores))
            << (batch.weights ? "\tfitted " + two_decimals(worst_fitted) : std::string()) << '\n';
    }
}

/// What --best ranks by: the worst over the photos of the blend, or of the fitted seconds.
double ranking_value(const Batch& batch, const std::vector<BlendScore>& scores) {
    if (!batch.weights) {
        return worst_of(scores).blend;
    }
    double worst = std::numeric_limits<double>::infinity();
    for (const BlendScore& score : scores) {
        worst = std::min(worst, fitted_seconds(*batch.weights, score));
    }
    return worst;
}

std::string seed_prefix(const Batch& batch, const RenderJob& job) {
    return batch.labelled ? "seed " + std::to_string(job.values.seed) + "\t" : std::string();
}

/// Scores every job, prints the best `batch.best` lines and runs those jobs for their outputs.
void run_best(RenderContext& context, const Batch& batch, TextOutput& out,
              TextOutput* terminal) {
    struct Ranked {
        std::size_t index;
        std::vector<BlendScore> scores;
        double blend;
    };
    std::vector<Ranked> ranked;
    {
        ProgressLine progress(batch.size, batch.jobs.size(), terminal);
        results_in_order(context, batch, true, progress, [&](std::size_t index, JobResult result) {
            const double blend = ranking_value(batch, result.scores);
            ranked.push_back({index, std::move(result.scores), blend});
        });
    }
    // Jobs come in seed order, so a stable sort puts the lower seed first on a tie.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.blend > b.blend; });
    ranked.resize(std::min(ranked.size(), *batch.best));
    Batch chosen;
    chosen.size = batch.size;
    chosen.drawing_size = batch.drawing_size;
    chosen.dots_per_inch = batch.dots_per_inch;
    chosen.palette = batch.palette;
    chosen.labelled = batch.labelled;
    chosen.weights = batch.weights;
    for (const Ranked& entry : ranked) {
        const RenderJob& job = batch.jobs[entry.index];
        print_scores(out, seed_prefix(batch, job), batch, entry.scores);
        chosen.jobs.push_back(job);
    }
    flush_checked(out);
    if (batch.palette ||
        std::any_of(chosen.jobs.begin(), chosen.jobs.end(),
                    [](const RenderJob& job) { return job.image || job.saved_preset; })) {
        run_batch(context, chosen, out, terminal);
    }
}

}  // namespace

void run_batch(RenderContext& context, const Batch& batch, TextOutput& out,
               TextOutput* terminal) {
    if (batch.best) {
        run_best(context, batch, out, terminal);
        return;
    }
    ProgressLine progress(batch.size, batch.jobs.size(), terminal);
    const bool prints = batch.palette || batch.labelled || !batch.photos.empty();
    results_in_order(context, batch, false, progress, [&](std::size_t index, JobResult result) {
        const RenderJob& job = batch.jobs[index];
        const std::uint32_t seed = checked_seed(job.values.seed);
        // Standard output may be the same terminal: the next job's progress must not land
        // between these lines.
        if (prints) {
            progress.hold();
        }
        if (batch.palette) {
            for (const Color color : result.palette) {
                if (batch.labelled) {
                    out << seed << ": ";
                }
                out << hex_color(color) << '\n';
            }
        }
        print_scores(out, seed_prefix(batch, job), batch, result.scores);
        if (job.image) {
            if (result.traced) {
                write_vector_image(*job.image, *result.traced, {job.preset, batch.dots_per_inch});
            } else if (result.encoded_image) {
                write_file_atomically(*job.image, *result.encoded_image);
            } else {
                write_swatch_file(*job.image, swatch_title(job), result.swatches);
            }
            if (batch.labelled) {
                out << job.image->string() << '\n';
            }
            for (std::size_t k = 0; k < job.plates.size(); ++k) {
                if (k < result.traced_plates.size()) {
                    write_vector_image(job.plates[k], result.traced_plates[k],
                                       {job.preset, batch.dots_per_inch});
                } else {
                    write_file_atomically(job.plates[k], result.encoded_plates.at(k));
                }
                if (batch.labelled) {
                    out << job.plates[k].string() << '\n';
                }
            }
        }
        if (job.saved_preset) {
            write_file_atomically(*job.saved_preset, job.preset);
            if (batch.labelled) {
                out << job.saved_preset->string() << '\n';
            }
        }
        if (prints) {
            flush_checked(out);
            progress.release();
        }
    });
}

}  // namespace tessvane::cli
