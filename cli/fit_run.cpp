// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit_run.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "atomic_file.hpp"
#include "contact_sheet.hpp"
#include "file_error.hpp"
#include "general_generator.hpp"
#include "image_file.hpp"
#include "number_text.hpp"
#include "palette.hpp"
#include "photo_file.hpp"
#include "png_writer.hpp"
#include "preset_text.hpp"
#include "progress_line.hpp"
#include "renderer.hpp"
#include "score_weights_file.hpp"

namespace tessvane::cli {

namespace {

std::string in_quotes(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

/// `text` as one shell word: as it is when it holds only safe characters, else in single quotes.
std::string shell_word(std::string_view text) {
    // Empty text is not plain, so it becomes '' and still counts as a word. The cast matters
    // because isalnum is undefined for negative char values.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ',' ||
               c == '-' || c == '_';
    });
    if (plain) {
        return std::string(text);
    }
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Replaces every placeholder, resuming the search after the inserted digits. A name without one
// comes back unchanged, so with several ranks plan_fit meets the same path twice and refuses it.
std::filesystem::path with_rank(std::string name, std::size_t rank) {
    const std::string text = std::to_string(rank);
    for (auto at = name.find(RANK_PLACEHOLDER); at != std::string::npos;
         at = name.find(RANK_PLACEHOLDER, at + text.size())) {
        name.replace(at, RANK_PLACEHOLDER.size(), text);
    }
    return name;
}

// Compares in lower case, so "sheet.PNG" passes. A file called just ".png" does not, since the
// standard library sees a name there and no extension.
bool is_png_name(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// Without the option the count is worked out from the photos. A given count must be a whole number
// within the fit's own limits, both ends included.
std::size_t fit_color_count(const Options& options, const TerrainPhotos& photos) {
    if (!options.settings.color_count) {
        return terrain_color_count(photos);
    }
    const auto count = parse_integer(*options.settings.color_count);
    // The limits are cast to a signed type so that a negative count compares as below the minimum,
    // not as a huge unsigned number.
    if (!count || *count < static_cast<std::int64_t>(MIN_FIT_COLORS) ||
        *count > static_cast<std::int64_t>(MAX_FIT_COLORS)) {
        throw UsageError("--color-count must be a whole number from " +
                         std::to_string(MIN_FIT_COLORS) + " to " + std::to_string(MAX_FIT_COLORS) +
                         " with --fit, got " + quoted_for_message(*options.settings.color_count));
    }
    return static_cast<std::size_t>(*count);
}

std::string two_decimals(double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.2f", value);
    return text.data();
}

// Keeps the photos in the order of the paths, and each photo's widths together. The contact
// sheet's captions count on this order to number the photos.
TerrainPhotos ready_photos(const std::vector<std::filesystem::path>& paths,
                           const std::vector<double>& widths) {
    std::vector<ScoringPhoto> scoring;
    for (const std::filesystem::path& path : paths) {
        // Stays outside the try, so a reading error passes through as it is; only a size error
        // from preparing the widths is reworded to name the photo.
        const PhotoPixels pixels = photo_for_scoring(path, SCORED_PHOTO_SIDE);
        try {
            for (ScoringPhoto& photo : scoring_widths(pixels, widths)) {
                scoring.push_back(std::move(photo));
            }
        } catch (const SizeOutOfRange& error) {
            throw FileError("cannot fit to " + in_quotes(path) + ": " + error.what());
        }
    }
    return TerrainPhotos(std::move(scoring), widths);
}

}  // namespace

// Writes the settings as options that can be pasted into a shell. Colors, shares and cells appear
// only when set.
std::string settings_as_options(const SettingValues& values) {
    std::string text = "--template " + shell_word(values.template_name) +
                       " --seed " + std::to_string(values.seed) +
                       " --layers " + std::to_string(values.layers) +
                       " --scale " + format_real(values.scale) +
                       " --angular-strength " + format_real(values.angular_strength) +
                       " --color-count " + std::to_string(values.color_count);
    if (!values.colors.empty()) {
        std::string colors;
        for (const Color color : values.colors) {
            if (!colors.empty()) {
                colors += ',';
            }
            colors += hex_color(color);
        }
        // The '#' of a hex color is not among the plain characters of shell_word, so the list is
        // put in quotes.
        text += " --colors " + shell_word(colors);
    }
    if (!values.shares.empty()) {
        std::string shares;
        for (const double share : values.shares) {
            if (!shares.empty()) {
                shares += ',';
            }
            shares += format_real(share);
        }
        text += " --shares " + shares;
    }
    if (values.cells) {
        text += " --cells " + std::to_string(*values.cells);
    }
    return text;
}

// Does every check that can be made before the search, so that a bad option or output name does
// not cost a whole fit. The photos come first because the colors are taken from them.
FitRun plan_fit(const Options& options) {
    const std::vector<double> widths =
        options.pattern_widths.empty() ? std::vector<double>{DEFAULT_PATTERN_WIDTH}
                                       : options.pattern_widths;
    FitRun run{options.fit_photos, ready_photos(options.fit_photos, widths), {}, {}, {}};
    run.request.template_name = options.settings.template_name.value_or("Ocean");
    run.request.cells = options.settings.cells;
    run.request.budget = options.budget.value_or(DEFAULT_FIT_BUDGET);
    // The default is held to the budget, so a small budget does not ask for more candidates than
    // it pays for.
    run.request.best = options.best.value_or(std::min(DEFAULT_FIT_BEST, run.request.budget));
    run.request.colors = terrain_colors(run.photos, fit_color_count(options, run.photos));
    if (options.score_weights) {
        run.request.weights = read_score_weights(*options.score_weights);
        // Weights fitted to other terms fail here, before anything is rendered or written.
        run.request.weights->predicted_log_seconds(score_terms(BlendScore{}));
    }
    // The settings are checked as a render would check them, before any is made.
    check_renderable(fit_settings(run.request, 6.0, 0));
    // The text itself is dropped: the call is made for its errors, so that settings that cannot
    // form a preset fail here and not when run_fit encodes an image.
    preset_text(fit_settings(run.request, 6.0, 0));

    std::vector<std::filesystem::path> outputs;
    // Compares where the paths lead, not how they are spelled, so two names for one file are
    // caught. Shared by the images and the sheet, which therefore cannot overwrite each other.
    const auto add_output = [&](const std::filesystem::path& path, std::string_view option) {
        check_writable(path);
        for (const std::filesystem::path& earlier : outputs) {
            if (write_target(earlier) == write_target(path)) {
                throw UsageError(std::string(option) + " " + in_quotes(path) +
                                 " is written twice: give each output a name of its own");
            }
        }
        outputs.push_back(path);
    };
    if (options.image) {
        // Ranks start at 1 but are stored from index 0, so the image of rank 1 is images[0],
        // matching the candidates' order in run_fit.
        for (std::size_t rank = 1; rank <= run.request.best; ++rank) {
            std::filesystem::path image = with_rank(*options.image, rank);
            image_format_for(image);
            // Must precede the move below, which empties the path; add_output has kept its own
            // copy by then.
            add_output(image, "-o");
            run.images.push_back(std::move(image));
        }
    }
    if (options.sheet) {
        // The sheet is encoded as PNG whatever its name, so another extension would mislabel the
        // file.
        if (!is_png_name(*options.sheet)) {
            throw UsageError("--sheet must name a .png file, got " + in_quotes(*options.sheet));
        }
        add_output(*options.sheet, "--sheet");
        run.sheet = *options.sheet;
    }
    return run;
}

// Works in a fixed order: fit, encode everything into staged files, commit them, then print. An
// error while fitting or encoding therefore leaves no output file and no result line.
void run_fit(RenderContext& context, const FitRun& run, TextOutput& out, TextOutput* terminal) {
    std::vector<FitCandidate> candidates;
    {
        // Lives in a block of its own so that the progress line is gone before any result is
        // printed.
        ProgressLine progress("Fitting", run.request.budget, terminal);
        std::size_t shown = 0;
        candidates = fit_terrain(context, run.photos, run.request, [&](const FitProgress& now) {
            // Catches up when several renders finish between two calls: going from 2 done to 5
            // marks items 2, 3 and 4 complete.
            for (; shown < now.done; ++shown) {
                progress.set(shown, 1.0);
            }
            return true;
        });
    }
    // All the files or none: a failure on the last leaves every earlier one unwritten too.
    StagedFiles files;
    // Stops at the shorter list: there may be fewer candidates than planned names, and no names at
    // all when no image was asked for.
    for (std::size_t rank = 0; rank < candidates.size() && rank < run.images.size(); ++rank) {
        const SettingValues& values = candidates[rank].values;
        const RenderableSettings settings(values);
        // A new generator for each candidate keeps its image independent of the ones before it.
        // The palette returned by the next call is not used; what counts is the state it leaves
        // the generator in for render_field.
        GeneralGenerator generator(0);
        palette_in_use(values.template_name, values.color_count, settings.seed(), values.colors,
                       generator);
        const BandedField banded = render_field(context, FIT_IMAGE_SIZE, settings, generator);
        files.add(run.images[rank], encode_image(context, run.images[rank], painted_image(banded),
                                                 {preset_text(values), {}}));
    }
    if (run.sheet) {
        const RgbPicture sheet = contact_sheet(run.photos, candidates);
        // The sheet holds its pixels as doubles, so the encoder asks for a run of rows at a time
        // and they are turned into bytes here.
        files.add(*run.sheet,
                  encode_png(context, sheet.width, sheet.height,
                             [&sheet](std::size_t first, std::size_t count, std::uint8_t* rgb) {
                                 const double* from = sheet.rgb.data() + first * sheet.width * 3;
                                 for (std::size_t i = 0; i < count * sheet.width * 3; ++i) {
                                     // Adding a half before the cut rounds to the nearest: 127.6
                                     // becomes 128.1 and then 128. The clamp comes before the
                                     // cast, since converting a double outside the byte's range is
                                     // undefined: 255.3 becomes 255.8, then 255.
                                     rgb[i] = static_cast<std::uint8_t>(
                                         std::clamp(from[i] + 0.5, 0.0, 255.0));
                                 }
                             }));
    }
    files.commit();
    // Said once every file is in place, so that a line printed is a candidate delivered.
    for (std::size_t rank = 0; rank < candidates.size(); ++rank) {
        const TerrainScores& scores = candidates[rank].scores;
        out << std::to_string(rank + 1) << '\t' << settings_as_options(candidates[rank].values)
            << "\tworst blend " << two_decimals(scores.worst);
        if (run.request.weights) {
            // With weights the ranking value is a logarithm of seconds, so exp turns it back: 2.0
            // prints as 7.39.
            out << "\tfitted " << two_decimals(std::exp(scores.ranked));
        }
        out << '\n';
    }
    // A failure of the output stream is reported here, by which time the files are already in
    // place.
    flush_checked(out);
}

}  // namespace tessvane::cli
