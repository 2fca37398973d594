// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <queue>
#include <stdexcept>
#include <vector>

#include <lemon/network_simplex.h>
#include <lemon/static_graph.h>

#include "errors.hpp"

namespace tessvane {

namespace {

/// Successive shortest paths, one source at a time. Each source's mass is sent along cheapest
/// paths in the residual network to sinks with room left; a path may reroute mass that other
/// sources already send: from sink j back through a source i' that sends to j, on to sink k, at
/// the cost c(i', k) - c(i', j). Sending along cheapest paths keeps the flow the cheapest one for
/// the sources taken so far, so the flow after the last source is optimal.
///
/// There are few sinks (the smaller side), so paths are searched among the sinks alone: the
/// cheapest reroute from j to k is the top of a heap of the sources that send to j, keyed by
/// that constant cost. A source that stops sending to j stays in the heap until it reaches the
/// top, where it is dropped.
class Transport {
public:
    Transport(std::span<const WeightedColor> sources, std::span<const WeightedColor> sinks,
              std::uint64_t source_scale, std::uint64_t sink_scale)
        : m_(sources.size()),
          n_(sinks.size()),
          cost_(m_ * n_),
          flow_(m_ * n_, 0),
          room_(n_),
          heaps_(n_ * n_) {
        for (std::size_t i = 0; i < m_; ++i) {
            for (std::size_t j = 0; j < n_; ++j) {
                cost_[i * n_ + j] = std::sqrt(squared_distance(sources[i].color, sinks[j].color));
            }
        }
        for (std::size_t j = 0; j < n_; ++j) {
            room_[j] = sinks[j].weight * sink_scale;
        }
        for (std::size_t i = 0; i < m_; ++i) {
            send(i, sources[i].weight * source_scale);
        }
    }

    /// The flow from source i to sink j, in the scaled masses.
    std::uint64_t flow_at(std::size_t i, std::size_t j) const { return flow_[i * n_ + j]; }

    /// The total cost: the sum of flow times distance.
    long double total_cost() const {
        long double total = 0.0L;
        for (std::size_t e = 0; e < flow_.size(); ++e) {
            total += static_cast<long double>(flow_[e]) * cost_[e];
        }
        return total;
    }

private:
    struct Entry {
        double key;
        std::size_t source;
        bool operator>(const Entry& other) const {
            return key > other.key || (key == other.key && source > other.source);
        }
    };
    using Heap = std::priority_queue<Entry, std::vector<Entry>, std::greater<>>;

    std::uint64_t& flow(std::size_t i, std::size_t j) { return flow_[i * n_ + j]; }
    double cost(std::size_t i, std::size_t j) const { return cost_[i * n_ + j]; }

    /// The cheapest source that sends to j and could send to k instead, or none.
    const Entry* cheapest_reroute(std::size_t j, std::size_t k) {
        Heap& heap = heaps_[j * n_ + k];
        while (!heap.empty() && flow(heap.top().source, j) == 0) {
            heap.pop();
        }
        return heap.empty() ? nullptr : &heap.top();
    }

    void add_flow(std::size_t i, std::size_t j, std::uint64_t amount) {
        std::uint64_t& f = flow(i, j);
        if (f == 0) {
            for (std::size_t k = 0; k < n_; ++k) {
                if (k != j) {
                    heaps_[j * n_ + k].push({cost(i, k) - cost(i, j), i});
                }
            }
        }
        f += amount;
    }

    void send(std::size_t source, std::uint64_t mass) {
        // Costs are distances of order 1: a path must be cheaper by more than rounding to replace
        // another, so that rounding can never make a cycle look negative.
        constexpr double MARGIN = 1e-12;
        std::vector<double> distance(n_);
        std::vector<std::size_t> previous(n_);
        std::vector<std::size_t> via(n_);
        std::vector<bool> queued(n_);
        while (mass > 0) {
            std::deque<std::size_t> queue;
            for (std::size_t j = 0; j < n_; ++j) {
                distance[j] = cost(source, j);
                previous[j] = n_;
                queue.push_back(j);
                queued[j] = true;
            }
            // Bellman-Ford with a queue: the reroute costs may be negative, cycles are not.
            std::size_t relaxations = 0;
            while (!queue.empty()) {
                const std::size_t j = queue.front();
                queue.pop_front();
                queued[j] = false;
                for (std::size_t k = 0; k < n_; ++k) {
                    if (k == j) {
                        continue;
                    }
                    const Entry* reroute = cheapest_reroute(j, k);
                    if (reroute == nullptr) {
                        continue;
                    }
                    const double through = distance[j] + reroute->key;
                    if (through < distance[k] - MARGIN) {
                        distance[k] = through;
                        previous[k] = j;
                        via[k] = reroute->source;
                        if (!queued[k]) {
                            queue.push_back(k);
                            queued[k] = true;
                        }
                    }
                }
                if (++relaxations > n_ * n_ + n_) {
                    throw std::logic_error("transport: cheapest paths do not settle");
                }
            }
            std::size_t target = n_;
            for (std::size_t j = 0; j < n_; ++j) {
                if (room_[j] > 0 && (target == n_ || distance[j] < distance[target])) {
                    target = j;
                }
            }
            if (target == n_) {
                throw std::logic_error("transport: more mass than room");
            }
            std::uint64_t amount = std::min(mass, room_[target]);
            std::size_t steps = 0;
            for (std::size_t k = target; previous[k] != n_; k = previous[k]) {
                amount = std::min(amount, flow(via[k], previous[k]));
                if (++steps > n_) {
                    throw std::logic_error("transport: a cheapest path runs in a circle");
                }
            }
            std::size_t k = target;
            for (; previous[k] != n_; k = previous[k]) {
                const std::size_t j = previous[k];
                const std::size_t rerouted = via[k];
                // The heap entries of (rerouted, j) stay until they surface with no flow.
                flow(rerouted, j) -= amount;
                add_flow(rerouted, k, amount);
            }
            add_flow(source, k, amount);
            room_[target] -= amount;
            mass -= amount;
        }
    }

    std::size_t m_;
    std::size_t n_;
    std::vector<double> cost_;
    std::vector<std::uint64_t> flow_;
    std::vector<std::uint64_t> room_;
    std::vector<Heap> heaps_;
};

std::uint64_t total_weight(std::span<const WeightedColor> side) {
    std::uint64_t total = 0;
    for (const WeightedColor& entry : side) {
        if (entry.weight > std::numeric_limits<std::uint64_t>::max() - total) {
            throw SizeOutOfRange("colour weights add up to more than 2^64");
        }
        total += entry.weight;
    }
    return total;
}

/// Both sides' masses as whole numbers of one total.
struct Masses {
    std::uint64_t from_scale = 0;
    std::uint64_t to_scale = 0;
    long double whole = 0.0L;
};

Masses common_masses(std::span<const WeightedColor> from, std::span<const WeightedColor> to) {
    const std::uint64_t from_total = total_weight(from);
    const std::uint64_t to_total = total_weight(to);
    if (from_total == 0 || to_total == 0) {
        throw std::invalid_argument("the earth mover's distance needs weight on both sides");
    }
    // Both sides scaled to the same total, the least common multiple of theirs.
    const std::uint64_t common = std::gcd(from_total, to_total);
    const std::uint64_t from_scale = to_total / common;
    const std::uint64_t to_scale = from_total / common;
    constexpr std::uint64_t LIMIT = std::uint64_t{1} << 62;
    if (from_total > LIMIT / from_scale) {
        throw SizeOutOfRange("colour weights too large for an exact earth mover's distance");
    }
    return {from_scale, to_scale, static_cast<long double>(from_total) * from_scale};
}

double distance(const Oklab& p, const Oklab& q) { return std::sqrt(squared_distance(p, q)); }

/// Two histograms: LEMON's network simplex on every pair, costs in whole multiples of 2^-32.
TransportPlan simplex_plan(std::span<const WeightedColor> from, std::span<const WeightedColor> to,
                           const Masses& masses) {
    using Graph = lemon::StaticDigraph;
    using Simplex = lemon::NetworkSimplex<Graph, std::int64_t, std::int64_t>;
    const std::size_t m = from.size();
    const std::size_t n = to.size();
    std::vector<std::pair<int, int>> arcs;
    arcs.reserve(m * n);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            arcs.emplace_back(static_cast<int>(i), static_cast<int>(m + j));
        }
    }
    Graph graph;
    graph.build(static_cast<int>(m + n), arcs.begin(), arcs.end());
    Graph::ArcMap<std::int64_t> cost(graph);
    Graph::NodeMap<std::int64_t> supply(graph);
    constexpr double COST_UNIT = 4294967296.0;
    for (std::size_t i = 0; i < m; ++i) {
        supply[graph.node(static_cast<int>(i))] =
            static_cast<std::int64_t>(from[i].weight * masses.from_scale);
        for (std::size_t j = 0; j < n; ++j) {
            cost[graph.arc(static_cast<int>(i * n + j))] =
                std::llround(distance(from[i].color, to[j].color) * COST_UNIT);
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        supply[graph.node(static_cast<int>(m + j))] =
            -static_cast<std::int64_t>(to[j].weight * masses.to_scale);
    }
    Simplex simplex(graph);
    simplex.costMap(cost).supplyMap(supply);
    if (simplex.run(Simplex::BLOCK_SEARCH) != Simplex::OPTIMAL) {
        throw std::logic_error("transport: the network simplex found no optimal flow");
    }
    TransportPlan plan;
    long double total = 0.0L;
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const std::int64_t flow = simplex.flow(graph.arc(static_cast<int>(i * n + j)));
            if (flow > 0) {
                total += static_cast<long double>(flow) * distance(from[i].color, to[j].color);
                plan.flows.push_back(
                    {i, j, static_cast<double>(static_cast<long double>(flow) / masses.whole)});
            }
        }
    }
    plan.distance = static_cast<double>(total / masses.whole);
    return plan;
}

/// A few colours on one side: cheapest paths among them.
TransportPlan path_plan(std::span<const WeightedColor> from, std::span<const WeightedColor> to,
                        const Masses& masses, bool with_flows) {
    // The smaller side are the sinks, among which paths are searched.
    const bool from_is_larger = from.size() >= to.size();
    const Transport transport = from_is_larger
                                    ? Transport(from, to, masses.from_scale, masses.to_scale)
                                    : Transport(to, from, masses.to_scale, masses.from_scale);
    TransportPlan plan;
    plan.distance = static_cast<double>(transport.total_cost() / masses.whole);
    if (with_flows) {
        for (std::size_t i = 0; i < from.size(); ++i) {
            for (std::size_t j = 0; j < to.size(); ++j) {
                const std::uint64_t flow =
                    from_is_larger ? transport.flow_at(i, j) : transport.flow_at(j, i);
                if (flow > 0) {
                    plan.flows.push_back(
                        {i, j,
                         static_cast<double>(static_cast<long double>(flow) / masses.whole)});
                }
            }
        }
    }
    return plan;
}

}  // namespace

double earth_movers_distance(std::span<const WeightedColor> from,
                             std::span<const WeightedColor> to) {
    const Masses masses = common_masses(from, to);
    if (std::min(from.size(), to.size()) > FEW_COLORS) {
        return simplex_plan(from, to, masses).distance;
    }
    return path_plan(from, to, masses, false).distance;
}

TransportPlan transport_plan(std::span<const WeightedColor> from,
                             std::span<const WeightedColor> to) {
    const Masses masses = common_masses(from, to);
    if (std::min(from.size(), to.size()) > FEW_COLORS) {
        return simplex_plan(from, to, masses);
    }
    return path_plan(from, to, masses, true);
}

}  // namespace tessvane
