// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "blend_score.hpp"
#include "render_context.hpp"
#include "renderer.hpp"
#include "settings.hpp"

namespace tessvane {

/// A seed, how well its pattern blends, the pattern as scored, and the layer weights it was drawn
/// with: the searched settings with this seed and these weights draw `pattern` again at its size,
/// whatever the general generator's state.
struct ScoredSeed {
    std::uint32_t seed = 0;
    BlendScore score;
    Image pattern;
    std::vector<double> layer_weights;
};

/// The pattern of `settings` at `size`, drawn on a grid of `drawing_size` (0: `size`), as it is
/// exported: the generator's state after the palette is what makes it the settled pattern of
/// these settings.
Image settled_pattern(const RenderableSettings& settings, std::size_t size,
                      std::size_t drawing_size = 0);
/// The same in `context`: on its workers and in its memory, which a run of renders reuses.
Image settled_pattern(RenderContext& context, const RenderableSettings& settings,
                      std::size_t size, std::size_t drawing_size = 0);

/// Renders `settings` with each of `count` seeds from `first` on at `size` (the other settings
/// kept), scores each against `photo`, and returns the `best` of them by blend, best first (the
/// lower seed first on a tie). Each seed is drawn on a grid of `size` as its settled pattern, as
/// exported: layer weights and a drawing size that the settings fix (an image's) belong to
/// another seed's pattern and are not used. Each result's pattern is the image scored, and its
/// weights draw it again. Seeds are rendered a few at a time on `context`'s workers; the results
/// do not depend on how many there are. `keep_going` is asked on the calling thread after each
/// few seeds with the number done so far; when it returns false the search stops and returns the
/// best of the seeds done. Throws SettingOutOfRange before any seed is scored when the seeds run
/// past 4294967295.
std::vector<ScoredSeed> best_seeds(RenderContext& context, const RenderableSettings& settings,
                                   std::uint32_t first, std::size_t count, std::size_t size,
                                   const ScoringPhoto& photo, std::size_t best,
                                   const std::function<bool(std::size_t done)>& keep_going = {});

}  // namespace tessvane
