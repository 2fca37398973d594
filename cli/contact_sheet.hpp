// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

#include "area_resample.hpp"
#include "terrain_fit.hpp"

namespace tessvane::cli {

/// A fit's candidates in its photos, one row a candidate, best first: its rank and worst blend
/// above, then each photo at each width with the candidate's pattern in its targets (see
/// ScoringPhoto::composite), each with its photo, width and blend beneath.
RgbPicture contact_sheet(const TerrainPhotos& photos, std::span<const FitCandidate> candidates);

}  // namespace tessvane::cli
