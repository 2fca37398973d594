// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "field.hpp"
#include "general_generator.hpp"
#include "palette.hpp"
#include "render_context.hpp"
#include "settings.hpp"
#include "work_stage.hpp"

namespace tessvane {

/// The sizes an export may have, in pixels a side.
inline constexpr std::size_t MIN_EXPORT_SIZE = 256;
inline constexpr std::size_t MAX_EXPORT_SIZE = 16384;

/// What the user chose in the Export dialog.
struct ExportChoice {
    std::filesystem::path path;
    std::size_t size = SIZE_EXPORT;
    int dots_per_inch = 300;
    bool seamless = false;
    /// Draws the pattern on the preview's grid and enlarges it, so that the export shows the
    /// previewed shapes; otherwise it is drawn anew at the export's size.
    bool same_as_preview = true;
    /// Writes one plate a colour beside the image (see plate_path): that colour's own region in
    /// black, a 1-bit PNG or vector art as the image's extension says.
    bool separations = false;
    /// How far every plate is grown, in pixels or, with trap_in_mm, in millimetres at the
    /// resolution.
    double trap = 0.0;
    bool trap_in_mm = false;
    /// The smallest patch of one colour kept, in pixels of the export (see remove_small_patches);
    /// none: patches of any size stay.
    std::optional<double> min_feature = std::nullopt;
};

/// The trap of `choice` in pixels.
double trap_pixels(const ExportChoice& choice);

/// Everything an export needs, copied out of the window so that it can run on another thread.
struct ExportOrder {
    ExportChoice choice;
    /// The settings rendered and stored in the file, as read.
    SettingValues settings;
    /// The general generator as the render is to find it.
    GeneralGenerator generator{0};
    /// Colours painting the bands in place of the render's, as a recoloured preview has them.
    std::optional<Palette> palette = std::nullopt;
};

/// What an export wrote.
struct ExportReport {
    std::filesystem::path path;
    /// The plates written beside it, in band order.
    std::vector<std::filesystem::path> plates;
    std::size_t size = 0;
    std::uintmax_t bytes = 0;
};

/// Thrown out of an export that was cancelled.
class ExportCancelled : public std::runtime_error {
public:
    ExportCancelled() : std::runtime_error("the export was cancelled") {}
};

/// What the export is doing in `stage`, for its progress dialog ("enlarging the pattern").
std::string stage_text(WorkStage stage);

/// How an export tells how far it is and learns that it is cancelled.
struct ExportProgress {
    /// Told the stage at work and the fraction of the whole export done, from 0 to 1, from any
    /// thread: at least at the start and end of every stage the export runs, and within the field,
    /// its enlargement, the plates and the writing as they go.
    std::function<void(WorkStage, double)> report;
    /// Whether to stop; asked from any thread.
    std::function<bool()> cancelled;
};

/// The print size of `size` pixels at `dots_per_inch`, in centimetres.
double print_size_cm(std::size_t size, int dots_per_inch);

/// The drawing size an export of `choice` with `values` renders on: the preview's for the same
/// pattern (the settings' drawing size when they fix one, else the preview's size), else its own
/// size.
std::size_t drawing_size(const ExportChoice& choice, const SettingValues& values);

/// Renders `order` in `context` (the window's, shared with its other renders) and writes it to
/// its path in the format the extension selects, with the settings (the choice's minimum feature
/// among them, and the drawing size and layer weights that draw its pixels again, see
/// image_preset_text) and the print resolution, and its plates when the choice asks for separations.
/// Throws the render's and the writer's errors, std::invalid_argument for a size outside
/// MIN/MAX_EXPORT_SIZE or a trap that is negative or not finite, and ExportCancelled, having
/// written nothing (no plate either), once `progress` says it is cancelled. Any previous file at
/// a path is replaced only when the new one is complete.
ExportReport run_export(RenderContext& context, ExportOrder order, const ExportProgress& progress);

}  // namespace tessvane
