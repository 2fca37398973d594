// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_job.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

#include "image_file.hpp"
#include "atomic_file.hpp"
#include "outlines.hpp"
#include "traced_pattern.hpp"
#include "plate_png.hpp"
#include "preset_text.hpp"
#include "renderer.hpp"
#include "separations.hpp"
#include "vector_image.hpp"

namespace tessvane {

namespace {

/// The stages an export runs, each with its share of the export's progress: roughly its share of
/// the time of a large export, so that the bar moves evenly.
class StageShares {
public:
    StageShares(const ExportChoice& choice, bool enlarged, bool vector) {
        // A field drawn on the preview's grid is quick; its enlargement is the work.
        add(WorkStage::field, enlarged ? 0.05 : 0.5);
        if (enlarged) {
            add(WorkStage::enlargement, 0.45);
        }
        add(WorkStage::bands, 0.05);
        if (choice.min_feature) {
            add(WorkStage::clean_up, 0.15);
        }
        if (choice.separations) {
            add(WorkStage::plates, 0.2);
        }
        if (vector) {
            add(WorkStage::tracing, 0.3);
        }
        add(WorkStage::writing, 0.3);
        for (Share& share : shares) {
            share.start /= total;
            share.size /= total;
        }
    }

    /// The export's fraction done when `stage` is `fraction` done; nothing for a stage without a
    /// share, which then moves nothing rather than failing the export.
    std::optional<double> at(WorkStage stage, double fraction) const {
        for (const Share& share : shares) {
            if (share.stage == stage) {
                return share.start + share.size * std::clamp(fraction, 0.0, 1.0);
            }
        }
        return std::nullopt;
    }

private:
    struct Share {
        WorkStage stage;
        double start;
        double size;
    };

    void add(WorkStage stage, double size) {
        shares.push_back({stage, total, size});
        total += size;
    }

    std::vector<Share> shares;
    double total = 0.0;
};

/// A pattern's plates, made before the image is written so that a cancel meanwhile leaves no
/// file: PNG bytes, or traced outlines for SVG and PDF.
struct Plates {
    std::vector<std::string> encoded;
    std::vector<TracedPattern> traced;
};

}  // namespace

std::string stage_text(WorkStage stage) {
    switch (stage) {
        case WorkStage::field:
            return "drawing the pattern";
        case WorkStage::enlargement:
            return "enlarging the pattern";
        case WorkStage::bands:
            return "finding the colours' edges";
        case WorkStage::clean_up:
            return "removing the small patches";
        case WorkStage::plates:
            return "making the plates";
        case WorkStage::tracing:
            return "tracing the outlines";
        case WorkStage::writing:
            return "writing the file";
    }
    return {};
}

double print_size_cm(std::size_t size, int dots_per_inch) {
    return static_cast<double>(size) / static_cast<double>(dots_per_inch) * 2.54;
}

double trap_pixels(const ExportChoice& choice) {
    constexpr double MM_PER_INCH = 25.4;
    return choice.trap_in_mm
               ? choice.trap * static_cast<double>(choice.dots_per_inch) / MM_PER_INCH
               : choice.trap;
}

std::size_t drawing_size(const ExportChoice& choice, const SettingValues& values) {
    if (!choice.same_as_preview) {
        return choice.size;
    }
    return values.drawing_size ? static_cast<std::size_t>(*values.drawing_size) : SIZE_PREVIEW;
}

ExportReport run_export(RenderContext& context, ExportOrder order, const ExportProgress& progress) {
    const ExportChoice& choice = order.choice;
    if (choice.size < MIN_EXPORT_SIZE || choice.size > MAX_EXPORT_SIZE) {
        throw std::invalid_argument(
            "the export size must be between " + std::to_string(MIN_EXPORT_SIZE) + " and " +
            std::to_string(MAX_EXPORT_SIZE) + " pixels, got " + std::to_string(choice.size));
    }
    const auto stop_if_cancelled = [&progress] {
        if (progress.cancelled()) {
            throw ExportCancelled();
        }
    };
    // The format is checked before the long render: a name no writer takes fails at once.
    const bool vector = is_vector_image_name(choice.path);
    if (!vector) {
        image_format_for(choice.path);
    }
    const double trap = trap_pixels(choice);
    if (choice.separations && !(trap >= 0.0 && std::isfinite(trap))) {
        throw std::invalid_argument("the trap must be a width of at least 0");
    }
    order.settings.seamless = choice.seamless;
    order.settings.min_feature = choice.min_feature;
    const Tiling tiling = choice.seamless ? Tiling::seamless : Tiling::bounded;
    // Formed now, so that settings no text can hold fail before the render; again below with the
    // drawing's own weights.
    ImageNotes notes{.preset = preset_text(order.settings), .dots_per_inch = choice.dots_per_inch};
    check_image_notes(notes);
    const std::size_t drawn = drawing_size(choice, order.settings);
    // The drawing is evaluated at the export's size when the two differ (shrunk for an export
    // smaller than the preview); a digital pattern's cells are laid out there instead.
    const StageShares shares(choice, drawn != choice.size && !order.settings.cells, vector);
    const auto report = [&](WorkStage stage, double fraction) {
        if (const std::optional<double> done = shares.at(stage, fraction)) {
            progress.report(stage, *done);
        }
    };
    stop_if_cancelled();
    // The grids of an export are larger than the context keeps, so they go back to the system
    // once it is done; its passes share the workers with the window's renders.
    BandedField banded = render_field(
        context, choice.size, RenderableSettings(order.settings), order.generator, tiling,
        [&](WorkStage stage, double fraction) {
            stop_if_cancelled();
            report(stage, fraction);
        },
        drawn);
    notes.preset =
        image_preset_text(order.settings, banded.layer_weights, banded.drawing_size, choice.size);
    if (order.palette && order.palette->size() == banded.palette.size()) {
        banded.palette = *order.palette;
    }
    stop_if_cancelled();
    Plates plates;
    if (choice.separations) {
        report(WorkStage::plates, 0.0);
    }
    if (choice.separations && vector) {
        plates.traced = separation_patterns(banded, trap, tiling);
        stop_if_cancelled();
        report(WorkStage::plates, 1.0);
    } else if (choice.separations) {
        const std::vector<SeparationMask> masks =
            separation_masks(context.workers(), banded, trap, tiling);
        for (const SeparationMask& mask : masks) {
            stop_if_cancelled();
            plates.encoded.push_back(encode_plate_png(mask, choice.dots_per_inch));
            report(WorkStage::plates, static_cast<double>(plates.encoded.size()) /
                                          static_cast<double>(masks.size()));
        }
    }
    if (vector) {
        // Tracing cannot stop half-way; a cancel during it still writes nothing.
        report(WorkStage::tracing, 0.0);
        const TracedPattern traced = traced_pattern(banded, tiling);
        stop_if_cancelled();
        report(WorkStage::tracing, 1.0);
        report(WorkStage::writing, 0.0);
        write_vector_image(choice.path, traced, notes);
    } else {
        report(WorkStage::writing, 0.0);
        PaintedImage image = painted_image(banded);
        std::atomic<std::size_t> rows_done{0};
        const auto rows_painted = [&](std::size_t count) {
            const std::size_t done = rows_done += count;
            report(WorkStage::writing,
                   static_cast<double>(done) / static_cast<double>(choice.size));
        };
        // Whichever form the writer paints (indices for PNG, colours for the others).
        image.paint = [&, paint = std::move(image.paint)](std::size_t first, std::size_t count,
                                                          std::uint8_t* rgb) {
            stop_if_cancelled();
            paint(first, count, rgb);
            rows_painted(count);
        };
        image.paint_indices = [&, paint = std::move(image.paint_indices)](
                                  std::size_t first, std::size_t count, std::uint8_t* indices) {
            stop_if_cancelled();
            paint(first, count, indices);
            rows_painted(count);
        };
        // Written whole or not at all: a cancel while the rows are encoded leaves no file.
        write_image(context, choice.path, image, notes);
    }
    // The image is written: the plates follow whatever is asked now, so that they match it.
    std::vector<std::filesystem::path> plate_paths;
    for (std::size_t k = 0; k < plates.encoded.size() + plates.traced.size(); ++k) {
        plate_paths.push_back(plate_path(choice.path, k + 1));
        if (k < plates.traced.size()) {
            write_vector_image(plate_paths.back(), plates.traced[k], notes);
        } else {
            write_file_atomically(plate_paths.back(), plates.encoded[k]);
        }
    }
    report(WorkStage::writing, 1.0);
    std::error_code unknown;
    const std::uintmax_t bytes = std::filesystem::file_size(choice.path, unknown);
    return {choice.path, std::move(plate_paths), choice.size, unknown ? 0 : bytes};
}

}  // namespace tessvane
