// SPDX-License-Identifier: GPL-3.0-or-later
#include "oklab.hpp"

#include <cmath>

namespace tessvane {

namespace {

// Expects a channel on the 0..255 scale and returns linear light where 255 becomes 1. Dark values,
// up to about 10.3 of 255, take the straight segment.
double linear_from_srgb(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Negative input, which out-of-gamut colours produce, takes the straight branch, so std::pow never
// sees a negative base and the sign survives. Nothing is clamped.
double srgb_from_linear(double c) {
    const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return 255.0 * v;
}

}  // namespace

Srgb srgb_from_oklab(const Oklab& color) {
    const double l = color.l + 0.3963377774 * color.a + 0.2158037573 * color.b;
    const double m = color.l - 0.1055613458 * color.a - 0.0638541728 * color.b;
    const double s = color.l - 0.0894841775 * color.a - 1.2914855480 * color.b;
    // Cubing undoes the cube roots of oklab_from_srgb and keeps the sign of negative values.
    const double l3 = l * l * l;
    const double m3 = m * m * m;
    const double s3 = s * s * s;
    return {srgb_from_linear(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3),
            srgb_from_linear(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3),
            srgb_from_linear(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3)};
}

Oklab oklab_from_srgb(double red, double green, double blue) {
    const double r = linear_from_srgb(red);
    const double g = linear_from_srgb(green);
    const double b = linear_from_srgb(blue);
    // The weights of each row add up to 1, so a grey with r = g = b gives l = m = s, and a and b
    // come out at about 0.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

}  // namespace tessvane
