// SPDX-License-Identifier: GPL-3.0-or-later
#include "pattern_history.hpp"

#include <QUndoCommand>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace tessvane {

namespace {

bool same_state(const PatternState& a, const PatternState& b) {
    return a.settings == b.settings && a.shown.bands == b.shown.bands &&
           a.shown.palette == b.shown.palette && a.shown.tiling == b.shown.tiling &&
           a.palette == b.palette;
}

/// One step: restores the state before it on undo, the state after it on redo.
class PatternStep : public QUndoCommand {
public:
    PatternStep(const QString& name, int merge_key, PatternModel& model,
                std::shared_ptr<PatternState> before, std::shared_ptr<PatternState> after,
                std::function<void(std::shared_ptr<PatternState>)> now_at)
        : QUndoCommand(name),
          model(model),
          before(std::move(before)),
          after(std::move(after)),
          merge_key(merge_key),
          now_at(std::move(now_at)) {}

    int id() const override { return merge_key; }

    /// Takes in the next step of the same key (the stack asks only then): this step now ends
    /// where that one does, and comes to nothing when that is where it started.
    bool mergeWith(const QUndoCommand* next) override {
        after = static_cast<const PatternStep*>(next)->after;
        setObsolete(same_state(*before, *after));
        return true;
    }

    void undo() override { go_to(before); }

    void redo() override {
        // Pushing redoes a step; the change it records was already made.
        if (std::exchange(pushed, false)) {
            return;
        }
        go_to(after);
    }

    PatternModel& model;
    const std::shared_ptr<PatternState> before;
    std::shared_ptr<PatternState> after;

private:
    void go_to(const std::shared_ptr<PatternState>& state) {
        model.restore(*state);
        now_at(state);
    }

    const int merge_key;
    std::function<void(std::shared_ptr<PatternState>)> now_at;
    bool pushed = true;
};

std::size_t band_bytes(const ShownPattern& shown) {
    return shown.bands ? shown.bands->bands.size() * sizeof(std::uint16_t) : 0;
}

/// The states of `stack`'s steps, the present first, then outward from it: the nearest first. The
/// states of step i are its before (at position i) and its after (at i + 1); the present is at
/// stack.index().
std::vector<PatternState*> states_by_distance(const QUndoStack& stack) {
    const int count = stack.count();
    const auto state_at = [&](int position) {
        if (position < count) {
            return static_cast<const PatternStep*>(stack.command(position))->before.get();
        }
        return static_cast<const PatternStep*>(stack.command(count - 1))->after.get();
    };
    const int now = stack.index();
    std::vector<PatternState*> states{state_at(now)};
    for (int distance = 1; distance <= count; ++distance) {
        if (now - distance >= 0) {
            states.push_back(state_at(now - distance));
        }
        if (now + distance <= count) {
            states.push_back(state_at(now + distance));
        }
    }
    return states;
}

}  // namespace

PatternHistory::PatternHistory(PatternModel& pattern)
    : model(pattern), present(std::make_shared<PatternState>(pattern.state())) {
    stack_.setUndoLimit(MAX_STEPS);
}

void PatternHistory::record(const QString& name, const std::function<void()>& change,
                            int merge_key) {
    if (depth > 0) {
        change();
        return;
    }
    ++depth;
    try {
        change();
    } catch (...) {
        --depth;
        throw;
    }
    --depth;
    if (same_state(model.state(), *present)) {
        // A generator that moved on alone (an export's draws) is no step of its own.
        return;
    }
    auto after = std::make_shared<PatternState>(model.state());
    stack_.push(new PatternStep(name, merge_key, model, present, after,
                                [this](std::shared_ptr<PatternState> state) {
                                    present = std::move(state);
                                    trim();
                                }));
    present = std::move(after);
    trim();
}

void PatternHistory::clear() {
    stack_.clear();
    present = std::make_shared<PatternState>(model.state());
}

std::size_t PatternHistory::kept_bytes() const {
    std::set<const BandImage*> counted;
    std::size_t bytes = 0;
    if (stack_.count() == 0) {
        return 0;
    }
    for (const PatternState* state : states_by_distance(stack_)) {
        if (state->shown.bands && counted.insert(state->shown.bands.get()).second) {
            bytes += band_bytes(state->shown);
        }
    }
    return bytes;
}

void PatternHistory::trim() {
    if (stack_.count() == 0) {
        return;
    }
    std::set<const BandImage*> counted;
    std::size_t bytes = 0;
    for (PatternState* state : states_by_distance(stack_)) {
        if (!state->shown.bands || counted.contains(state->shown.bands.get())) {
            continue;
        }
        const std::size_t size = band_bytes(state->shown);
        // The present's bands are on show and stay, whatever they take.
        if (bytes + size > KEPT_BYTES && state != present.get()) {
            state->shown.bands.reset();
            continue;
        }
        counted.insert(state->shown.bands.get());
        bytes += size;
    }
}

}  // namespace tessvane
