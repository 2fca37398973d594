// SPDX-License-Identifier: GPL-3.0-or-later
#include "outlines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "errors.hpp"

namespace tessvane {

namespace {

/// Below every level, and far enough below that interpolating towards it lands exactly on the
/// other end of the edge: (level - PAD) / (v - PAD) rounds to 1 for any v and level in [-1, 2].
constexpr double PAD = -1e300;

/// The field on the nodes that marching squares walks, one row of nodes at a time, so that
/// tracing needs no copy of the field. Along each axis, node 0 and node n + 3 are a ring of PAD
/// that closes every outline along the border; nodes 1 and n + 2 lie on the border itself
/// (coordinates 0 and n); nodes 2 .. n + 1 are the samples at pixel centres. The ring shares the
/// border's coordinates, so its cells have no width and the outlines they give run exactly along
/// the border.
class NodeGrid {
public:
    NodeGrid(const Field& field, Tiling tiling)
        : field_(field), tiling_(tiling), n_(field.size), side_(field.size + 4) {
        coordinates_.resize(side_);
        for (std::size_t k = 0; k < side_; ++k) {
            coordinates_[k] = k <= 1        ? 0.0
                              : k >= n_ + 2 ? static_cast<double>(n_)
                                            : static_cast<double>(k) - 1.5;
        }
    }

    std::size_t side() const { return side_; }
    double coordinate(std::size_t k) const { return coordinates_[k]; }

    /// Node row `k` into `out` (side() values).
    void row(std::size_t k, std::vector<double>& out) const {
        out.assign(side_, PAD);
        if (k == 0 || k == side_ - 1) {
            return;
        }
        const std::size_t last = n_ - 1;
        const double* values = field_.values.data();
        if (k >= 2 && k <= n_ + 1) {
            fill_from(values + (k - 2) * n_, nullptr, out);
        } else if (tiling_ == Tiling::bounded) {
            fill_from(values + (k == 1 ? 0 : last) * n_, nullptr, out);
        } else {
            fill_from(values + last * n_, values, out);
        }
    }

private:
    /// The nodes of a row of samples, or of the mean of two rows (for a wrapping edge). The mean
    /// across a wrapping edge is always formed in the same order, last row or column first, so
    /// that both sides of an edge get the same crossings, and neighbouring copies' outlines
    /// agree to the bit.
    void fill_from(const double* first, const double* second, std::vector<double>& out) const {
        const std::size_t last = n_ - 1;
        const auto sample = [&](std::size_t c) {
            return second == nullptr ? first[c] : (first[c] + second[c]) / 2.0;
        };
        for (std::size_t c = 0; c < n_; ++c) {
            out[c + 2] = sample(c);
        }
        if (tiling_ == Tiling::bounded) {
            out[1] = out[2];
            out[n_ + 2] = out[n_ + 1];
        } else {
            const double across =
                second == nullptr ? (first[last] + first[0]) / 2.0
                                  : ((first[last] + first[0]) + (second[last] + second[0])) / 4.0;
            out[1] = across;
            out[n_ + 2] = across;
        }
    }

    const Field& field_;
    Tiling tiling_;
    std::size_t n_;
    std::size_t side_;
    std::vector<double> coordinates_;
};

/// An edge between two neighbouring nodes: 2 * node for the edge to the right of the node,
/// 2 * node + 1 for the edge below it.
using EdgeId = std::uint64_t;

/// Where the iso-line crosses the edge from node (row_a, column_a), value a, to (row_b,
/// column_b), value b. Always interpolated from the top or left end, so that the two cells
/// sharing an edge would see the same point.
Point crossing(const NodeGrid& grid, std::size_t row_a, std::size_t column_a, double a,
               std::size_t row_b, std::size_t column_b, double b, double level) {
    const double t = (level - a) / (b - a);
    const double xa = grid.coordinate(column_a);
    const double ya = grid.coordinate(row_a);
    return {xa + t * (grid.coordinate(column_b) - xa), ya + t * (grid.coordinate(row_b) - ya)};
}

bool top_left_first(Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

/// Where a segment leaves a crossing: the crossing it reaches, and the point of the first.
struct Step {
    EdgeId to;
    Point from;
};

/// The iso-lines at each of `levels` as closed loops of crossings, in one pass over the cells.
std::vector<std::vector<Outline>> march(const NodeGrid& grid, std::span<const double> levels) {
    const std::size_t side = grid.side();
    // With the levels in order, a cell only visits those between its lowest and highest corner,
    // so many bands cost little more than a few.
    const bool ordered = std::is_sorted(levels.begin(), levels.end());
    // Each cell's perimeter is walked clockwise on screen: top, right, bottom, left. An
    // iso-line segment runs from a crossing where the walk leaves the region to one where it
    // enters it, so the region lies to its right, and every crossing starts exactly one
    // segment (in one of its two cells) and ends exactly one (in the other). So each crossing's
    // point is computed once, by the cell whose segment starts there.
    std::vector<std::unordered_map<EdgeId, Step>> nexts(levels.size());
    std::vector<double> upper;
    std::vector<double> lower;
    grid.row(0, lower);
    for (std::size_t row = 0; row + 1 < side; ++row) {
        std::swap(upper, lower);
        grid.row(row + 1, lower);
        for (std::size_t column = 0; column + 1 < side; ++column) {
            const double corner[4] = {upper[column], upper[column + 1], lower[column + 1],
                                      lower[column]};
            std::size_t first = 0;
            std::size_t end = levels.size();
            if (ordered) {
                // NaN is below every level: it lowers the low end and never raises the high one.
                double low = std::numeric_limits<double>::infinity();
                double high = -std::numeric_limits<double>::infinity();
                for (const double v : corner) {
                    low =
                        std::isnan(v) ? -std::numeric_limits<double>::infinity() : std::min(low, v);
                    high = std::isnan(v) ? high : std::max(high, v);
                }
                // Crossed levels: low < level <= high.
                first = static_cast<std::size_t>(
                    std::upper_bound(levels.begin(), levels.end(), low) - levels.begin());
                end = static_cast<std::size_t>(
                    std::upper_bound(levels.begin(), levels.end(), high) - levels.begin());
            }
            for (std::size_t k = first; k < end; ++k) {
                const double level = levels[k];
                std::unordered_map<EdgeId, Step>& next = nexts[k];
                const bool in[4] = {corner[0] >= level, corner[1] >= level, corner[2] >= level,
                                    corner[3] >= level};
                const int count = in[0] + in[1] + in[2] + in[3];
                if (count == 0 || count == 4) {
                    continue;
                }
                const EdgeId top = 2 * (row * side + column);
                const EdgeId sides[4] = {top, 2 * (row * side + column + 1) + 1,
                                         2 * ((row + 1) * side + column), top + 1};
                const auto point = [&](int s) {
                    switch (s) {
                        case 0:
                            return crossing(grid, row, column, corner[0], row, column + 1,
                                            corner[1], level);
                        case 1:
                            return crossing(grid, row, column + 1, corner[1], row + 1, column + 1,
                                            corner[2], level);
                        case 2:
                            return crossing(grid, row + 1, column, corner[3], row + 1, column + 1,
                                            corner[2], level);
                        default:
                            return crossing(grid, row, column, corner[0], row + 1, column,
                                            corner[3], level);
                    }
                };
                if (count == 2 && in[0] == in[2]) {
                    // A saddle: the cell's mean decides whether the two inside corners join.
                    const bool joined =
                        (corner[0] + corner[1] + corner[2] + corner[3]) / 4.0 >= level;
                    for (int s = 0; s < 4; ++s) {
                        if (in[s]) {
                            next.emplace(sides[s],
                                         Step{sides[joined ? (s + 1) % 4 : (s + 3) % 4], point(s)});
                        }
                    }
                    continue;
                }
                int exit = 0;
                int entry = 0;
                for (int s = 0; s < 4; ++s) {
                    const bool from = in[s];
                    const bool to = in[(s + 1) % 4];
                    if (from && !to) {
                        exit = s;
                    } else if (!from && to) {
                        entry = s;
                    }
                }
                next.emplace(sides[exit], Step{sides[entry], point(exit)});
            }
        }
    }

    std::vector<std::vector<Outline>> all_loops;
    for (std::unordered_map<EdgeId, Step>& next : nexts) {
        std::vector<Outline> loops;
        while (!next.empty()) {
            const EdgeId start = next.begin()->first;
            Outline loop;
            EdgeId edge = start;
            do {
                const auto step = next.find(edge);
                if (step == next.end()) {
                    throw std::logic_error("an iso-line does not close");
                }
                const Point point = step->second.from;
                // The zero-width ring cells repeat points; the loop keeps each once.
                if (loop.empty() || !(loop.back() == point)) {
                    loop.push_back(point);
                }
                edge = step->second.to;
                next.erase(step);
            } while (edge != start);
            while (loop.size() > 1 && loop.back() == loop.front()) {
                loop.pop_back();
            }
            // Each loop starts at its topmost, then leftmost point, and loops come in that order,
            // so that the file depends on the field alone, not on the hash table's order (the
            // simplification starts from the first point).
            std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end(), top_left_first),
                        loop.end());
            loops.push_back(std::move(loop));
        }
        std::sort(loops.begin(), loops.end(), [](const Outline& a, const Outline& b) {
            return top_left_first(a.front(), b.front());
        });
        all_loops.push_back(std::move(loops));
    }
    return all_loops;
}

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    if (length2 > 0.0) {
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    }
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/// The border line (0: x = 0, 1: x = n, 2: y = 0, 3: y = n) bits that `p` lies on.
unsigned border_lines(Point p, double n) {
    return (p.x == 0.0 ? 1u : 0u) | (p.x == n ? 2u : 0u) | (p.y == 0.0 ? 4u : 0u) |
           (p.y == n ? 8u : 0u);
}

/// Douglas-Peucker on a closed loop. Points where the loop meets or leaves the border stay, so
/// the outlines of neighbouring tiles still meet there; runs along the border shrink to their
/// ends, as they are straight.
Outline simplified(const Outline& loop, double tolerance, double n) {
    const std::size_t count = loop.size();
    if (count < 4) {
        return loop;
    }
    std::vector<bool> keep(count, false);
    std::vector<std::size_t> anchors;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned here = border_lines(loop[i], n);
        const unsigned before = border_lines(loop[(i + count - 1) % count], n);
        const unsigned after = border_lines(loop[(i + 1) % count], n);
        // On some border line that a neighbour is not on.
        if ((here & ~before) != 0 || (here & ~after) != 0) {
            anchors.push_back(i);
        }
    }
    if (anchors.empty()) {
        anchors.push_back(0);
    }
    if (anchors.size() == 1) {
        const Point from = loop[anchors[0]];
        std::size_t farthest = anchors[0];
        double best = -1.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double d = std::hypot(loop[i].x - from.x, loop[i].y - from.y);
            if (d > best) {
                best = d;
                farthest = i;
            }
        }
        if (farthest != anchors[0]) {
            anchors.push_back(farthest);
            std::sort(anchors.begin(), anchors.end());
        }
    }
    // Arcs between consecutive anchors, counted in steps along the loop so that the last one
    // wraps around.
    std::vector<std::pair<std::size_t, std::size_t>> arcs;
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        keep[anchors[k]] = true;
        const std::size_t from = anchors[k];
        const std::size_t to = anchors[(k + 1) % anchors.size()];
        const std::size_t steps = to > from ? to - from : to + count - from;
        arcs.emplace_back(from, steps);
    }
    while (!arcs.empty()) {
        const auto [from, steps] = arcs.back();
        arcs.pop_back();
        const Point a = loop[from];
        const Point b = loop[(from + steps) % count];
        double worst = tolerance;
        std::size_t split = 0;
        for (std::size_t s = 1; s < steps; ++s) {
            const double d = distance_to_segment(loop[(from + s) % count], a, b);
            if (d > worst) {
                worst = d;
                split = s;
            }
        }
        if (split != 0) {
            keep[(from + split) % count] = true;
            arcs.emplace_back(from, split);
            arcs.emplace_back((from + split) % count, steps - split);
        }
    }
    Outline result;
    for (std::size_t i = 0; i < count; ++i) {
        if (keep[i]) {
            result.push_back(loop[i]);
        }
    }
    return result;
}

/// A region's loops, simplified. A loop that would shrink to a line stays as traced: it is a speck
/// around a sample just above the level, and the sample's pixel has the band's colour in a raster
/// too.
std::vector<Outline> simplified_region(std::vector<Outline> loops, double tolerance,
                                       std::size_t size) {
    std::vector<Outline> outlines;
    for (Outline& loop : loops) {
        Outline simple = simplified(loop, tolerance, static_cast<double>(size));
        if (simple.size() >= 3) {
            outlines.push_back(std::move(simple));
        } else if (loop.size() >= 3) {
            outlines.push_back(std::move(loop));
        }
    }
    return outlines;
}

}  // namespace

std::vector<Outline> trace_region(const Field& field, double level, Tiling tiling,
                                  double tolerance) {
    if (field.size == 0) {
        throw std::invalid_argument("cannot trace an empty field");
    }
    if (!(tolerance >= 0.0)) {
        throw std::invalid_argument("the outline tolerance must not be negative");
    }
    std::vector<std::vector<Outline>> loops =
        march(NodeGrid(field, tiling), std::span<const double>(&level, 1));
    return simplified_region(std::move(loops.front()), tolerance, field.size);
}

std::size_t outline_crossings(const Field& field, std::span<const double> edges) {
    if (edges.size() < 3) {
        return 0;
    }
    const std::span<const double> levels = edges.subspan(1, edges.size() - 2);
    const auto regions_of = [levels](double value) {
        // NaN compares false with every level, so it is in no region.
        int count = 0;
        for (const double level : levels) {
            count += static_cast<int>(value >= level);
        }
        return count;
    };
    const std::size_t n = field.size;
    std::vector<int> above(n);
    std::vector<int> row(n);
    std::size_t crossings = 0;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            row[c] = regions_of(field.at(r, c));
            if (c > 0) {
                crossings += static_cast<std::size_t>(std::abs(row[c] - row[c - 1]));
            }
            if (r > 0) {
                crossings += static_cast<std::size_t>(std::abs(row[c] - above[c]));
            }
        }
        std::swap(row, above);
    }
    return crossings;
}

TracedPattern trace_pattern(const Field& field, std::span<const double> edges,
                            const Palette& palette, Tiling tiling) {
    if (palette.empty() || edges.size() != palette.size() + 1) {
        throw std::invalid_argument("trace_pattern needs one band edge more than colours");
    }
    if (field.size == 0) {
        throw std::invalid_argument("cannot trace an empty field");
    }
    // Counted first, as it costs a small part of tracing: a pattern too detailed for outlines is
    // refused before minutes of tracing and a document of gigabytes.
    if (const std::size_t crossings = outline_crossings(field, edges);
        crossings > MAX_OUTLINE_CROSSINGS) {
        const auto megabytes = [](std::size_t bytes) {
            return std::to_string((bytes + 500'000) / 1'000'000) + " MB";
        };
        throw TooDetailedForOutlines(
            "the pattern is too finely detailed for vector output: its outlines would have "
            "about " +
            std::to_string(crossings / 1'000'000) + " million points (an SVG of about " +
            megabytes(crossings * SVG_BYTES_PER_CROSSING) + "), more than the " +
            std::to_string(MAX_OUTLINE_CROSSINGS / 1'000'000) +
            " million allowed; export it as PNG instead, or make its regions larger");
    }
    TracedPattern pattern{field.size, palette, {}};
    // Band k's region is {v >= edges[k]}, for k = 1 .. n - 1.
    std::vector<std::vector<Outline>> loops =
        march(NodeGrid(field, tiling), edges.subspan(1, palette.size() - 1));
    for (std::vector<Outline>& region : loops) {
        pattern.regions.push_back(
            simplified_region(std::move(region), OUTLINE_TOLERANCE, field.size));
    }
    return pattern;
}

}  // namespace tessvane
