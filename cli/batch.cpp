// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "file_error.hpp"
#include "general_generator.hpp"
#include "image_file.hpp"
#include "outlines.hpp"
#include "palette.hpp"
#include "preset_file.hpp"
#include "preset_text.hpp"
#include "renderer.hpp"
#include "vector_image.hpp"

namespace tessvane::cli {

namespace {

std::string in_quotes(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

PatternSettings requested_settings(const Options& options) {
    PatternSettings settings;
    if (options.preset) {
        settings = load_settings_file(*options.preset);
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

void check_output_place(const std::filesystem::path& path) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder)) {
        throw FileError("cannot write " + in_quotes(path) + ": the folder " + in_quotes(folder) +
                        " does not exist");
    }
    if (std::filesystem::is_directory(path)) {
        throw FileError("cannot write " + in_quotes(path) + ": it is a folder");
    }
}

RenderJob checked_job(const Options& options, const PatternSettings& settings) {
    RenderJob job{settings, read_settings(settings), std::nullopt, std::nullopt, {}};
    check_renderable(job.values);
    if (options.image) {
        job.preset = preset_text(job.values);
        job.image = with_seed(*options.image, job.values.seed);
        if (!is_vector_image_name(*job.image)) {
            image_format_for(*job.image);
        }
        check_output_place(*job.image);
    }
    if (options.saved_preset) {
        job.saved_preset = with_seed(*options.saved_preset, job.values.seed);
        check_output_place(*job.saved_preset);
    }
    if (job.image && job.saved_preset &&
        std::filesystem::absolute(*job.image).lexically_normal() ==
            std::filesystem::absolute(*job.saved_preset).lexically_normal()) {
        throw FileError("cannot write the image and the preset both to " + in_quotes(*job.image));
    }
    return job;
}

/// The render's field, colours and bands, traced: the field first, then the palette, as a render
/// draws them.
TracedPattern traced_render(std::size_t size, const SettingValues& values,
                            GeneralGenerator& generator, Tiling tiling) {
    const Field field = multi_layer_field(size, values, generator, tiling);
    const Palette palette = generate_palette(values.template_name, values.color_count,
                                             checked_seed(values.seed), generator);
    // The render's equal bands: k * (1/n), the last edge exactly 1.
    std::vector<double> edges(palette.size() + 1, 1.0);
    for (std::size_t k = 0; k < palette.size(); ++k) {
        edges[k] = static_cast<double>(k) * (1.0 / static_cast<double>(palette.size()));
    }
    return trace_pattern(field, edges, palette, tiling);
}

}  // namespace

Batch plan_batch(const Options& options, std::uint32_t entropy) {
    Batch batch;
    batch.size = options.size;
    batch.seamless = options.seamless;
    batch.dots_per_inch = options.dots_per_inch;
    batch.palette = options.palette;
    batch.labelled = options.seeds.has_value();

    PatternSettings settings = requested_settings(options);
    if (options.seeds) {
        batch.jobs.reserve(options.seeds->count());
        // Counting in 64 bits: the range may end at the largest 32-bit seed.
        for (std::uint64_t seed = options.seeds->first; seed <= options.seeds->last; ++seed) {
            settings.seed = std::to_string(seed);
            batch.jobs.push_back(checked_job(options, settings));
        }
        return batch;
    }
    if (!options.preset && !options.settings.seed) {
        GeneralGenerator generator(entropy);
        batch.drawn_seed = generator.integer_between(0, 9999);
        settings.seed = std::to_string(*batch.drawn_seed);
    }
    batch.jobs.push_back(checked_job(options, settings));
    return batch;
}

void run_batch(const Batch& batch, std::ostream& out) {
    for (const RenderJob& job : batch.jobs) {
        const std::uint32_t seed = checked_seed(job.values.seed);
        // Any state will do: the palette reseeds the generator, and the state it leaves is what
        // makes the image a function of the settings alone.
        GeneralGenerator generator(0);
        const Palette palette =
            generate_palette(job.values.template_name, job.values.color_count, seed, generator);
        if (batch.palette) {
            for (const Color color : palette) {
                if (batch.labelled) {
                    out << seed << ": ";
                }
                out << hex_color(color) << '\n';
            }
        }
        if (job.image) {
            const Tiling tiling = batch.seamless ? Tiling::seamless : Tiling::bounded;
            const ImageNotes notes{job.preset, batch.dots_per_inch};
            if (is_vector_image_name(*job.image)) {
                write_vector_image(*job.image,
                                   traced_render(batch.size, job.values, generator, tiling), notes);
            } else {
                write_image(*job.image, render(batch.size, job.settings, generator, tiling).image,
                            notes);
            }
            if (batch.labelled) {
                out << job.image->string() << '\n';
            }
        }
        if (job.saved_preset) {
            save_preset_file(*job.saved_preset, job.values);
            if (batch.labelled) {
                out << job.saved_preset->string() << '\n';
            }
        }
        out.flush();
    }
}

}  // namespace tessvane::cli
