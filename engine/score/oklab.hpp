// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tessvane {

/// A colour in Björn Ottosson's Oklab space: l is lightness (0 black, 1 white), a and b the
/// green–red and blue–yellow axes. Euclidean distances in it follow perceived differences.
struct Oklab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;

    friend bool operator==(const Oklab&, const Oklab&) = default;
};

/// The Oklab colour of an sRGB colour given by channels in 0..255 (not necessarily whole).
Oklab oklab_from_srgb(double red, double green, double blue);

/// The sRGB channels (0..255, not rounded, not clamped: colours outside sRGB's gamut fall
/// outside) of an Oklab colour; the inverse of oklab_from_srgb.
struct Srgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};
Srgb srgb_from_oklab(const Oklab& color);

/// The squared Euclidean distance between two Oklab colours.
inline double squared_distance(const Oklab& p, const Oklab& q) {
    const double dl = p.l - q.l;
    const double da = p.a - q.a;
    const double db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

}  // namespace tessvane
