// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <new>
#include <utility>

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
#include "fixed_text.hpp"
#include "number_text.hpp"
#include "renderer.hpp"
#include "score_weights_file.hpp"
#include "score_advice.hpp"
#include "seed_search.hpp"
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
    // The weights and drawing size an image fixed drew its own pattern; another template, seed
    // or shape makes another pattern, drawn as any other.
    if (flags.template_name || flags.seed || flags.layers || flags.scale ||
        flags.angular_strength || flags.color_count || options.seeds) {
        settings.layer_weights.clear();
        settings.drawing_size.reset();
    }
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

/// One output of one job: which job, and which of its files.
struct OutputRef {
    std::uint32_t seed;
    /// OUTPUT_IMAGE, OUTPUT_PLATE + the plate's index, or OUTPUT_PRESET: the order in which a
    /// job's outputs are checked.
    std::uint32_t output;
};

constexpr std::uint32_t OUTPUT_IMAGE = 0;
constexpr std::uint32_t OUTPUT_PLATE = 1;
constexpr std::uint32_t OUTPUT_PRESET = UINT32_MAX;

const std::filesystem::path& output_path(const JobFiles& files, std::uint32_t output) {
    return output == OUTPUT_IMAGE    ? *files.image
           : output == OUTPUT_PRESET ? *files.saved_preset
                                     : files.plates[output - OUTPUT_PLATE];
}

const char* output_option(std::uint32_t output) {
    return output == OUTPUT_IMAGE ? "-o" : output == OUTPUT_PRESET ? "--save-preset" : "--separations";
}

/// What tells two outputs apart: the file a write lands on, and, for a file that exists, its
/// device and inode (hard links, two names of one file). Empty for a character device, which
/// is written in place: two outputs to /dev/null replace nothing.
std::vector<std::string> output_keys(const std::filesystem::path& path) {
    std::error_code unknown;
    if (std::filesystem::is_character_file(path, unknown)) {
        return {};
    }
    std::vector<std::string> keys{"name " + write_target(path).string()};
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        keys.push_back("inode " + std::to_string(existing.st_dev) + ":" +
                       std::to_string(existing.st_ino));
    }
    return keys;
}

/// The outputs of a run by the file they land on, so that no two of them are the same file: the
/// second would replace the first. A run of many seeds has many outputs, so each is kept as a
/// hash of its keys, 16 bytes, and only outputs whose hashes meet are looked at again.
class OutputFiles {
public:
    explicit OutputFiles(const Batch& batch) : batch_(batch) {}

    void add(std::uint32_t seed, const JobFiles& files, std::uint32_t output) {
        const OutputRef ref{seed, output};
        for (const std::string& key : output_keys(output_path(files, output))) {
            entries_.push_back({std::hash<std::string>{}(key), ref});
        }
    }

    /// Throws UsageError naming the first output, in the order added, that lands on the same
    /// file as an earlier one, and that earlier one.
    void check() {
        // Stable: among equal hashes the order added is kept.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
        std::optional<std::pair<OutputRef, OutputRef>> first;
        const auto before = [](const OutputRef& a, const OutputRef& b) {
            return a.seed != b.seed ? a.seed < b.seed : a.output < b.output;
        };
        for (std::size_t i = 0; i < entries_.size();) {
            std::size_t end = i + 1;
            while (end < entries_.size() && entries_[end].hash == entries_[i].hash) {
                ++end;
            }
            for (std::size_t later = i + 1; later < end; ++later) {
                for (std::size_t earlier = i; earlier < later; ++earlier) {
                    const OutputRef& a = entries_[earlier].ref;
                    const OutputRef& b = entries_[later].ref;
                    if ((!first || before(b, first->second)) && same_file(a, b)) {
                        first = {a, b};
                    }
                }
            }
            i = end;
        }
        if (first) {
            const bool with_seed = first->first.seed != first->second.seed;
            throw UsageError(described(first->first, with_seed) + " and " +
                             described(first->second, with_seed) +
                             " are the same file: the second would replace the first");
        }
    }

private:
    struct Entry {
        std::size_t hash;
        OutputRef ref;
    };

    std::vector<std::string> keys_of(const OutputRef& ref) const {
        return output_keys(output_path(batch_.files(ref.seed), ref.output));
    }

    bool same_file(const OutputRef& a, const OutputRef& b) const {
        if (a.seed == b.seed && a.output == b.output) {
            return false;  // two keys of one output
        }
        const std::vector<std::string> keys_a = keys_of(a);
        const std::vector<std::string> keys_b = keys_of(b);
        return std::any_of(keys_a.begin(), keys_a.end(), [&](const std::string& key) {
            return std::find(keys_b.begin(), keys_b.end(), key) != keys_b.end();
        });
    }

    std::string described(const OutputRef& ref, bool with_seed) const {
        return std::string(output_option(ref.output)) + " " +
               in_quotes(output_path(batch_.files(ref.seed), ref.output)) +
               (with_seed ? " (seed " + std::to_string(ref.seed) + ")" : "");
    }

    const Batch& batch_;
    std::vector<Entry> entries_;
};

/// Checks every file the job of `seed` writes and records it in `outputs`. `checked_extension` is the image
/// extension already found writable, so that a long run asks for the formats once.
void check_outputs(std::uint32_t seed, const JobFiles& files, OutputFiles& outputs,
                   std::string& checked_extension) {
    if (files.image) {
        const std::string extension = files.image->extension().string();
        if (extension != checked_extension || extension.empty()) {
            if (!is_swatch_name(*files.image)) {
                check_image_name(*files.image);
            }
            checked_extension = extension;
        }
        check_writable(*files.image);
        outputs.add(seed, files, OUTPUT_IMAGE);
    }
    for (std::size_t k = 0; k < files.plates.size(); ++k) {
        check_writable(files.plates[k]);
        outputs.add(seed, files, OUTPUT_PLATE + static_cast<std::uint32_t>(k));
    }
    if (files.saved_preset) {
        check_writable(*files.saved_preset);
        outputs.add(seed, files, OUTPUT_PRESET);
    }
}

}  // namespace

JobFiles Batch::files(std::uint32_t seed) const {
    JobFiles files;
    if (image_name) {
        files.image = with_seed(*image_name, seed);
    }
    if (separations && files.image) {
        for (std::int64_t band = 1; band <= settings->values().color_count; ++band) {
            files.plates.push_back(plate_path(*files.image, static_cast<std::size_t>(band)));
        }
    }
    if (saved_preset_name) {
        files.saved_preset = with_seed(*saved_preset_name, seed);
    }
    return files;
}

RenderJob Batch::job(std::uint32_t seed) const {
    return {files(seed), settings->with_seed(seed), preset ? preset->with_seed(seed) : ""};
}

Batch plan_batch(const Options& options, std::uint32_t entropy, WorkerPool& workers) {
    Batch batch;
    batch.size = options.image_size();
    batch.drawing_size = options.drawing_size;
    batch.best = options.best;
    batch.dots_per_inch = options.dots_per_inch;
    batch.separations = options.separations;
    batch.trap = options.trap.value_or(0.0);
    batch.palette = options.palette;
    batch.labelled = options.seeds.has_value();
    batch.image_name = options.image;
    batch.saved_preset_name = options.saved_preset;

    batch.several_widths = options.pattern_widths.size() > 1;
    const std::vector<double> widths = options.pattern_widths.empty()
                                           ? std::vector<double>{DEFAULT_PATTERN_WIDTH}
                                           : options.pattern_widths;
    const auto read_photos = [&] {
        for (const std::filesystem::path& path : options.score_photos) {
            const PhotoPixels pixels = photo_for_scoring(path, SCORED_PHOTO_SIDE);
            try {
                // Prepared once, shared by its widths.
                const auto prepared = std::make_shared<const PreparedPhoto>(pixels, workers);
                for (const double width : widths) {
                    batch.photos.emplace_back(prepared, width, workers);
                    batch.labels.push_back({path, width});
                }
            } catch (const SizeOutOfRange& error) {
                throw FileError("cannot score against " + in_quotes(path) + ": " + error.what());
            }
        }
    };
    if (options.pattern_image) {
        // The picture is read on a worker while the photos are read here: neither needs the
        // other. Its faults are told first, as when it was read first.
        WorkerPool::Background pattern = workers.start([&] {
            // Read at twice the side scored, so that its centred square keeps that side.
            const PhotoPixels picture =
                pattern_for_scoring(*options.pattern_image, 2 * SCORED_PHOTO_SIDE);
            try {
                batch.pattern = picture_pattern(picture);
            } catch (const SizeOutOfRange& error) {
                throw FileError("cannot score " + in_quotes(*options.pattern_image) + ": " +
                                error.what());
            }
        });
        try {
            read_photos();
        } catch (...) {
            pattern.wait();
            throw;
        }
        pattern.wait();
        return batch;
    }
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
    // The jobs differ in their seed alone: what holds for one holds for all.
    const RenderableSettings& renderable = batch.settings.emplace(read_renderable(settings));
    const SettingValues& values = renderable.values();
    const std::uint32_t seed = renderable.seed();
    batch.seeds = options.seeds.value_or(SeedRange{seed, seed});
    const bool drawn_smaller = batch.drawing_size && *batch.drawing_size < batch.size;
    const std::size_t most_cells = drawn_smaller ? *batch.drawing_size : batch.size;
    if (values.cells && static_cast<std::uint64_t>(*values.cells) > most_cells) {
        throw SettingOutOfRange(std::string("cells must be between 1 and the ") +
                                (drawn_smaller ? "drawing size " : "image size ") +
                                std::to_string(most_cells) + ", got " +
                                std::to_string(*values.cells));
    }
    if (batch.image_name || batch.saved_preset_name) {
        // Formed here, so that a template that is no text fails before anything is written; the
        // seed changes nothing there.
        batch.preset.emplace(values);
    }
    OutputFiles outputs(batch);
    std::string checked_extension;
    // Counting in 64 bits: the range may end at the largest 32-bit seed.
    for (std::uint64_t s = batch.seeds.first; s <= batch.seeds.last; ++s) {
        const auto job_seed = static_cast<std::uint32_t>(s);
        check_outputs(job_seed, batch.files(job_seed), outputs, checked_extension);
    }
    outputs.check();
    read_photos();
    batch.advice = !options.seeds && !batch.photos.empty();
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

std::string two_decimals(double value) { return fixed_text(value, 2); }

}  // namespace

std::string score_text(const BlendScore& score) {
    const double grain = std::exp2(score.grain);
    const std::string grain_text = grain >= 1.0 ? two_decimals(grain) + "x coarser"
                                                : two_decimals(1.0 / grain) + "x finer";
    const auto whole = [](double value) {
        std::array<char, 64> text{};
        std::snprintf(text.data(), text.size(), "%.0f", value);
        return std::string(text.data());
    };
    return "colour " + two_decimals(score.color) + "\tscale " + two_decimals(score.scale) +
           "\tedges " + two_decimals(score.edges) + "\tblend " + two_decimals(score.blend) +
           "\ttexture " + two_decimals(score.texture) + "\tgrain " + grain_text +
           "\tcontrast " + two_decimals(score.contrast) + "\tcolour fit " +
           (score.color_counts ? whole(score.color_fit) : std::string("-")) + "\ttexture fit " +
           (score.texture_counts ? whole(score.texture_fit) : std::string("-")) + "\tedges fit " +
           (score.edges_count ? whole(score.edges_fit) : std::string("-"));
}

namespace {

/// The pattern's name in swatch files: "Woodland 4242".
std::string swatch_title(const RenderJob& job) {
    return job.settings.values().template_name + " " + std::to_string(job.settings.seed());
}

/// Renders above this size run one at a time: two at once would need twice their memory.
constexpr std::size_t MAX_SIZE_IN_PAIRS = 4096;

/// What a job makes before anything of it is printed or written.
struct JobResult {
    Palette palette;
    /// One a photo and width, in the batch's order.
    std::vector<BlendScore> scores;
    /// What to change, when the batch asks for advice.
    std::vector<std::string> advice;
    /// The image file's content (PNG, JPEG...), or the traced pattern of an SVG or PDF.
    std::optional<std::string> encoded_image;
    std::optional<TracedPattern> traced;
    /// The plates under --separations, encoded (PNG) or traced (SVG, PDF).
    std::vector<std::string> encoded_plates;
    std::vector<TracedPattern> traced_plates;
    /// The palette as swatches, for an image name that names a swatch file.
    std::vector<Swatch> swatches;
    /// What the image and its plates carry besides their pixels.
    ImageNotes notes;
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

/// What a pass over the jobs makes of each.
struct Pass {
    /// Score each job against the photos.
    bool score = false;
    /// Make each job's files.
    bool write = false;
};

/// What a job makes: its palette, and as `pass` asks its scores and its files' content.
JobResult job_result(RenderContext& context, const Batch& batch, const RenderJob& job, Pass pass,
                     const FieldProgress& progress) {
    const SettingValues& values = job.settings.values();
    const std::uint32_t seed = job.settings.seed();
    // Any state will do: the palette reseeds the generator, and the state it leaves is what
    // makes the image a function of the settings alone. That is also what lets jobs run at once.
    GeneralGenerator generator(0);
    JobResult result;
    result.palette =
        palette_in_use(values.template_name, values.color_count, seed, values.colors, generator);
    const bool scored = pass.score && !batch.photos.empty();
    const bool written = pass.write && job.image;
    if (!scored && !written) {
        return result;
    }
    const Tiling tiling = values.seamless ? Tiling::seamless : Tiling::bounded;
    // The job's line follows the field, as it always has; the stages after it are short beside it.
    const StageProgress field_progress = [&progress](WorkStage stage, double fraction) {
        if (stage == WorkStage::field) {
            progress(fraction);
        }
    };
    const BandedField banded = render_field(context, batch.size, job.settings, generator, tiling,
                                            field_progress, batch.drawing_size.value_or(0));
    std::optional<Image> image;
    if (scored && !written && !batch.advice) {
        // Only scored, as --best ranks every seed: the bands are scored as they would be painted.
        result.scores = scores_of(context, batch.photos, banded);
        return result;
    }
    if (scored) {
        image = paint_bands(context, banded.field, banded.edges, banded.palette);
        result.scores = scores_of(batch.photos, *image);
        if (batch.advice) {
            const std::size_t drawing_size = batch.drawing_size.value_or(0);
            result.advice = score_advice(
                {values, *image, banded.palette, batch.photos, result.scores},
                [&context, &batch, drawing_size](const SettingValues& changed) {
                    // Settings the advice changed, checked as they come in.
                    return settled_pattern(context, RenderableSettings(changed), batch.size,
                                           drawing_size);
                });
        }
    }
    if (!written) {
        return result;
    }
    if (is_swatch_name(*job.image)) {
        result.swatches = swatches_of(banded, job);
        return result;
    }
    // What the image carries: the settings with the weights and drawing size of this drawing.
    result.notes = {image_preset_text(values, banded.layer_weights, banded.drawing_size,
                                      batch.size),
                    batch.dots_per_inch};
    const ImageNotes& notes = result.notes;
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
        result.encoded_image = encode_image(context, *job.image, rows, notes);
    } else {
        // The rows are painted as the encoder takes them: no whole image is ever held.
        result.encoded_image = encode_image(context, *job.image, painted_image(banded), notes);
    }
    return result;
}

/// The seeds of a pass's jobs, in order: a range, or the seeds chosen by --best.
class JobSeeds {
public:
    explicit JobSeeds(SeedRange range) : range_(range) {}
    explicit JobSeeds(std::vector<std::uint32_t> chosen) : chosen_(std::move(chosen)) {}

    std::size_t size() const {
        return chosen_ ? chosen_->size() : static_cast<std::size_t>(range_.count());
    }
    std::uint32_t operator[](std::size_t index) const {
        return chosen_ ? (*chosen_)[index] : static_cast<std::uint32_t>(range_.first + index);
    }

private:
    SeedRange range_;
    std::optional<std::vector<std::uint32_t>> chosen_;
};

/// A job started on the context's workers, and where its result goes.
struct RunningJob {
    std::unique_ptr<RenderJob> job;
    std::unique_ptr<std::optional<JobResult>> result;
    WorkerPool::Background done;
};

/// Makes each job's result in order, the next one on another of `context`'s workers while `take`
/// handles the one before, so both cores stay busy through the parts of a render that run on one.
/// `take` gets the job's index, the job and its result; nothing of a job after a failed one is
/// taken. Only the jobs in flight exist at any time.
void results_in_order(RenderContext& context, const Batch& batch, const JobSeeds& seeds,
                      Pass pass, ProgressLine& progress,
                      const std::function<void(std::size_t, const RenderJob&, JobResult)>& take) {
    const std::size_t ahead = batch.size <= MAX_SIZE_IN_PAIRS ? 1 : 0;
    std::deque<RunningJob> running;
    // Each job in flight holds two grids; later jobs take those its predecessors let go, so that
    // a run of seeds touches fresh memory only for the first two.
    std::optional<GridReuse> reuse;
    if (seeds.size() > 1) {
        reuse.emplace(context.memory(), grid_elements(batch.size) * sizeof(double),
                      2 * (ahead + 1));
    }
    std::size_t started = 0;
    const auto start_next = [&] {
        const std::size_t index = started++;
        auto job = std::make_unique<RenderJob>(batch.job(seeds[index]));
        // A worker that takes the job shares its passes with the others as they come free; with
        // a single worker the job runs when its result is asked for.
        auto result = std::make_unique<std::optional<JobResult>>();
        auto* place = result.get();
        const RenderJob* made = job.get();
        auto done = context.workers().start([&context, &batch, &progress, made, place, index,
                                             pass] {
            *place = job_result(context, batch, *made, pass, [&progress, index](double fraction) {
                progress.set(index, FIELD_SHARE * fraction);
            });
        });
        running.push_back({std::move(job), std::move(result), std::move(done)});
    };
    for (std::size_t index = 0; index < seeds.size(); ++index) {
        while (started < seeds.size() && running.size() <= ahead) {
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
        const std::unique_ptr<RenderJob> job = std::move(running.front().job);
        JobResult result = std::move(**running.front().result);
        running.pop_front();
        take(index, *job, std::move(result));
        progress.set(index, 1.0);
    }
}

/// The score lines of one job (see run_batch), each after `prefix`; none when the job was not
/// scored.
void print_scores(TextOutput& out, const std::string& prefix, const Batch& batch,
                  const std::vector<BlendScore>& scores) {
    if (scores.size() != batch.photos.size()) {
        return;
    }
    const auto fitted = [&](const BlendScore& score) {
        return batch.weights ? "\tfitted " + two_decimals(fitted_seconds(*batch.weights, score))
                             : std::string();
    };
    double worst_fitted = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < batch.labels.size(); ++i) {
        out << prefix << batch.labels[i].path.string() << '\t';
        if (batch.several_widths) {
            out << "width " << format_real(batch.labels[i].pattern_width) << '\t';
        }
        out << score_text(scores[i]) << fitted(scores[i]) << '\n';
        if (batch.weights) {
            worst_fitted = std::min(worst_fitted, fitted_seconds(*batch.weights, scores[i]));
        }
    }
    if (batch.labels.size() > 1) {
        out << prefix << "worst\t" << score_text(worst_of(scores))
            << (batch.weights ? "\tfitted " + two_decimals(worst_fitted) : std::string()) << '\n';
    }
}

void print_advice(TextOutput& out, const std::vector<std::string>& advice) {
    for (const std::string& line : advice) {
        out << "advice\t" << line << '\n';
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
    return batch.labelled ? "seed " + std::to_string(job.settings.seed()) + "\t" : std::string();
}

/// Writes every file of `job` to a temporary file (see StagedFiles), in the order they are
/// listed.
void stage_files(StagedFiles& files, const RenderJob& job,
                 const JobResult& result) {
    if (job.image) {
        const ImageNotes& notes = result.notes;
        if (result.traced) {
            files.add(*job.image, encode_vector_image(*job.image, *result.traced, notes));
        } else if (result.encoded_image) {
            files.add(*job.image, *result.encoded_image);
        } else {
            files.add(*job.image, encode_swatch_file(*job.image, swatch_title(job),
                                                     result.swatches));
        }
        for (std::size_t k = 0; k < job.plates.size(); ++k) {
            if (k < result.traced_plates.size()) {
                files.add(job.plates[k],
                          encode_vector_image(job.plates[k], result.traced_plates[k], notes));
            } else if (k < result.encoded_plates.size()) {
                files.add(job.plates[k], result.encoded_plates[k]);
            } else {
                throw FileError("cannot write '" + job.plates[k].string() +
                                "': the plate was not made");
            }
        }
    }
    if (job.saved_preset) {
        files.add(*job.saved_preset, job.preset);
    }
}

/// What a labelled run had written when the job at `failed` failed, for its message.
std::string written_before(std::size_t failed) {
    if (failed == 0) {
        return "nothing is written";
    }
    return "the files of the " + (failed == 1 ? std::string("seed") : std::to_string(failed) + " seeds") +
           " before it are written, nothing of it is";
}

/// Runs `seeds`' jobs for their palettes, scores and files (see run_batch).
void run_jobs(RenderContext& context, const Batch& batch, const JobSeeds& seeds, Pass pass,
              TextOutput& out, TextOutput* terminal) {
    ProgressLine progress(batch.size, seeds.size(), terminal);
    const bool prints =
        batch.palette || batch.labelled || (pass.score && !batch.photos.empty());
    std::size_t taken = 0;
    const auto take = [&](std::size_t, const RenderJob& job, JobResult result) {
        // All of the job's files are complete before any of it is printed or put in place.
        StagedFiles files;
        stage_files(files, job, result);
        const std::uint32_t seed = job.settings.seed();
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
        print_advice(out, result.advice);
        if (prints) {
            flush_checked(out);
        }
        files.commit();
        ++taken;
        if (batch.labelled) {
            if (job.image) {
                out << job.image->string() << '\n';
            }
            for (const std::filesystem::path& plate : job.plates) {
                out << plate.string() << '\n';
            }
            if (job.saved_preset) {
                out << job.saved_preset->string() << '\n';
            }
        }
        if (prints) {
            flush_checked(out);
            progress.release();
        }
    };
    if (!batch.labelled) {
        results_in_order(context, batch, seeds, pass, progress, take);
        return;
    }
    try {
        results_in_order(context, batch, seeds, pass, progress, take);
    } catch (const OutputError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw JobFailed("seed " + std::to_string(seeds[taken]) + ": not enough memory (" +
                        written_before(taken) + ")");
    } catch (const std::exception& error) {
        throw JobFailed("seed " + std::to_string(seeds[taken]) + ": " + error.what() + " (" +
                        written_before(taken) + ")");
    }
}

/// Calls work(lane, index) for each of `seeds`. Renders up to MAX_SIZE_IN_PAIRS go a seed to each
/// of `context`'s workers at a time, each worker rendering in `lane`, a context of one worker of
/// its own: many small renders keep both cores busier side by side than sharing each render's
/// passes. Larger ones go one at a time in `context`, as two would need twice the memory.
/// Rethrows the first failure, once the seeds begun are done; no seed begins after it.
void each_seed(RenderContext& context, const Batch& batch, const JobSeeds& seeds,
               const std::function<void(RenderContext& lane, std::size_t index)>& work) {
    if (batch.size > MAX_SIZE_IN_PAIRS) {
        for (std::size_t index = 0; index < seeds.size(); ++index) {
            work(context, index);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const std::size_t lanes = std::min(context.workers().size(), seeds.size());
    context.workers().slices(lanes, 1, lanes, [&](std::size_t, std::size_t, std::size_t) {
        RenderContext lane(1);
        for (std::size_t index = next++; index < seeds.size(); index = next++) {
            try {
                work(lane, index);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (!failure) {
                    failure = std::current_exception();
                }
                next = seeds.size();
            }
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

/// Scores every job, prints the best `batch.best` lines and runs those jobs for their outputs.
void run_best(RenderContext& context, const Batch& batch, TextOutput& out,
              TextOutput* terminal) {
    struct Ranked {
        std::uint32_t seed;
        std::vector<BlendScore> scores;
        double blend;
    };
    std::vector<Ranked> ranked;
    const JobSeeds every(batch.seeds);
    {
        ProgressLine progress(batch.size, every.size(), terminal);
        std::vector<std::vector<BlendScore>> scores(every.size());
        each_seed(context, batch, every, [&](RenderContext& lane, std::size_t index) {
            scores[index] = job_result(lane, batch, batch.job(every[index]),
                                       {.score = true, .write = false},
                                       [&progress, index](double fraction) {
                                           progress.set(index, FIELD_SHARE * fraction);
                                       })
                                .scores;
            progress.set(index, 1.0);
        });
        for (std::size_t index = 0; index < every.size(); ++index) {
            const double blend = ranking_value(batch, scores[index]);
            ranked.push_back({every[index], std::move(scores[index]), blend});
        }
    }
    // Jobs come in seed order, so a stable sort puts the lower seed first on a tie.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.blend > b.blend; });
    ranked.resize(std::min(ranked.size(), *batch.best));
    std::vector<std::uint32_t> chosen;
    for (const Ranked& entry : ranked) {
        print_scores(out, batch.labelled ? "seed " + std::to_string(entry.seed) + "\t" : "",
                     batch, entry.scores);
        chosen.push_back(entry.seed);
    }
    flush_checked(out);
    if (batch.palette || batch.image_name || batch.saved_preset_name) {
        // The same batch, every output option with it; the scores are printed already.
        run_jobs(context, batch, JobSeeds(std::move(chosen)), {.score = false, .write = true},
                 out, terminal);
    }
}

}  // namespace

void run_batch(RenderContext& context, const Batch& batch, TextOutput& out,
               TextOutput* terminal) {
    if (batch.pattern) {
        print_scores(out, "", batch, scores_of(batch.photos, *batch.pattern));
        flush_checked(out);
        return;
    }
    if (batch.best) {
        run_best(context, batch, out, terminal);
        return;
    }
    run_jobs(context, batch, JobSeeds(batch.seeds), {.score = true, .write = true}, out, terminal);
}

}  // namespace tessvane::cli
