// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>


namespace tessvane {

/// The page side, in points, of a PDF of `pixels` at `dots_per_inch`: pixels * 72 / dpi, as text
/// in the fewest decimals that give that number back (97 pixels at 300 dpi are "23.28", 2048 are
/// "491.52"), so that the page prints at exactly its resolution. pdf_document (see
/// vector_image.hpp) writes PDFs with pages of this size.
std::string pdf_page_side(std::size_t pixels, int dots_per_inch);

}  // namespace tessvane
