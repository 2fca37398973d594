// SPDX-License-Identifier: GPL-3.0-or-later
#include "score_advice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "oklab.hpp"
#include "photo_colors.hpp"

namespace tessvane {

namespace {

/// Renders tried at most in search of the region scale that fixes the grain.
constexpr int GRAIN_ATTEMPTS = 6;

// Rounds to the given decimals; text longer than 63 characters would be cut by snprintf, which
// still ends it with a null.
std::string fixed(double value, int decimals) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

// Takes a fraction, not a percentage: 0.256 becomes "26 %".
std::string percent(double share) { return fixed(100.0 * share, 0) + " %"; }

// Rounds before clamping, so the narrowing to a byte cannot wrap: 255.4 gives 255 and -3.0 gives
// 0.
Color rounded(const std::array<double, 3>& rgb) {
    const auto channel = [](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return {channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
}

/// The grain ratio of a pattern over the photos and widths.
double grain_ratio_of(const Image& pattern, std::span<const ScoringPhoto> photos) {
    // Averages the ratios in log2, which makes the result a geometric mean: 2 and 1/2 cancel to 1,
    // where a plain mean would give 1.25. Needs at least one photo, which score_advice checks
    // before any advice is sought.
    double sum = 0.0;
    for (const ScoringPhoto& photo : photos) {
        sum += std::log2(photo.pattern_length(pattern) / photo.correlation_length());
    }
    return std::exp2(sum / static_cast<double>(photos.size()));
}

// Searches for a better scale by rendering trial patterns and measuring their grain, a secant-like
// search in logarithms. Gives nothing when the settings have cells, when the grain is already
// within tolerance on either side of 1, or when the search does not come close enough.
std::optional<std::string> grain_advice(const ScoredSettings& scored,
                                        const PatternRenderer& render) {
    const double ratio = mean_grain_ratio(scored.scores);
    if (scored.values.cells || (ratio <= GRAIN_TOLERANCE && ratio >= 1.0 / GRAIN_TOLERANCE)) {
        return std::nullopt;
    }
    // The grain follows the region scale about inversely (the blur widths are size / scale);
    // the exponent is measured from each render and the next scale taken from it.
    double exponent = 1.0;
    // scale and scale_ratio describe the last scale tried and steer the next step; best_scale and
    // best_ratio keep the best result so far, since a later step can overshoot.
    double scale = scored.values.scale;
    double scale_ratio = ratio;
    double best_scale = scale;
    double best_ratio = ratio;
    SettingValues trial = scored.values;
    for (int attempt = 0; attempt < GRAIN_ATTEMPTS; ++attempt) {
        // If ratio ~ scale^-exponent, this is the scale at which the ratio reaches 1. At scale 6
        // with ratio 1.5 and exponent 1 it gives 9; a ratio below 1 lowers the scale instead.
        const double next = scale * std::pow(scale_ratio, 1.0 / exponent);
        trial.scale = std::round(next * 10.0) / 10.0;
        // The negated comparison also stops on NaN. An unchanged scale would repeat the same
        // render and make the logarithm of the scale quotient below 0, a division by zero.
        if (!(trial.scale > 0.0) || trial.scale == scale) {
            break;
        }
        const double reached = grain_ratio_of(render(trial), scored.photos);
        // Distance from 1 is compared in logarithms, so 2 times too coarse and 2 times too fine
        // count as equally far off.
        if (std::abs(std::log(reached)) < std::abs(std::log(best_ratio))) {
            best_scale = trial.scale;
            best_ratio = reached;
        }
        if (reached <= GRAIN_TOLERANCE && reached >= 1.0 / GRAIN_TOLERANCE) {
            break;
        }
        // The slope between the last two scales. Going from 6 to 9 while the ratio falls from 1.5
        // to 1.2 gives ln 1.25 / ln 1.5, about 0.55, so the next step is larger than an exponent
        // of 1 would make it.
        const double measured = std::log(scale_ratio / reached) / std::log(trial.scale / scale);
        // A slope outside this range, including a zero or negative one when the grain did not
        // respond as expected, would throw the next scale far off or the wrong way; the former
        // exponent stays in use. NaN fails the test too.
        if (measured > 0.2 && measured < 5.0) {
            exponent = measured;
        }
        scale = trial.scale;
        scale_ratio = reached;
    }
    // For a starting ratio of 4, a best ratio of up to 2 passes the test below. When no trial
    // improved on the start, best_ratio still equals ratio and the advice is dropped, so an
    // unchanged scale is not proposed.
    const bool within = best_ratio <= GRAIN_TOLERANCE && best_ratio >= 1.0 / GRAIN_TOLERANCE;
    // Short of the tolerance, a scale that takes at least half the way (in doublings) is still
    // worth taking, said as the closest found.
    if (!within && std::abs(std::log(best_ratio)) > 0.5 * std::abs(std::log(ratio))) {
        return std::nullopt;
    }
    std::string text = "Grain: " + grain_words(ratio) + ": Region Scale " +
                       fixed(scored.values.scale, 1) + " \u2192 " + fixed(best_scale, 1) +
                       " (a higher Region Scale draws finer shapes) brings it to " +
                       fixed(best_ratio, 2) + "\u00d7" + (within ? "" : ", the closest found");
    if (best_scale < 3.0 || best_scale > 12.0) {
        text += "; beyond the slider's 3 to 12, set it with --scale or in a preset";
    }
    return text + ".";
}

/// The band (1-based) painted with `color`, or 0.
std::size_t band_of(const Palette& palette, Color color) {
    // When several bands share a colour, the first of them is found. The result is 1-based so that
    // 0 can mean absent; callers subtract 1 before indexing.
    const auto at = std::find(palette.begin(), palette.end(), color);
    return at == palette.end() ? 0 : static_cast<std::size_t>(at - palette.begin()) + 1;
}

std::string band_name(const Palette& palette, Color color) {
    const std::size_t band = band_of(palette, color);
    return (band > 0 ? "band " + std::to_string(band) + " " : std::string("the colour ")) + "(" +
           hex_color(color) + ")";
}

// Scores a changed set of colours against the photo on the same times-100 scale as `current` in
// color_advice, so the two can be compared directly. The weights may be pixel counts or millionths
// of a share; color_advice passes both.
double distance_with(const ScoringPhoto& photo,
                     const std::vector<std::pair<Color, std::uint64_t>>& colors) {
    std::vector<WeightedColor> weighted;
    for (const auto& [color, weight] : colors) {
        weighted.push_back({oklab_from_srgb(color.red, color.green, color.blue), weight});
    }
    return 100.0 * earth_movers_distance(photo.histogram(), weighted);
}

// Works on the photo with the highest colour distance. It first tries replacing the band colour
// that lies farthest from the photo colours sent to it, then tries shifting the shares. Either
// proposal is returned only if a recomputed distance is lower than the current one, so at most one
// piece of colour advice comes out.
std::optional<std::string> color_advice(const ScoredSettings& scored) {
    std::size_t worst = 0;
    for (std::size_t i = 0; i < scored.scores.size(); ++i) {
        if (scored.scores[i].color > scored.scores[worst].color) {
            worst = i;
        }
    }
    const ScoringPhoto& photo = scored.photos[worst];
    // counts, colors, mass, moved, source and the share vectors further down all use this same
    // index, which is also what flow.to refers to. It is not the band number; band_of translates
    // it.
    const std::vector<std::pair<Color, std::uint64_t>> counts = color_counts(scored.pattern);
    std::vector<WeightedColor> colors;
    std::uint64_t total = 0;
    for (const auto& [color, count] : counts) {
        colors.push_back({oklab_from_srgb(color.red, color.green, color.blue), count});
        total += count;
    }
    const double current = 100.0 * earth_movers_distance(photo.histogram(), colors);
    const TransportPlan plan = transport_plan(photo.histogram(), colors);
    // Read in step with histogram(): entry flow.from of both belongs to the same cell.
    const std::vector<std::array<double, 3>>& cell_rgb = photo.photo().histogram_rgb();
    // Each band colour's arriving mass, its mean distance travelled and where it comes from.
    std::vector<double> mass(colors.size(), 0.0);
    std::vector<double> moved(colors.size(), 0.0);
    std::vector<std::array<double, 3>> source(colors.size(), std::array<double, 3>{});
    for (const Flow& flow : plan.flows) {
        mass[flow.to] += flow.share;
        // Weighted by the flow's share, so dividing by mass later gives a mean: 0.25 of mass with
        // a moved sum of 5 means an average distance of 20.
        moved[flow.to] += flow.share * 100.0 *
                          std::sqrt(squared_distance(photo.histogram()[flow.from].color,
                                                     colors[flow.to].color));
        for (std::size_t c = 0; c < 3; ++c) {
            source[flow.to][c] += flow.share * cell_rgb[flow.from][c];
        }
    }
    std::size_t farthest = 0;
    for (std::size_t j = 0; j < colors.size(); ++j) {
        // The tiny floor keeps the division defined while farthest still points at a colour that
        // received no mass; its mean then counts as 0.
        if (mass[j] > 0.0 && moved[j] / mass[j] > moved[farthest] / std::max(mass[farthest], 1e-300)) {
            farthest = j;
        }
    }
    if (mass[farthest] > 0.0 && moved[farthest] / mass[farthest] > UNMATCHED_COLOR) {
        std::array<double, 3> mean{};
        for (std::size_t c = 0; c < 3; ++c) {
            // The mean RGB of the photo cells that flow into this colour, weighted by how much
            // each sends; it becomes the proposed replacement.
            mean[c] = source[farthest][c] / mass[farthest];
        }
        const Color instead = rounded(mean);
        std::vector<std::pair<Color, std::uint64_t>> changed = counts;
        changed[farthest].first = instead;
        const double after = distance_with(photo, changed);
        // A mean colour can fit worse than expected, so the proposal must prove itself; otherwise
        // control falls through to the advice on shares.
        if (after < current) {
            return "Colour: " + band_name(scored.palette, counts[farthest].first) +
                   " has no match in the photo (its colour moves " +
                   fixed(moved[farthest] / mass[farthest], 1) + " on average); " +
                   hex_color(instead) + " in its place brings colour from " + fixed(current, 2) +
                   " to " + fixed(after, 2) + ".";
        }
    }
    // The share of the photo's colours nearest each band colour.
    std::vector<double> nearest_share(colors.size(), 0.0);
    std::uint64_t photo_total = 0;
    for (const WeightedColor& cell : photo.histogram()) {
        photo_total += cell.weight;
    }
    for (const WeightedColor& cell : photo.histogram()) {
        std::size_t nearest = 0;
        for (std::size_t j = 1; j < colors.size(); ++j) {
            if (squared_distance(cell.color, colors[j].color) <
                squared_distance(cell.color, colors[nearest].color)) {
                nearest = j;
            }
        }
        nearest_share[nearest] +=
            static_cast<double>(cell.weight) / static_cast<double>(photo_total);
    }
    std::size_t most_off = 0;
    const auto share = [&](std::size_t j) {
        return static_cast<double>(counts[j].second) / static_cast<double>(total);
    };
    for (std::size_t j = 0; j < colors.size(); ++j) {
        if (std::abs(share(j) - nearest_share[j]) >
            std::abs(share(most_off) - nearest_share[most_off])) {
            most_off = j;
        }
    }
    // A single colour covers everything, so there is no share to shift, and the rest divided by
    // below would be 0.
    if (colors.size() < 2) {
        return std::nullopt;
    }
    // Every band keeps some share: a share must be above 0, and a band with none is a colour
    // better left out, which is the colour advice's to say.
    const double least = MIN_ADVISED_SHARE;
    // The upper bound leaves at least the minimum share for each of the other colours.
    const double wanted = std::clamp(nearest_share[most_off], least,
                                     1.0 - least * static_cast<double>(colors.size() - 1));
    // Tested after clamping, so a band already held at its limit is not told to move by an amount
    // it cannot have.
    if (std::abs(share(most_off) - wanted) <= SHARE_OFF) {
        return std::nullopt;
    }
    // The band takes its share; the others keep their proportions in the rest.
    const double rest = (1.0 - share(most_off));
    std::vector<std::pair<Color, std::uint64_t>> changed = counts;
    std::vector<double> new_shares(colors.size());
    for (std::size_t j = 0; j < colors.size(); ++j) {
        // With shares 0.5, 0.3 and 0.2 and the first wanted at 0.3, the others become 0.3 / 0.5 *
        // 0.7 = 0.42 and 0.28. The minimum then applies to each of them.
        new_shares[j] = j == most_off ? wanted
                                      : std::max(least, share(j) / rest * (1.0 - wanted));
        // Transport weights are integers, so shares are passed as millionths: 0.42 becomes 420000.
        changed[j].second = static_cast<std::uint64_t>(std::llround(new_shares[j] * 1e6));
    }
    const double after = distance_with(photo, changed);
    if (after >= current) {
        return std::nullopt;
    }
    // Shares in band order, as --shares and the palette strip take them.
    std::string list;
    // One slot for each palette entry, because the list is read by position; colours of the
    // pattern that are not in the palette have no slot and are left out.
    std::vector<double> by_band(scored.palette.size(), 0.0);
    for (std::size_t j = 0; j < colors.size(); ++j) {
        const std::size_t band = band_of(scored.palette, counts[j].first);
        if (band > 0) {
            by_band[band - 1] = new_shares[j];
        }
    }
    for (std::size_t b = 0; b < by_band.size(); ++b) {
        list += (b > 0 ? "," : "") + fixed(100.0 * by_band[b], 0);
    }
    return "Shares: " + band_name(scored.palette, counts[most_off].first) + " covers " +
           percent(share(most_off)) + " of the pattern, but " +
           percent(nearest_share[most_off]) + " of the photo is nearest it; shares " + list + " (--shares " + list +
           ") bring colour from " + fixed(current, 2) + " to " + fixed(after, 2) + ".";
}

// Takes the photo whose contrast ratio is farthest from 1, recolours a copy of the pattern with
// that photo's dominant colours and scores it again. The advice is given only if the texture fit
// rises.
std::optional<std::string> contrast_advice(const ScoredSettings& scored) {
    std::size_t farthest = 0;
    for (std::size_t i = 0; i < scored.scores.size(); ++i) {
        // The logarithm treats half and double the photo's contrast as equally far off.
        if (std::abs(std::log(scored.scores[i].contrast)) >
            std::abs(std::log(scored.scores[farthest].contrast))) {
            farthest = i;
        }
    }
    const BlendScore& score = scored.scores[farthest];
    if (score.contrast >= LOW_CONTRAST && score.contrast <= HIGH_CONTRAST) {
        return std::nullopt;
    }
    const ScoringPhoto& photo = scored.photos[farthest];
    // The photo's own colours, as Colours from Photo takes them, laid on the bands by lightness.
    const RgbPicture& reduced = photo.reduced();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(reduced.rgb.size());
    for (std::size_t i = 0; i < reduced.width * reduced.height; ++i) {
        // Pixels the photo does not show are left out, so they cannot contribute dominant colours.
        if (photo.photo().shows(i)) {
            for (std::size_t c = 0; c < 3; ++c) {
                bytes.push_back(static_cast<std::uint8_t>(
                    std::clamp(std::lround(reduced.rgb[3 * i + c]), 0L, 255L)));
            }
        }
    }
    const PhotoColors taken = dominant_colors(bytes, scored.palette.size());
    // dominant_colors can return fewer colours than asked for, and the pairing by rank below needs
    // exactly one for each band.
    if (taken.colors.size() != scored.palette.size()) {
        return std::nullopt;
    }
    std::vector<std::size_t> order(scored.palette.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto lightness_of = [](Color c) { return oklab_from_srgb(c.red, c.green, c.blue).l; };
    // dominant_colors returns its colours darkest first, so sorting the bands the same way pairs
    // darkest with darkest. Bands keep their places in the palette; only the order of indices is
    // sorted.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return lightness_of(scored.palette[a]) < lightness_of(scored.palette[b]);
    });
    std::map<std::uint32_t, Color> recolor;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const Color from = scored.palette[order[rank]];
        // The key packs the colour as 0xRRGGBB, the same way as the lookup below. If two bands
        // share a colour, try_emplace keeps the pairing of the first, since their pixels cannot be
        // told apart.
        recolor.try_emplace(std::uint32_t{from.red} << 16 | std::uint32_t{from.green} << 8 |
                                from.blue,
                            taken.colors[rank]);
    }
    Image recolored = scored.pattern;
    for (std::size_t p = 0; p + 2 < recolored.rgb.size(); p += 3) {
        const auto at = recolored.rgb.data() + p;
        // Each pixel is looked up once by its old colour, so a new colour that equals another
        // band's old one is not replaced again. Colours outside the palette stay as they are.
        const auto found = recolor.find(std::uint32_t{at[0]} << 16 | std::uint32_t{at[1]} << 8 |
                                        at[2]);
        if (found != recolor.end()) {
            at[0] = found->second.red;
            at[1] = found->second.green;
            at[2] = found->second.blue;
        }
    }
    const BlendScore after = photo.score(recolored);
    if (after.texture_fit <= score.texture_fit) {
        return std::nullopt;
    }
    return "Contrast: the pattern has " + fixed(score.contrast, 2) +
           "\u00d7 the photo's; its colours taken from the photo (--colors-from, or Colours from "
           "Photo\u2026) bring the texture fit from " +
           fixed(score.texture_fit, 0) + " to " + fixed(after.texture_fit, 0) + ".";
}

}  // namespace

// BlendScore::grain is treated as a log2 ratio, so averaging it and raising 2 to the mean gives a
// geometric mean: grains of 1 and 2 give 2^1.5, about 2.83. No scores give 1, the neutral ratio.
double mean_grain_ratio(std::span<const BlendScore> scores) {
    if (scores.empty()) {
        return 1.0;
    }
    double sum = 0.0;
    for (const BlendScore& score : scores) {
        sum += score.grain;
    }
    return std::exp2(sum / static_cast<double>(scores.size()));
}

std::string grain_words(double ratio) {
    return ratio >= 1.0 ? fixed(ratio, 1) + "\u00d7 too coarse"
                        : fixed(1.0 / ratio, 1) + "\u00d7 too fine";
}

// Gathers the advice in a fixed order: grain, colour or shares, contrast. Each piece is worked out
// from the original settings alone, so the improvements quoted do not add up across pieces. It can
// be slow, as the grain search may call render up to GRAIN_ATTEMPTS times.
std::vector<std::string> score_advice(const ScoredSettings& scored, const PatternRenderer& render) {
    std::vector<std::string> advice;
    // The helpers index scores and photos by the same number and divide by their count, so an
    // empty or mismatched pair gives no advice.
    if (scored.scores.empty() || scored.scores.size() != scored.photos.size()) {
        return advice;
    }
    // The loop variable is a copy because elements of an initializer list are const; moving the
    // text out of that copy is what makes the std::move effective.
    for (auto piece : {grain_advice(scored, render), color_advice(scored),
                       contrast_advice(scored)}) {
        if (piece) {
            advice.push_back(std::move(*piece));
        }
    }
    return advice;
}

}  // namespace tessvane
