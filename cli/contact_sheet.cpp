// SPDX-License-Identifier: GPL-3.0-or-later
#include "contact_sheet.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "number_text.hpp"
#include "pixel_font.hpp"

namespace tessvane::cli {

namespace {

/// Each composite's width on the sheet; its height keeps the photo's shape.
constexpr std::size_t CELL_WIDTH = 320;
// Rows and columns both start with one GAP as the outer margin, and each cell or row then adds its
// own GAP after it.
constexpr std::size_t GAP = 12;
constexpr std::size_t ZOOM = 2;
constexpr std::size_t LINE = GLYPH_LINE * ZOOM;
constexpr Color BACKGROUND{0x22, 0x22, 0x22};
constexpr Color TEXT{0xEE, 0xEE, 0xEE};

// A number too long for the buffer is cut short by snprintf, which still ends the text.
std::string two_decimals(double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.2f", value);
    return text.data();
}

// Multiplies before dividing to keep the whole-number result close: a reduced photo of 640 by 480
// gives 480 * 320 / 640 = 240. A very wide photo would round down to nothing, so at least one row
// is kept.
std::size_t cell_height(const ScoringPhoto& photo) {
    const RgbPicture& reduced = photo.reduced();
    return std::max<std::size_t>(1, reduced.height * CELL_WIDTH / reduced.width);
}

// Does no bounds check: the picture must fit inside the sheet at that place. contact_sheet ensures
// it by sizing the sheet from the same CELL_WIDTH and cell_height it resamples to.
void paste(RgbPicture& sheet, const RgbPicture& picture, std::size_t left, std::size_t top) {
    for (std::size_t row = 0; row < picture.height; ++row) {
        std::copy_n(picture.rgb.data() + row * picture.width * 3, picture.width * 3,
                    sheet.rgb.data() + ((top + row) * sheet.width + left) * 3);
    }
}

}  // namespace

RgbPicture contact_sheet(const TerrainPhotos& photos, std::span<const FitCandidate> candidates) {
    const std::span<const ScoringPhoto> cells = photos.all();
    std::size_t tallest = 0;
    for (const ScoringPhoto& photo : cells) {
        tallest = std::max(tallest, cell_height(photo));
    }
    // A row: its caption, the composites, two lines beneath each.
    const std::size_t row_height = LINE + tallest + 2 * LINE + GAP;
    // Two cells give a width of 12 + 2 * 332 = 676. With no candidates the sheet is a bare strip
    // one GAP high.
    RgbPicture sheet;
    sheet.width = GAP + cells.size() * (CELL_WIDTH + GAP);
    sheet.height = GAP + candidates.size() * row_height;
    sheet.rgb.resize(sheet.width * sheet.height * 3);
    for (std::size_t i = 0; i < sheet.width * sheet.height; ++i) {
        sheet.rgb[3 * i] = BACKGROUND.red;
        sheet.rgb[3 * i + 1] = BACKGROUND.green;
        sheet.rgb[3 * i + 2] = BACKGROUND.blue;
    }
    // Cells run photo by photo, each at every width, so dividing a cell's index by this gives its
    // photo: with two widths, cells 2 and 3 are photo 2.
    const std::size_t widths = photos.widths().size();
    for (std::size_t rank = 0; rank < candidates.size(); ++rank) {
        const FitCandidate& candidate = candidates[rank];
        const std::size_t top = GAP + rank * row_height;
        draw_text(sheet, GAP, top,
                  "#" + std::to_string(rank + 1) + "  worst blend " +
                      two_decimals(candidate.scores.worst),
                  ZOOM, TEXT);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const ScoringPhoto& photo = cells[c];
            const std::size_t left = GAP + c * (CELL_WIDTH + GAP);
            paste(sheet,
                  area_resampled(photo.composite(candidate.pattern), CELL_WIDTH,
                                 cell_height(photo)),
                  left, top + LINE);
            // Measured from the tallest cell, not this one, so captions line up across the row.
            // The quarter line of space comes out of the GAP that ends the row.
            const std::size_t below = top + LINE + tallest + LINE / 4;
            draw_text(sheet, left, below,
                      "photo " + std::to_string(c / widths + 1) + "  width " +
                          format_real(photo.pattern_width()),
                      ZOOM, TEXT);
            draw_text(sheet, left, below + LINE,
                      "blend " + two_decimals(candidate.scores.scores[c].blend), ZOOM, TEXT);
        }
    }
    return sheet;
}

}  // namespace tessvane::cli
