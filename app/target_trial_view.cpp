// SPDX-License-Identifier: GPL-3.0-or-later
#include "target_trial_view.hpp"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tessvane {

namespace {

/// How often the clock is looked at: well under a frame, so that a time-out or the end of the
/// fixation is late by at most this.
constexpr int TICK_MS = 5;
/// A mid grey, as behind most search displays: it favours no pattern's lightness.
const QColor BACKGROUND(128, 128, 128);
// Half the length of each stroke of the fixation cross, so a stroke is 40 units long.
constexpr double CROSS_HALF = 20.0;

// The QImage built here only points into the pattern's bytes; copy() gives it its own, so it can
// outlive the pattern. The row length is passed because QImage otherwise assumes rows padded to 4
// bytes: a pattern 101 wide has rows of 303 bytes, not 304.
QImage pattern_image(const Image& pattern) {
    return QImage(pattern.rgb.data(), static_cast<int>(pattern.size),
                  static_cast<int>(pattern.size), static_cast<qsizetype>(pattern.size * 3),
                  QImage::Format_RGB888)
        .copy();
}

QRectF rect_of(const ScreenRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Circle and ellipse take the same branch, as only the sides of the box tell them apart.
QPainterPath shape_path(TargetShape shape, const QRectF& box) {
    QPainterPath path;
    if (shape == TargetShape::rectangle) {
        path.addRect(box);
    } else {
        path.addEllipse(box);
    }
    return path;
}

}  // namespace

// The order of steps is worked out from setup_, as the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so setup_ has to be declared before
// steps_.
TargetTrialView::TargetTrialView(TrialSetup setup, std::shared_ptr<const TrialClock> clock,
                                 QWidget* parent)
    : QWidget(parent),
      setup_(std::move(setup)),
      clock_(std::move(clock)),
      steps_(trial_order(setup_.candidates.size(), setup_.photos.size(), setup_.per_pair,
                         setup_.seed)) {
    // Converted once and kept in candidate order, so a step's candidate number also finds its
    // picture.
    for (const TrialCandidate& candidate : setup_.candidates) {
        patterns_.push_back(pattern_image(candidate.pattern));
    }
    setWindowTitle(QStringLiteral("Find the Target"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    ticker_.setInterval(TICK_MS);
    QObject::connect(&ticker_, &QTimer::timeout, this, [this] { check_time(); });
    ticker_.start();
    // Reads the first step at once, so the trial must have at least one target.
    begin_target();
}

// Serves the first target, each following one and the one resumed after a pause. In the last case
// index_ has not moved, so the same target starts over with a new cross, its full time and no
// misses.
void TargetTrialView::begin_target() {
    phase_ = Phase::fixation;
    phase_start_ = clock_->now_ms();
    shown_at_.reset();
    misses_ = 0;
    const TrialStep& step = steps_[index_];
    piece_ = patterns_[step.candidate].mirrored(step.mirrored_x, step.mirrored_y);
    update();
}

// Called by the ticker. The fixation turns into the search here, and a search that lasts too long
// ends here; while paused neither test holds, so the ticker can go on running.
void TargetTrialView::check_time() {
    const std::int64_t now = clock_->now_ms();
    if (phase_ == Phase::fixation && now - phase_start_ >= FIXATION_MS) {
        phase_ = Phase::searching;
        // The target's time starts when a frame first shows it (see paintEvent).
        shown_at_.reset();
        // Paints now rather than queueing as update() would, so the target appears on this tick.
        repaint();
    } else if (phase_ == Phase::searching && shown_at_ &&
               now - *shown_at_ >= setup_.time_limit_ms) {
        // The limit itself is recorded, not the measured time: with a limit of 30000 ms, a tick at
        // 30004 still gives 30000.
        end_target(TrialOutcome::timeout, setup_.time_limit_ms);
    }
}

// The largest centred fit with the photo's proportions kept: a 3000 x 2000 photo in a 1920 x 1080
// window becomes 1620 x 1080 at x = 150, y = 0.
ScreenRect TargetTrialView::photo_rect() const {
    const QImage& photo = setup_.photos[steps_[index_].photo].image;
    const QSizeF fitted = QSizeF(photo.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0, fitted.width(),
            fitted.height()};
}

// Worked out afresh from the current window size, so drawing, clicks and the record agree even
// after a resize.
TargetPlace TargetTrialView::place() const {
    return target_place(steps_[index_], setup_.shape, setup_.width_fraction, photo_rect());
}

// Empty outside the search, when no target is on the screen.
QRectF TargetTrialView::target_box() const {
    return phase_ == Phase::searching ? rect_of(place().box) : QRectF();
}

const QImage& TargetTrialView::scaled_photo() {
    const std::size_t photo = steps_[index_].photo;
    const ScreenRect rect = photo_rect();
    const QSize wanted(static_cast<int>(rect.width + 0.5), static_cast<int>(rect.height + 0.5));
    // Smooth scaling is slow, so the result is kept until the photo or its size in whole pixels
    // changes. Ignoring the aspect ratio below is harmless, as the wanted size already has it up
    // to rounding.
    if (scaled_photo_.isNull() || scaled_photo_index_ != photo || scaled_photo_.size() != wanted) {
        scaled_photo_ = setup_.photos[photo].image.scaled(wanted, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
        scaled_photo_index_ = photo;
    }
    return scaled_photo_;
}

void TargetTrialView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    const QPointF centre(width() / 2.0, height() / 2.0);
    switch (phase_) {
        case Phase::fixation: {
            painter.setPen(QPen(Qt::black, 3));
            painter.drawLine(centre - QPointF(CROSS_HALF, 0), centre + QPointF(CROSS_HALF, 0));
            painter.drawLine(centre - QPointF(0, CROSS_HALF), centre + QPointF(0, CROSS_HALF));
            painter.setPen(QColor(96, 96, 96));
            painter.drawText(rect().adjusted(0, 0, 0, -20), Qt::AlignHCenter | Qt::AlignBottom,
                             QStringLiteral("%1 / %2").arg(index_ + 1).arg(steps_.size()));
            break;
        }
        case Phase::searching: {
            const ScreenRect photo = photo_rect();
            painter.drawImage(QPointF(photo.x, photo.y), scaled_photo());
            const TargetPlace target = place();
            const QRectF box = rect_of(target.box);
            const double side = piece_.width();
            // The pattern is square, and a strip of its full width is used. With a side of 512, an
            // aspect of 0.5 and pattern_top 0.25, it starts at row 128 and is 256 high.
            const QRectF source(0.0, target.pattern_top * side, side,
                                shape_aspect(setup_.shape) * side);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Set only after the photo is drawn, as the clip would cut the photo down to the
            // target's shape too.
            painter.setClipPath(shape_path(setup_.shape, box));
            painter.drawImage(box, piece_, source);
            // Only the first frame starts the time; a later repaint of the same target must not
            // start it again.
            if (!shown_at_) {
                shown_at_ = clock_->now_ms();
            }
            break;
        }
        case Phase::paused:
        case Phase::finished: {
            painter.setPen(Qt::white);
            const QString text =
                phase_ == Phase::paused
                    ? QStringLiteral("Paused after %1 of %2 targets.\n\nSpace goes on (the target "
                                     "that was up is shown again).\nEsc ends the trial; the "
                                     "targets done are kept.")
                          .arg(index_)
                          .arg(steps_.size())
                    : QStringLiteral("Done: %1 targets. Thank you.").arg(index_);
            painter.drawText(rect(), Qt::AlignCenter, text);
            break;
        }
    }
}

void TargetTrialView::mousePressEvent(QMouseEvent* event) {
    // Without shown_at_ no frame has shown the target yet, so such a click is neither a hit nor a
    // miss.
    if (phase_ != Phase::searching || !shown_at_ || event->button() != Qt::LeftButton) {
        return;
    }
    // Taken before the geometry is worked out, so that work does not add to the search time.
    const std::int64_t time = clock_->now_ms() - *shown_at_;
    const ScreenRect box = place().box;
    const QPointF at = event->position();
    // The click is measured from the centre of the box, so a click in a corner of the box but
    // outside the ellipse is a miss. Clicks on the grey around the photo count as misses as well.
    if (shape_covers(setup_.shape, box.width, box.height, at.x() - (box.x + box.width / 2.0),
                     at.y() - (box.y + box.height / 2.0))) {
        end_target(TrialOutcome::hit, time);
    } else {
        ++misses_;
    }
}

void TargetTrialView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The first Esc pauses, during the cross or the search, and the second ends the trial as
        // incomplete. Once finished, Esc does nothing.
        if (phase_ == Phase::paused) {
            finish(false);
        } else if (phase_ != Phase::finished) {
            phase_ = Phase::paused;
            update();
        }
        return;
    }
    if (event->key() == Qt::Key_Space && phase_ == Phase::paused) {
        begin_target();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Fills in the record, passes it on, then starts the next target or ends the trial.
void TargetTrialView::end_target(TrialOutcome outcome, std::int64_t time_ms) {
    const TrialStep& step = steps_[index_];
    const TrialPhoto& photo = setup_.photos[step.photo];
    const TrialCandidate& candidate = setup_.candidates[step.candidate];
    // place() reads the step at index_, so the box must be taken before index_ moves on.
    const ScreenRect box = place().box;
    TrialRecord record;
    record.observer = setup_.observer.toStdString();
    record.trial_seed = setup_.seed;
    record.index = index_ + 1;
    record.candidate = candidate.name.toStdString();
    record.candidate_source = candidate.source;
    record.photo = photo.name.toStdString();
    record.shape = std::string(shape_name(setup_.shape));
    record.target_x = box.x + box.width / 2.0;
    record.target_y = box.y + box.height / 2.0;
    record.target_width = box.width;
    record.target_height = box.height;
    record.screen_width = width();
    record.screen_height = height();
    record.time_limit_ms = setup_.time_limit_ms;
    record.time_ms = time_ms;
    record.outcome = outcome;
    record.misses = misses_;
    record.date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    // A photo holds its scores in candidate order, made before the trial began.
    const BlendScore& score = photo.scores[step.candidate];
    record.score = score.blend;
    record.terms = score_terms(score);
    // Moved on before the signal, so that if a receiver aborts, the closing text already counts
    // this target.
    ++index_;
    emit target_done(record);
    // A receiver may have ended the trial (a file that can no longer be written).
    if (phase_ == Phase::finished) {
        return;
    }
    if (index_ == steps_.size()) {
        finish(true);
    } else {
        begin_target();
    }
}

// Does nothing on a finished trial, so finished is not emitted a second time.
void TargetTrialView::abort() {
    if (phase_ != Phase::finished) {
        finish(false);
    }
}

void TargetTrialView::finish(bool complete) {
    // Set before the signal, because end_target looks at the phase after a receiver has aborted.
    phase_ = Phase::finished;
    ticker_.stop();
    update();
    // Comes last, as the receiver closes the view.
    emit finished(complete);
}

}  // namespace tessvane
