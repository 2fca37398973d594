// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outlines.hpp"
#include "renderer.hpp"

namespace tessvane {

/// The vector form of a banded field: trace_cells for a digital one, whose outlines run exactly
/// along the cell boundaries, else trace_pattern.
TracedPattern traced_pattern(const BandedField& banded, Tiling tiling = Tiling::bounded);

}  // namespace tessvane
