// SPDX-License-Identifier: GPL-3.0-or-later
#include "traced_pattern.hpp"

#include "cell_outlines.hpp"

namespace tessvane {

// A positive cell count picks the cell tracer, which takes no `tiling`; the iso-line tracer needs
// it at the border.
TracedPattern traced_pattern(const BandedField& banded, Tiling tiling) {
    if (banded.cells > 0) {
        return trace_cells(banded.field, banded.cells, banded.edges, banded.palette);
    }
    return trace_pattern(banded.field, banded.edges, banded.palette, tiling);
}

}  // namespace tessvane
