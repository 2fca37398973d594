// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUndoStack>
#include <cstddef>
#include <functional>
#include <memory>

#include "pattern_model.hpp"

namespace tessvane {

/// The steps a user can take back on a PatternModel, on a QUndoStack. Each step holds the model's
/// state before and after it; adjacent steps share the state between them. The shown patterns of
/// the steps nearest the present keep their bands within a memory bound; older ones drop theirs
/// and render them again when they are restored.
class PatternHistory {
public:
    /// The memory the kept bands of past and undone steps may take.
    static constexpr std::size_t KEPT_BYTES = std::size_t{64} << 20;
    /// The steps kept; older ones are forgotten.
    static constexpr int MAX_STEPS = 200;

    /// A history of `model` starting from its present state.
    explicit PatternHistory(PatternModel& model);

    /// Runs `change` on the model as one step named `name`: when it ends having changed the
    /// state, the step is recorded; when it throws, nothing is recorded. The state before is the
    /// one the last step left (or the start): what a user sees as the previous pattern with its
    /// controls, not a text typed since. A step inside another is part of it. A step recorded
    /// right after one of the same `merge_key` (not NO_MERGING) joins it, so that one undo takes
    /// back a run of moves of one control; a run that ends where it started leaves no step.
    void record(const QString& name, const std::function<void()>& change,
                int merge_key = NO_MERGING);

    /// The merge key of steps that stand alone.
    static constexpr int NO_MERGING = -1;

    /// Forgets every step; the present becomes the start.
    void clear();

    QUndoStack& stack() { return stack_; }

    /// The bytes of bands the history keeps, each shared band counted once.
    std::size_t kept_bytes() const;

private:
    /// Drops the bands of the states farthest from the present beyond KEPT_BYTES.
    void trim();

    PatternModel& model;
    QUndoStack stack_;
    std::shared_ptr<PatternState> present;
    int depth = 0;
};

}  // namespace tessvane
