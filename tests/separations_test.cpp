// SPDX-License-Identifier: GPL-3.0-or-later
// Separations: the plates cover every pixel once, traps grow them by a disk, and the plates'
// files hold what the masks say.
#include "separations.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "general_generator.hpp"
#include "image_file.hpp"
#include "plate_png.hpp"

namespace tessvane {
namespace {

BandedField banded_field(std::size_t size, std::optional<std::int64_t> cells) {
    PatternSettings settings{"Woodland", "4242", "5", "12.0", "0.2", "4", {}, {}, {}, {}, {}};
    settings.cells = cells;
    GeneralGenerator generator(0);
    return render_field(size, settings, generator);
}

TEST(Separations, plates_hold_each_band_alone_and_together_cover_every_pixel_once) {
    for (const auto cells : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{13}}) {
        const std::string label = cells ? "digital" : "smooth";
        const BandedField banded = banded_field(96, cells);
        const BandImage bands = band_image(banded.field, banded.edges);
        const std::vector<SeparationMask> masks = separation_masks(banded);
        ASSERT_EQ(masks.size(), 4U);
        const std::vector<TracedPattern> plates = separation_patterns(banded);
        ASSERT_EQ(plates.size(), 4U);
        std::vector<int> covered(96 * 96, 0);
        for (std::size_t k = 0; k < masks.size(); ++k) {
            EXPECT_FALSE(plates[k].background);
            const std::vector<int> winding = testing::winding_numbers(plates[k].regions.at(0), 96);
            std::size_t differ = 0;
            for (std::size_t p = 0; p < covered.size(); ++p) {
                ASSERT_EQ(masks[k].inked[p], bands.bands[p] == k ? 1 : 0) << label << " " << k;
                covered[p] += winding[p];
                differ += winding[p] != masks[k].inked[p] ? 1 : 0;
            }
            // Digital plates are exact; traced ones follow the iso-lines, a tenth of a pixel off.
            if (cells) {
                EXPECT_EQ(differ, 0U) << label << " plate " << k;
            } else {
                EXPECT_LT(differ, covered.size() / 50) << label << " plate " << k;
            }
        }
        for (std::size_t p = 0; p < covered.size(); ++p) {
            ASSERT_EQ(covered[p], 1) << label << ": pixel " << p << " not on one plate";
        }
    }
}

TEST(Separations, a_trap_grows_each_plate_by_a_disk_of_its_width) {
    const BandedField banded = banded_field(40, std::nullopt);
    const std::vector<SeparationMask> plain = separation_masks(banded);
    for (const double trap : {0.5, 1.0, 2.5, 7.0}) {
        const std::vector<SeparationMask> grown = separation_masks(banded, trap);
        for (std::size_t k = 0; k < plain.size(); ++k) {
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    bool near = false;
                    for (int v = 0; v < 40 && !near; ++v) {
                        for (int u = 0; u < 40 && !near; ++u) {
                            near = plain[k].inked[static_cast<std::size_t>(v * 40 + u)] != 0 &&
                                   (u - x) * (u - x) + (v - y) * (v - y) <= trap * trap;
                        }
                    }
                    ASSERT_EQ(grown[k].inked[static_cast<std::size_t>(y * 40 + x)] != 0, near)
                        << "trap " << trap << " plate " << k << " pixel " << y << ", " << x;
                }
            }
        }
    }
    for (const double trap : {-1.0, std::nan(""), HUGE_VAL}) {
        EXPECT_THROW(separation_masks(banded, trap), std::invalid_argument);
        EXPECT_THROW(separation_patterns(banded, trap), std::invalid_argument);
    }
}

TEST(Separations, a_plate_png_is_one_bit_black_where_inked_at_the_resolution_given) {
    SeparationMask plate{11, std::vector<std::uint8_t>(121, 0)};
    for (std::size_t p = 0; p < plate.inked.size(); p += 3) {
        plate.inked[p] = 1;
    }
    const std::string png = encode_plate_png(plate, 300);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray(png.data(), static_cast<qsizetype>(png.size()))));
    EXPECT_EQ(image.depth(), 1);
    EXPECT_EQ(image.dotsPerMeterX(), dots_per_metre(300));
    ASSERT_EQ(image.width(), 11);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            const QRgb expected = plate.inked[static_cast<std::size_t>(y * 11 + x)] != 0
                                      ? qRgb(0, 0, 0)
                                      : qRgb(255, 255, 255);
            ASSERT_EQ(image.pixel(x, y), expected) << y << ", " << x;
        }
    }
}

}  // namespace
}  // namespace tessvane
