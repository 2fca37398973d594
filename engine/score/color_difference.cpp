// SPDX-License-Identifier: GPL-3.0-or-later
#include "color_difference.hpp"

#include <cmath>
#include <numbers>

namespace tessvane {

namespace {

// Converts sRGB colours to L*a*b*, measures how different two of them look, and lists the pairs of
// a palette that are too close to tell apart. A colour passes from linear light through XYZ to Lab
// in lab_from_srgb, and delta_e_2000 compares two such results without keeping any state.
// indistinguishable_pairs converts its colours first and then compares them pair by pair, so its
// cost grows with the square of the palette's size. Hues are held in degrees and become radians
// only inside a sine or cosine.
double linear_channel(std::uint8_t channel) {
    const double c = channel / 255.0;
    // Channel 10 is 0.0392 and takes the straight piece, giving about 0.00304; channel 11 is
    // 0.0431 and takes the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

/// The L*a*b* companding: a cube root, and a straight line near black where the root is steep.
double lab_f(double t) {
    constexpr double DELTA = 6.0 / 29.0;
    // Both pieces give 6/29 at t = DELTA³, so there is no jump there. At t = 0 the line gives
    // 4/29, which makes L of black 116 · 4/29 - 16 = 0.
    return t > DELTA * DELTA * DELTA ? std::cbrt(t) : t / (3.0 * DELTA * DELTA) + 4.0 / 29.0;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

Lab lab_from_srgb(Color color) {
    const double r = linear_channel(color.red);
    const double g = linear_channel(color.green);
    const double b = linear_channel(color.blue);
    // sRGB's primaries to XYZ; the white is their sum, so that sRGB white is L 100, a 0, b 0.
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    constexpr double WHITE_X = 0.4124564 + 0.3575761 + 0.1804375;
    constexpr double WHITE_Z = 0.0193339 + 0.1191920 + 0.9503041;
    const double fx = lab_f(x / WHITE_X);
    // Y needs no division, as its three coefficients already add up to 1 within rounding.
    const double fy = lab_f(y);
    const double fz = lab_f(z / WHITE_Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double delta_e_2000(const Lab& first, const Lab& second) {
    const double pow25_7 = 6103515625.0;  // 25^7
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    const double c_mean = (c1 + c2) / 2.0;
    const double c_mean7 = std::pow(c_mean, 7.0);
    // g falls from 0.5 for neutral colours towards 0 for vivid ones; at a mean chroma of 25 it is
    // about 0.146. Both colours must use the same g, or equal a values would drift apart.
    const double g = 0.5 * (1.0 - std::sqrt(c_mean7 / (c_mean7 + pow25_7)));
    const double a1 = (1.0 + g) * first.a;
    const double a2 = (1.0 + g) * second.a;
    const double c1p = std::hypot(a1, first.b);
    const double c2p = std::hypot(a2, second.b);
    // A neutral colour has no hue; its angle is taken as 0.
    const auto hue = [](double a, double b) {
        if (a == 0.0 && b == 0.0) {
            return 0.0;
        }
        const double h = degrees(std::atan2(b, a));
        // The wrapping and averaging below count on hues from 0 to 360, so atan2's -90 becomes
        // 270.
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hue(a1, first.b);
    const double h2 = hue(a2, second.b);

    const double dl = second.l - first.l;
    const double dc = c2p - c1p;
    double dh = 0.0;
    if (c1p * c2p != 0.0) {
        // From hue 350 to hue 10 the plain difference is -340, which wraps to 20.
        dh = h2 - h1;
        if (dh > 180.0) {
            dh -= 360.0;
        } else if (dh < -180.0) {
            dh += 360.0;
        }
    }
    const double dh_big = 2.0 * std::sqrt(c1p * c2p) * std::sin(radians(dh / 2.0));

    const double l_mean = (first.l + second.l) / 2.0;
    const double cp_mean = (c1p + c2p) / 2.0;
    // With a neutral colour one hue is 0, so the plain sum is the other colour's hue and must not
    // be halved.
    double h_mean = h1 + h2;
    if (c1p * c2p != 0.0) {
        // The mean of two angles goes the short way round the circle.
        if (std::abs(h1 - h2) <= 180.0) {
            h_mean /= 2.0;
        } else if (h1 + h2 < 360.0) {
            // Hues 350 and 4 add up to 354 and average to 357; 350 and 20 add up to 370 and
            // average to 5 in the branch below.
            h_mean = (h1 + h2 + 360.0) / 2.0;
        } else {
            h_mean = (h1 + h2 - 360.0) / 2.0;
        }
    }
    const double t = 1.0 - 0.17 * std::cos(radians(h_mean - 30.0)) +
                     0.24 * std::cos(radians(2.0 * h_mean)) +
                     0.32 * std::cos(radians(3.0 * h_mean + 6.0)) -
                     0.20 * std::cos(radians(4.0 * h_mean - 63.0));
    const double d_theta = 30.0 * std::exp(-std::pow((h_mean - 275.0) / 25.0, 2.0));
    const double cp_mean7 = std::pow(cp_mean, 7.0);
    const double rc = 2.0 * std::sqrt(cp_mean7 / (cp_mean7 + pow25_7));
    const double l50 = (l_mean - 50.0) * (l_mean - 50.0);
    // The divisor is 1 at a mean L of 50 and grows to about 1.75 at 0 or 100, so a lightness step
    // counts for less near black and white.
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * cp_mean;
    const double sh = 1.0 + 0.015 * cp_mean * t;
    const double rt = -std::sin(radians(2.0 * d_theta)) * rc;
    const double tl = dl / sl;
    const double tc = dc / sc;
    const double th = dh_big / sh;
    // The last term can be negative, but rt stays within ±1.74 and tc² + th² is at least
    // 2·|tc·th|, so the root's argument does not fall below 0.
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

std::vector<std::pair<std::size_t, std::size_t>> indistinguishable_pairs(
    std::span<const Color> colors, double threshold) {
    std::vector<Lab> labs;
    labs.reserve(colors.size());
    for (const Color color : colors) {
        labs.push_back(lab_from_srgb(color));
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < labs.size(); ++i) {
        for (std::size_t j = i + 1; j < labs.size(); ++j) {
            // The comparison is strict: a threshold of 0 reports nothing, not even duplicates.
            if (delta_e_2000(labs[i], labs[j]) < threshold) {
                pairs.emplace_back(i, j);
            }
        }
    }
    return pairs;
}

}  // namespace tessvane
