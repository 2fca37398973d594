// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace tessvane {

/// The stages of making a pattern's image, in the order they run: drawing and blurring the
/// field's layers, evaluating them at a larger output size, finding the band edges, removing the
/// specks below the smallest patch, making separation plates, tracing outlines, and encoding and
/// writing the file. A render runs those its settings and output ask for.
enum class WorkStage { field, enlargement, bands, clean_up, plates, tracing, writing };

/// Told, on the thread that runs the work, the stage at work and the fraction of it done: from 0
/// to 1, never decreasing within a stage.
using StageProgress = std::function<void(WorkStage stage, double fraction)>;

}  // namespace tessvane
