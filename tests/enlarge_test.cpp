// SPDX-License-Identifier: GPL-3.0-or-later
// A pattern drawn on one grid and shown on another: the blurred sum is evaluated at the output's
// pixel centres, so the pattern is the same at every output size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "blur.hpp"
#include "enlarge.hpp"
#include "mersenne_twister.hpp"
#include "periodic_blur.hpp"
#include "renderer.hpp"

namespace tessvane {
namespace {

/// `field` with no blur, through the sum of the given tiling, evaluated on an n x n grid.
Field respaced(const Field& field, std::size_t n, Tiling tiling) {
    const std::size_t d = field.size;
    RenderContext context;
    if (tiling == Tiling::seamless) {
        PeriodicBlurredSum sum(context, d);
        sum.add(field.values.data(), periodic_blur_transfer(0.0, d), 1.0);
        return std::move(sum).result(n);
    }
    BlurredSum sum(context, d);
    sum.add(field.values.data(), blur_transfer(0.0, d), 1.0);
    return std::move(sum).result(n);
}

const char* name_of(Tiling tiling) { return tiling == Tiling::seamless ? "seamless" : "bounded"; }

TEST(Enlarge, keeps_the_drawn_values_where_the_pixel_centres_meet) {
    // At three times the size, pixel 3j + 1 has the centre of pixel j: whatever the drawn grid
    // holds (noise, with every frequency up to the highest), the enlarged grid repeats it there.
    for (const Tiling tiling : {Tiling::bounded, Tiling::seamless}) {
        for (const std::size_t d : {std::size_t{8}, std::size_t{9}, std::size_t{16}}) {
            SCOPED_TRACE(std::string(name_of(tiling)) + " d " + std::to_string(d));
            Field drawn(d);
            MersenneTwister noise(7);
            noise.fill_reals(drawn.values);
            const Field enlarged = respaced(drawn, 3 * d, tiling);
            ASSERT_EQ(enlarged.size, 3 * d);
            for (std::size_t r = 0; r < d; ++r) {
                for (std::size_t c = 0; c < d; ++c) {
                    ASSERT_NEAR(enlarged.at(3 * r + 1, 3 * c + 1), drawn.at(r, c), 1e-12)
                        << "at " << r << ", " << c;
                }
            }
        }
    }
}

/// A smooth pattern given as a formula of the position (u, v) in the unit square, whose highest
/// frequency is `top`: half cycles along the square (bounded) or whole cycles (seamless).
double wave(Tiling tiling, double top, double u, double v) {
    const double pi = std::numbers::pi;
    if (tiling == Tiling::seamless) {
        return std::cos(2 * pi * 2 * u + 0.4) * std::sin(2 * pi * 3 * v + 1.1) +
               0.5 * std::cos(2 * pi * top * u + 0.3) + 0.25 * std::sin(2 * pi * v);
    }
    return std::cos(pi * 3 * u) * std::cos(pi * 2 * v) + 0.5 * std::cos(pi * top * v) + 0.25;
}

Field sampled(Tiling tiling, std::size_t size, double top) {
    Field field(size);
    for (std::size_t r = 0; r < size; ++r) {
        for (std::size_t c = 0; c < size; ++c) {
            const double at = static_cast<double>(size);
            field.at(r, c) = wave(tiling, top, (static_cast<double>(c) + 0.5) / at,
                                  (static_cast<double>(r) + 0.5) / at);
        }
    }
    return field;
}

/// The highest frequency both grids hold exactly. A grid of d holds half cycles up to d - 1
/// (bounded), and whole cycles below d / 2 (seamless); a Nyquist term, d / 2 cycles, is known to
/// a grid only up to its phase, so it is used only where it is the smaller grid's, whose samples
/// are all it has to show.
double highest_frequency(Tiling tiling, std::size_t drawn, std::size_t shown) {
    if (tiling == Tiling::bounded) {
        return static_cast<double>(std::min(drawn, shown) - 1);
    }
    return shown < drawn ? static_cast<double>(shown / 2) : static_cast<double>((drawn - 1) / 2);
}

TEST(Enlarge, evaluates_the_same_smooth_pattern_at_any_size_larger_or_smaller) {
    struct Case {
        std::size_t drawn;
        std::size_t shown;
    };
    const std::array cases = {Case{12, 32}, Case{16, 12}, Case{20, 8}, Case{9, 14}};
    for (const Tiling tiling : {Tiling::bounded, Tiling::seamless}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name_of(tiling)) + " " + std::to_string(c.drawn) + " -> " +
                         std::to_string(c.shown));
            const double top = highest_frequency(tiling, c.drawn, c.shown);
            const Field shown = respaced(sampled(tiling, c.drawn, top), c.shown, tiling);
            const Field expected = sampled(tiling, c.shown, top);
            for (std::size_t i = 0; i < expected.values.size(); ++i) {
                ASSERT_NEAR(shown.values[i], expected.values[i], 1e-12) << "pixel " << i;
            }
        }
    }
}

TEST(Enlarge, a_large_image_drawn_at_a_small_size_averages_back_to_the_small_render) {
    struct Case {
        const char* layers;
        const char* scale;
        const char* colours;
        std::vector<double> shares;
        Tiling tiling;
    };
    const std::array cases = {
        Case{"3", "6.0", "4", {}, Tiling::bounded},
        Case{"5", "12.0", "3", {}, Tiling::seamless},
        Case{"2", "4.5", "3", {3.0, 1.0, 1.0}, Tiling::bounded},
    };
    constexpr std::size_t SMALL = 512;
    constexpr std::size_t FACTOR = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layers) + " layers, scale " + c.scale);
        PatternSettings settings;
        settings.template_name = "Woodland";
        settings.seed = "4242";
        settings.layers = c.layers;
        settings.scale = c.scale;
        settings.color_count = c.colours;
        settings.shares = c.shares;
        GeneralGenerator first(1);
        const Rendering small = render(SMALL, read_renderable(settings), first, c.tiling);
        GeneralGenerator second(1);
        const Rendering large = render(SMALL * FACTOR, read_renderable(settings), second, c.tiling, SMALL);
        ASSERT_EQ(large.palette, small.palette);
        std::size_t agreeing = 0;
        for (std::size_t r = 0; r < SMALL; ++r) {
            for (std::size_t c2 = 0; c2 < SMALL; ++c2) {
                std::array<double, 3> sum{};
                for (std::size_t y = 0; y < FACTOR; ++y) {
                    for (std::size_t x = 0; x < FACTOR; ++x) {
                        const Color p = large.image.pixel(r * FACTOR + y, c2 * FACTOR + x);
                        sum[0] += p.red;
                        sum[1] += p.green;
                        sum[2] += p.blue;
                    }
                }
                double best = 1e30;
                Color nearest{};
                for (const Color colour : small.palette) {
                    const double dr = sum[0] / 16 - colour.red;
                    const double dg = sum[1] / 16 - colour.green;
                    const double db = sum[2] / 16 - colour.blue;
                    const double distance = dr * dr + dg * dg + db * db;
                    if (distance < best) {
                        best = distance;
                        nearest = colour;
                    }
                }
                agreeing += nearest == small.image.pixel(r, c2) ? 1 : 0;
            }
        }
        EXPECT_GE(static_cast<double>(agreeing) / (SMALL * SMALL), 0.99);
    }
}

TEST(Enlarge, drawing_at_the_output_size_is_the_render_itself) {
    PatternSettings settings;
    settings.seed = "31";
    GeneralGenerator first(5);
    GeneralGenerator second(5);
    EXPECT_EQ(render(96, read_renderable(settings), first, Tiling::seamless, 96).image.rgb,
              render(96, read_renderable(settings), second, Tiling::seamless).image.rgb);
}

}  // namespace
}  // namespace tessvane
