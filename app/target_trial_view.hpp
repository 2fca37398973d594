// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blend_score.hpp"
#include "renderer.hpp"
#include "trial_order.hpp"
#include "trial_record.hpp"

namespace tessvane {

/// A pattern a trial tests: its name, its settings as a preset text (or the file it came from),
/// and the pattern itself.
struct TrialCandidate {
    QString name;
    std::string source;
    Image pattern;
};

/// A terrain photo of a trial, as shown, and each candidate's score against it.
struct TrialPhoto {
    QString name;
    QImage image;
    std::vector<BlendScore> scores;
};

/// Everything a trial needs, checked: 2 to 9 candidates, a photo or more with a score a
/// candidate.
struct TrialSetup {
    QString observer;
    std::uint64_t seed = 0;
    std::vector<TrialCandidate> candidates;
    std::vector<TrialPhoto> photos;
    std::size_t per_pair = DEFAULT_TARGETS_PER_PAIR;
    double width_fraction = DEFAULT_PATTERN_WIDTH;
    TargetShape shape = TargetShape::ellipse;
    std::int64_t time_limit_ms = std::int64_t{DEFAULT_TIME_LIMIT_SECONDS} * 1000;
};

/// The time a trial goes by, in ms from any start. Tests set it by hand.
class TrialClock {
public:
    virtual ~TrialClock() = default;
    virtual std::int64_t now_ms() const = 0;
};

/// The monotonic clock, from when it was made.
class ElapsedClock final : public TrialClock {
public:
    ElapsedClock() { timer_.start(); }
    std::int64_t now_ms() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

/// Find the Target: fills itself with one photo at a time and shows, after a fixation cross of
/// FIXATION_MS on grey, one target of a candidate's pattern at its place in the trial's order
/// (trial_order of the setup's seed). A click on the target ends it as a hit, with the time from
/// the first frame that showed it; a click beside it counts a miss and the search goes on; the
/// time limit ends it as a time-out. Each target ended is sent as target_done at once. Esc pauses
/// (the target shown is given up, and shown again from its fixation cross when Space goes on);
/// Esc while paused ends the trial. finished says whether every target was done.
class TargetTrialView : public QWidget {
    Q_OBJECT

public:
    enum class Phase { fixation, searching, paused, finished };

    TargetTrialView(TrialSetup setup, std::shared_ptr<const TrialClock> clock,
                    QWidget* parent = nullptr);

    Phase phase() const { return phase_; }
    std::size_t done() const { return index_; }
    std::size_t total() const { return steps_.size(); }
    /// The box of the target being searched for, in this widget's pixels; empty otherwise.
    QRectF target_box() const;

    /// Moves the trial on by the clock: ends the fixation, or times the target out. A timer calls
    /// it every few milliseconds.
    void check_time();

    /// Ends the trial before its last target, as Esc twice does.
    void abort();

signals:
    void target_done(const tessvane::TrialRecord& record);
    void finished(bool complete);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void begin_target();
    void end_target(TrialOutcome outcome, std::int64_t time_ms);
    void finish(bool complete);
    ScreenRect photo_rect() const;
    TargetPlace place() const;
    const QImage& scaled_photo();

    TrialSetup setup_;
    std::shared_ptr<const TrialClock> clock_;
    std::vector<TrialStep> steps_;
    std::vector<QImage> patterns_;
    std::size_t index_ = 0;
    Phase phase_ = Phase::fixation;
    std::int64_t phase_start_ = 0;
    std::optional<std::int64_t> shown_at_;
    std::int64_t misses_ = 0;
    /// The current target's pattern, mirrored as its step says.
    QImage piece_;
    QImage scaled_photo_;
    std::size_t scaled_photo_index_ = 0;
    QTimer ticker_;
};

}  // namespace tessvane
