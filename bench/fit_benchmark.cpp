// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting patterns to two made-up terrain photos at two pattern widths with the default budget:
// the time it takes (goal: 20 s on a 2-core machine), and how its best compares, by the worst blend
// over photos and widths, with what a user gets without it: the template's shape settings with
// the photos' colours (seed 0), and the best of a plain search of seeds 0 to 199 at those
// settings. The three blends are the counters "fit", "defaults" and "seeds200".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "terrain_fit.hpp"

namespace {

using tessvane::Color;
using tessvane::PhotoPixels;

constexpr std::size_t WIDTH = 640;
constexpr std::size_t HEIGHT = 427;

/// Uniform reals from a fixed seed, the same on every machine (unlike the standard
/// distributions, whose algorithms the library chooses).
class Draws {
public:
    explicit Draws(std::uint32_t seed) : twister_(seed) {}
    double uniform(double a, double b) {
        return a + (b - a) * static_cast<double>(twister_()) / 4294967296.0;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(uniform(0.0, double(n))); }

private:
    std::mt19937 twister_;
};

Color shaded(Draws& draws, Color base, double spread) {
    const double light = 1.0 + draws.uniform(-spread, spread);
    const auto channel = [&](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(c * light + draws.uniform(-4, 4), 0.0, 255.0));
    };
    return {channel(base.red), channel(base.green), channel(base.blue)};
}

PhotoPixels ground(Color color) {
    PhotoPixels photo{WIDTH, HEIGHT, std::vector<std::uint8_t>(WIDTH * HEIGHT * 3), {}};
    for (std::size_t i = 0; i < WIDTH * HEIGHT; ++i) {
        photo.rgb[3 * i] = color.red;
        photo.rgb[3 * i + 1] = color.green;
        photo.rgb[3 * i + 2] = color.blue;
    }
    return photo;
}

void put(PhotoPixels& photo, double x, double y, Color color) {
    if (x < 0 || y < 0 || x >= double(WIDTH) || y >= double(HEIGHT)) {
        return;
    }
    std::uint8_t* pixel = photo.rgb.data() + (std::size_t(y) * WIDTH + std::size_t(x)) * 3;
    pixel[0] = color.red;
    pixel[1] = color.green;
    pixel[2] = color.blue;
}

/// Leaves of four kinds, rotated ellipses of 5 to 18 pixels, over dark soil.
PhotoPixels forest_floor() {
    PhotoPixels photo = ground({42, 33, 24});
    Draws draws(1031);
    const Color kinds[] = {{107, 74, 43}, {140, 106, 60}, {74, 82, 44}, {58, 44, 30}};
    for (int leaf = 0; leaf < 5200; ++leaf) {
        const double cx = draws.uniform(-20, WIDTH + 20);
        const double cy = draws.uniform(-20, HEIGHT + 20);
        const double a = draws.uniform(5, 18);
        const double b = a * draws.uniform(0.3, 0.55);
        const double angle = draws.uniform(0, M_PI);
        const Color color = shaded(draws, kinds[draws.below(4)], 0.15);
        for (double dy = -a; dy <= a; ++dy) {
            for (double dx = -a; dx <= a; ++dx) {
                const double u = dx * std::cos(angle) + dy * std::sin(angle);
                const double v = -dx * std::sin(angle) + dy * std::cos(angle);
                if (u * u / (a * a) + v * v / (b * b) <= 1.0) {
                    put(photo, cx + dx, cy + dy, color);
                }
            }
        }
    }
    return photo;
}

/// Blades of straw and olive, in tufts leaning with the wind, over ochre ground.
PhotoPixels dry_grass() {
    PhotoPixels photo = ground({138, 118, 80});
    Draws draws(2063);
    const Color kinds[] = {{200, 176, 120}, {156, 136, 88}, {110, 106, 60}, {78, 68, 42}};
    for (int tuft = 0; tuft < 420; ++tuft) {
        const double tx = draws.uniform(-30, WIDTH + 30);
        const double ty = draws.uniform(-30, HEIGHT + 30);
        const double lean = draws.uniform(0.0, 0.7);
        const int blades = 12 + static_cast<int>(draws.below(19));
        for (int blade = 0; blade < blades; ++blade) {
            const Color color = shaded(draws, kinds[draws.below(4)], 0.15);
            const double x0 = tx + draws.uniform(-12, 12);
            const double y0 = ty + draws.uniform(-6, 6);
            const double length = draws.uniform(18, 60);
            const double angle = lean + draws.uniform(-0.4, 0.4);
            for (double t = 0; t <= length; t += 0.5) {
                const double x = x0 + t * std::sin(angle);
                const double y = y0 - t * std::cos(angle);
                put(photo, x, y, color);
                put(photo, x + 1, y, color);
            }
        }
    }
    return photo;
}

struct Baselines {
    double defaults = 0.0;
    double seeds200 = 0.0;
};

Baselines baselines(tessvane::RenderContext& context, const tessvane::TerrainPhotos& photos,
                    const tessvane::FitRequest& request) {
    Baselines found;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const double worst = tessvane::worst_blend(
            photos, tessvane::fit_pattern(context, tessvane::RenderableSettings(
                                                      tessvane::fit_settings(request, 6.0, seed))))
                                 .worst;
        if (seed == 0) {
            found.defaults = worst;
        }
        found.seeds200 = std::max(found.seeds200, worst);
    }
    return found;
}

void BM_FitTwoPhotosTwoWidths(benchmark::State& state) {
    const std::vector<PhotoPixels> pixels = {forest_floor(), dry_grass()};
    const std::vector<double> widths = {0.15, 0.3};
    const tessvane::TerrainPhotos photos(pixels, widths);
    tessvane::FitRequest request;
    request.colors = tessvane::terrain_colors(photos, tessvane::terrain_color_count(photos));
    tessvane::RenderContext context;
    double best = 0.0;
    for (auto _ : state) {
        best = tessvane::fit_terrain(context, photos, request).front().scores.worst;
    }
    const Baselines plain = baselines(context, photos, request);
    state.counters["fit"] = best;
    state.counters["defaults"] = plain.defaults;
    state.counters["seeds200"] = plain.seeds200;
    state.counters["colours"] = static_cast<double>(request.colors.colors.size());
}
BENCHMARK(BM_FitTwoPhotosTwoWidths)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
