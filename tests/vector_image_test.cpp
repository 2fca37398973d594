// SPDX-License-Identifier: GPL-3.0-or-later
// SVG and PDF files of a traced pattern, made into rasters by independent renderers (rsvg-convert,
// and poppler's pdftoppm and pdftocairo): they show the PNG's colours, cover every pixel, tile
// without a seam, and carry the settings that made them.
#include "vector_image.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "field.hpp"
#include "file_error.hpp"
#include "fixtures.hpp"
#include "general_generator.hpp"
#include "image_file.hpp"
#include "outlines.hpp"
#include "palette.hpp"
#include "preset_text.hpp"
#include "renderer.hpp"
#include "settings_file.hpp"
#include "version.hpp"

namespace tessvane {
namespace {

using testing::TemporaryFolder;

// Renders a pattern once, then compares its painted pixels with what other programs make of the
// SVG or PDF written from its outlines. make produces both forms, testing::rasterised turns the
// written file back into pixels, and compare counts how well the two agree. Further tests follow
// the settings and the physical size through the files, hold a PDF page's width against exact
// arithmetic, and check which errors come back for output that cannot be written and input that
// cannot be read.
constexpr std::size_t SIZE = 256;

// Two forms of one render, of the same size. `png` is the painted image in memory and serves as
// the reference; only `traced` is written to files here.
struct Made {
    Image png;
    TracedPattern traced;
};

/// The PNG's pixels and the traced pattern of the same render: field, colours and band edges.
Made make(const PatternSettings& settings, Tiling tiling, std::size_t size = SIZE) {
    GeneralGenerator generator(0);
    const BandedField banded = render_field(size, read_renderable(settings), generator, tiling);
    // Painting and tracing take the same field, edges and palette, so a difference found later
    // comes from tracing, writing or rasterising, not from a second render.
    return {paint_bands(banded.field, banded.edges, banded.palette),
            trace_pattern(banded.field, banded.edges, banded.palette, tiling)};
}

PatternSettings pattern(const char* template_name, const char* seed, const char* layers,
                        const char* scale, const char* colours) {
    PatternSettings settings;
    settings.template_name = template_name;
    settings.seed = seed;
    settings.layers = layers;
    settings.scale = scale;
    settings.color_count = colours;
    return settings;
}

struct Comparison {
    /// Pixels whose nearest palette colour is the PNG's.
    std::size_t matching = 0;
    /// Pixels in a palette colour (each channel within 2), but not the PNG's: not an
    /// anti-aliased edge, but a region in the wrong place.
    std::size_t solid_but_wrong = 0;
    // Pixels with full alpha. A gap between neighbouring regions would leave some partly
    // transparent, even where their colour still looks right.
    std::size_t opaque = 0;
};

// Reads `raster` at each pixel position of `png`, so the raster must be at least that large;
// callers assert its size first. The counts are taken independently of each other: a blended edge
// pixel can be matching without being solid.
Comparison compare(const QImage& raster, const Image& png, const Palette& palette) {
    Comparison result;
    for (std::size_t r = 0; r < png.size; ++r) {
        for (std::size_t c = 0; c < png.size; ++c) {
            // QImage takes x before y, so the column comes first, while Image::pixel takes the row
            // first.
            const QRgb pixel = raster.pixel(static_cast<int>(c), static_cast<int>(r));
            const Color nearest = testing::nearest_color(palette, pixel);
            // A pixel at 91, 90, 90 is solid for the colour 90, 90, 90. One at 55, 55, 55, halfway
            // between 20 and 90, is not: it is an edge blend and cannot count as a misplaced
            // region.
            const bool solid = std::abs(qRed(pixel) - nearest.red) <= 2 &&
                               std::abs(qGreen(pixel) - nearest.green) <= 2 &&
                               std::abs(qBlue(pixel) - nearest.blue) <= 2;
            result.matching += nearest == png.pixel(r, c);
            result.solid_but_wrong += solid && !(nearest == png.pixel(r, c));
            result.opaque += qAlpha(pixel) == 255;
        }
    }
    return result;
}

// Twelve against three for the scale, with more layers and colours, makes this the harder pattern
// of the two to trace.
PatternSettings fine() { return pattern("Woodland", "4242", "5", "12", "4"); }
PatternSettings coarse() { return pattern("Desert", "12", "3", "3", "3"); }
/// Own colours and unequal shares, which move the band edges to the field's quantiles. The
/// colours are a ramp, so that an edge's blend of neighbouring bands is nearest to one of them.
PatternSettings own_colours_and_shares() {
    PatternSettings settings = fine();
    // One colour and one share for each of the four colours that fine() asks for, so the lists
    // have to change together with its colour count.
    settings.colors = {{20, 20, 20}, {90, 90, 90}, {160, 160, 160}, {230, 230, 230}};
    settings.shares = {1.0, 2.0, 1.0, 1.5};
    return settings;
}

TEST(VectorImage, rasterised_shows_the_png_colours_and_covers_every_pixel) {
    struct Case {
        const char* name;
        PatternSettings settings;
        Tiling tiling;
        const char* file;
        testing::Rasteriser rasteriser;
    };
    // The file name alone tells write_vector_image which format to write, and "art.PDF" checks
    // that capitals in the extension do not matter. PDF goes through two renderers, so that a
    // result does not hang on the habits of one.
    const Case cases[] = {
        {"fine svg", fine(), Tiling::bounded, "art.svg", testing::Rasteriser::rsvg},
        {"coarse svg", coarse(), Tiling::bounded, "art.svg", testing::Rasteriser::rsvg},
        {"fine seamless svg", fine(), Tiling::seamless, "art.svg", testing::Rasteriser::rsvg},
        {"fine pdf", fine(), Tiling::bounded, "art.pdf", testing::Rasteriser::pdftocairo},
        {"fine pdf, pdftoppm", fine(), Tiling::bounded, "art.pdf", testing::Rasteriser::pdftoppm},
        {"coarse pdf", coarse(), Tiling::bounded, "art.PDF", testing::Rasteriser::pdftoppm},
        {"own colours and shares, svg", own_colours_and_shares(), Tiling::bounded, "art.svg",
         testing::Rasteriser::rsvg},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no file of an earlier case can be read by mistake.
        const TemporaryFolder folder;
        const Made made = make(c.settings, c.tiling);
        write_vector_image(folder / c.file, made.traced);
        const QImage raster = testing::rasterised(folder / c.file, SIZE, c.rasteriser);
        // An assertion, not an expectation: compare would otherwise read outside a raster that is
        // missing or too small.
        ASSERT_EQ(raster.width(), static_cast<int>(SIZE)) << c.name;
        ASSERT_EQ(raster.height(), static_cast<int>(SIZE)) << c.name;
        const Comparison seen = compare(raster, made.png, made.traced.palette);
        // Of 65536 pixels at least 64880 must match, which leaves room for blended edges. Solid
        // pixels in the wrong colour have no such excuse, and the next line allows only 65536 /
        // 10000 = 6 of them.
        EXPECT_GE(seen.matching, SIZE * SIZE * 99 / 100) << c.name;
        EXPECT_LE(seen.solid_but_wrong, SIZE * SIZE / 10000) << c.name;
        EXPECT_EQ(seen.opaque, SIZE * SIZE) << c.name;
    }
}

TEST(VectorImage, seamless_svg_tiled_two_by_two_shows_no_seam) {
    const TemporaryFolder folder;
    const Made made = make(pattern("Ocean", "731", "3", "6", "3"), Tiling::seamless);
    write_vector_image(folder / "tile.svg", made.traced);
    const QImage tile = testing::rasterised(folder / "tile.svg", SIZE, testing::Rasteriser::rsvg);
    ASSERT_EQ(tile.width(), static_cast<int>(SIZE));
    // Across a seam of the tiled raster, the tile's last column (row) meets its first. The PNG
    // tiles without a seam, so the raster does when those columns and rows show the PNG's colours
    // as faithfully as the whole tile does (99 %).
    std::size_t mismatched = 0;
    for (std::size_t i = 0; i < SIZE; ++i) {
        for (const std::size_t j : {SIZE - 1, std::size_t{0}}) {
            // The same pair of indices is read as row and column and then the other way round,
            // which covers the first and last rows and columns in one loop.
            for (const auto& [r, c] : {std::pair{i, j}, std::pair{j, i}}) {
                const QRgb pixel = tile.pixel(static_cast<int>(c), static_cast<int>(r));
                mismatched +=
                    !(testing::nearest_color(made.traced.palette, pixel) == made.png.pixel(r, c));
            }
        }
    }
    // The loop makes 4 * 256 = 1024 reads, with each corner read twice, and 1 % of that rounds
    // down to 10. Mismatches gathered along the border would hardly show in the count over the
    // whole tile below, so they get a limit of their own.
    EXPECT_LE(mismatched, 4 * SIZE / 100);
    const Comparison seen = compare(tile, made.png, made.traced.palette);
    EXPECT_GE(seen.matching, SIZE * SIZE * 99 / 100);
}

TEST(VectorImage, carries_its_settings_and_size) {
    const TemporaryFolder folder;
    const SettingValues values = read_settings(fine());
    const Made made = make(fine(), Tiling::bounded, 64);
    const std::string preset = preset_text(values);

    // Without a resolution the SVG gives its size in plain pixels, as the check on the width
    // attribute expects. With one, it gives millimetres.
    write_vector_image(folder / "art.svg", made.traced, {preset, std::nullopt});
    const PatternSettings loaded = load_settings_file(folder / "art.svg").settings;
    // Both sides are compared as preset text made from settings that were read, so only the values
    // count and not how they were spelled.
    EXPECT_EQ(preset_text(read_settings(loaded)), preset);
    const std::string svg = testing::read_file(folder / "art.svg");
    EXPECT_NE(svg.find("width=\"64\" height=\"64\" viewBox=\"0 0 64 64\""), std::string::npos);
    // 64 pixels at 300 dpi are 5.41866... mm.
    EXPECT_NE(svg_document(made.traced, {std::nullopt, 300}).find("width=\"5.4187mm\""),
              std::string::npos);

    write_vector_image(folder / "art.pdf", made.traced, {preset, 96});
    const std::string info_file = (folder / "info.txt").string();
    const std::string pdf = (folder / "art.pdf").string();
    // The first call writes the document's properties and the second appends its metadata to the
    // same file. Joined by &&, the command returns 0 only if both succeed. The single quotes keep
    // a path with spaces in one piece. pdfinfo has to be installed.
    ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info_file + "' && pdfinfo -meta '" + pdf +
                           "' >> '" + info_file + "'")
                              .c_str()),
              0);
    const std::string info = testing::read_file(info_file);
    EXPECT_NE(info.find("Creator:         Tessvane " + std::string(VERSION)), std::string::npos)
        << info;
    // 64 pixels at 96 dpi are 48 points.
    EXPECT_NE(info.find("Page size:       48 x 48 pts"), std::string::npos) << info;
    // The preset is stored as text inside XML, so its quotes appear as entities while its line
    // breaks and indentation stay.
    EXPECT_NE(info.find("&quot;seed&quot;: 4242,\n    &quot;layers&quot;: 5,"), std::string::npos)
        << info;
}

/// `numerator` / `denominator` as a decimal, or nothing when it has more than 12 decimals.
std::optional<std::string> exact_decimal(std::uint64_t numerator, std::uint64_t denominator) {
    // Long division in whole numbers, free of rounding. For 97 pixels at 300 dpi, 6984 / 300 gives
    // 23 with 84 left; 840 / 300 gives 2 with 240 left; 2400 / 300 gives 8 with nothing left, so
    // the text is "23.28". The denominator must not be zero.
    std::string text = std::to_string(numerator / denominator);
    std::uint64_t rest = numerator % denominator;
    // A whole result gets no decimal point, so 64 pixels at 96 dpi give "48".
    if (rest != 0) {
        text += '.';
    }
    for (int place = 0; rest != 0 && place < 12; ++place) {
        rest *= 10;
        text += static_cast<char>('0' + rest / denominator);
        rest %= denominator;
    }
    return rest == 0 ? std::optional(text) : std::nullopt;
}

TEST(VectorImage, a_pdf_page_is_the_image_at_its_resolution_exactly) {
    const TemporaryFolder folder;
    const struct {
        std::size_t size;
        int dots_per_inch;
    } cases[] = {{97, 300}, {2048, 300}, {64, 96}, {1001, 600}, {300, 1200}, {100, 7}, {333, 72}};
    // Of these cases only 100 pixels at 7 dpi, 7200 / 7 points, has no finite decimal and takes
    // the second branch below. The others end after at most two decimals.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " pixels at " + std::to_string(c.dots_per_inch));
        const double half = static_cast<double>(c.size) / 2.0;
        // Built by hand with two colours and one square outline, because only the page size
        // matters here and no render is needed.
        const TracedPattern square{c.size,
                                   {{40, 60, 30}, {200, 190, 150}},
                                   {{{{0, 0}, {half, 0}, {half, half}, {0, half}}}}};
        // The folder outlives the loop, so each case writes over the page of the one before.
        const std::filesystem::path path = folder / "page.pdf";
        write_vector_image(path, square, {std::nullopt, c.dots_per_inch});
        const std::string pdf = testing::read_file(path);
        const std::string box = "/MediaBox [0 0 ";
        const auto at = pdf.find(box);
        ASSERT_NE(at, std::string::npos);
        // The text from the end of the marker to the next space: "/MediaBox [0 0 23.28 23.28]"
        // gives "23.28". The position is asserted above, since npos would make this read from a
        // meaningless place.
        const std::string width = pdf.substr(at + box.size(), pdf.find(' ', at + box.size()) -
                                                                  at - box.size());
        // A point is 1/72 inch, so the width in points is 72 * size / dpi.
        const std::optional<std::string> exact = exact_decimal(72 * c.size, c.dots_per_inch);
        if (exact) {
            // Compared as text, so a trailing zero or a rounding error in the last digit fails.
            EXPECT_EQ(width, *exact);
        } else {
            // As near as a double comes, written without an exponent.
            EXPECT_EQ(width.find_first_not_of("0123456789."), std::string::npos) << width;
            // The text must read back to the very same double, so it needs enough digits to
            // identify it.
            EXPECT_EQ(std::stod(width), static_cast<double>(c.size) * 72.0 / c.dots_per_inch);
        }
        // The second number must repeat the first, as the image is square.
        EXPECT_NE(pdf.find(box + width + " " + width + "]"), std::string::npos);
        // Rendered at its resolution, the page has the image's pixels.
        const std::filesystem::path raster = folder / "page";
        ASSERT_EQ(std::system(("pdftoppm -png -singlefile -r " + std::to_string(c.dots_per_inch) +
                               " '" + path.string() + "' '" + raster.string() + "'")
                                  .c_str()),
                  0);
        // With -singlefile, pdftoppm adds only ".png" to the name it is given and no page number.
        const QImage rendered(QString::fromStdString(raster.string() + ".png"));
        EXPECT_EQ(rendered.width(), static_cast<int>(c.size));
        EXPECT_EQ(rendered.height(), static_cast<int>(c.size));
    }
}

TEST(VectorImage, refuses_what_it_cannot_write_or_read) {
    const TemporaryFolder folder;
    const Made made = make(coarse(), Tiling::bounded, 16);
    EXPECT_THROW(write_vector_image(folder / "art.eps", made.traced), ImageFormatError);
    EXPECT_THROW(svg_document(made.traced, {std::nullopt, 0}), std::invalid_argument);
    // The refusal must come before the file is created, so no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "art.eps"));

    struct Case {
        const char* content;
        const char* message;
        bool preset_error;
    };
    const Case cases[] = {
        {"<svg xmlns='http://www.w3.org/2000/svg'><rect/></svg>", "carries no Tessvane settings",
         true},
        {"<svg><metadata><preset>{}</preset></metadata></svg>", "carries no Tessvane settings",
         true},
        {"\n<svg><metadata>", "not well-formed XML at line 2", false},
        {"<svg xmlns:t='https://tessvane.github.io/xmlns/preset'><metadata><t:preset>{\"seed\": "
         "1}</t:preset></metadata></svg>",
         "template", true},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = folder / "in.svg";
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(c.content, file);
            // Closed before loading, since the text may sit in the stream's buffer until then.
            std::fclose(file);
        }
        try {
            load_settings_file(path);
            ADD_FAILURE() << c.content;
        } catch (const PresetError& error) {
            // The handler that runs shows the type of the error, and the flag says which type was
            // due. The message is only searched for a part, so the rest of its wording is free to
            // change.
            EXPECT_TRUE(c.preset_error) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        } catch (const FileError& error) {
            EXPECT_FALSE(c.preset_error) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace tessvane
