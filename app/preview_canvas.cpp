// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview_canvas.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace tessvane {

// Shows the preview image, or a 3 x 3 tiling of it, at a zoom and place set through the wheel, the
// mouse or the setters. A new image or a change of tiling goes through update_shown(), which
// derives shown_ from image_ and drops the cached shrunk_; painting draws from those two. centre_
// is in pixels of shown_ while mouse events are in logical pixels, and scale() converts between
// them. Whatever changes the image, the zoom or the centre has to call clamp_centre() afterwards.
QImage tiled_image(const QImage& image) {
    const int third = std::max(1, image.width() / 3);
    const int third_high = std::max(1, image.height() / 3);
    const QImage copy =
        image.scaled(third, third_high, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage tiles(third * 3, third_high * 3, QImage::Format_RGB32);
    QPainter painter(&tiles);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.drawImage(column * third, row * third_high, copy);
        }
    }
    return tiles;
}

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {
    // Qt then erases nothing before a paint event, so paintEvent has to cover the background as
    // well as the image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

void PreviewCanvas::set_image(QImage image) {
    const bool first = image_.isNull();
    image_ = std::move(image);
    update_shown();
    if (first) {
        centre_ = QPointF(shown_.width() / 2.0, shown_.height() / 2.0);
    }
    clamp_centre();
    updateGeometry();
    update();
}

void PreviewCanvas::show_painted(QSize size, const Painter& paint) {
    QImage image = std::exchange(image_, QImage());
    // Without the shown copies the image is this one's alone, unless the clipboard holds it too,
    // in which case writing to it makes a copy.
    shown_ = QImage();
    shrunk_ = QImage();
    if (image.size() != size || image.format() != QImage::Format_RGB32) {
        image = QImage(size, QImage::Format_RGB32);
        // QImage reports a failed allocation, and an empty size, as a null image.
        if (image.isNull()) {
            throw std::bad_alloc();
        }
    }
    // 32-bit rows are packed: the words of all rows follow each other.
    auto* words = reinterpret_cast<std::uint32_t*>(image.bits());
    try {
        // The span holds the previous pattern's pixels or uninitialised memory, so `paint` has to
        // write every word.
        paint(std::span(words, static_cast<std::size_t>(size.width()) *
                                   static_cast<std::size_t>(size.height())));
    } catch (...) {
        // image_ and both shown copies are null by now, so this repaint leaves only the
        // background.
        update();
        throw;
    }
    set_image(std::move(image));
}

void PreviewCanvas::update_shown() {
    shown_ = tiled_ && !image_.isNull() ? tiled_image(image_) : image_;
    // paintEvent compares only sizes, so a new image of the same size would otherwise be drawn
    // from the old shrunk copy.
    shrunk_ = QImage();
}

void PreviewCanvas::set_fit(bool fit) {
    fit_ = fit;
    if (!fit_) {
        zoom_ = 1.0;
        centre_ = QPointF(shown_.width() / 2.0, shown_.height() / 2.0);
    }
    // When fitting, this brings the centre back to the image's middle, since a fitted image leaves
    // no room to move.
    clamp_centre();
    update();
}

void PreviewCanvas::set_tiled(bool tiled) {
    // Without this, a second call with true would overwrite the saved view with the view of the
    // tiles.
    if (tiled == tiled_) {
        return;
    }
    tiled_ = tiled;
    update_shown();
    if (tiled) {
        // The tiles are a glance at the repeats: leaving them returns to the view left for them.
        view_before_tiles_ = View{fit_, zoom_, centre_};
        centre_ = QPointF(shown_.width() / 2.0, shown_.height() / 2.0);
    } else if (view_before_tiles_) {
        fit_ = view_before_tiles_->fit;
        zoom_ = view_before_tiles_->zoom;
        centre_ = view_before_tiles_->centre;
        view_before_tiles_.reset();
    }
    // The image may have been replaced by one of another size while tiled, so the restored centre
    // may be out of range.
    clamp_centre();
    updateGeometry();
    update();
}

double PreviewCanvas::fit_zoom() const {
    if (shown_.isNull()) {
        return 1.0;
    }
    // In device pixels, as zoom is: a 400 x 300 view at a ratio of 2 is 800 x 600, so a 1600 x 600
    // image fits at min(0.5, 1) = 0.5. The floor of 0.001 keeps scale() above zero for a view with
    // no area, as other methods divide by it.
    const QSizeF area = QSizeF(contentsRect().size()) * devicePixelRatioF();
    return std::max(1e-3, std::min(area.width() / shown_.width(), area.height() / shown_.height()));
}

double PreviewCanvas::zoom() const { return fit_ ? fit_zoom() : zoom_; }

double PreviewCanvas::scale() const { return zoom() / devicePixelRatioF(); }

void PreviewCanvas::zoom_about(double zoom, QPointF anchor) {
    if (shown_.isNull()) {
        return;
    }
    // std::clamp needs its lower bound no greater than its upper, and a small image can fit at
    // more than MAX_ZOOM.
    const double least = std::min(fit_zoom(), MAX_ZOOM);
    const double wanted = std::clamp(zoom, least, MAX_ZOOM);
    const QPointF middle(width() / 2.0, height() / 2.0);
    // Taken at the old scale, so it must come before fit_ and zoom_ change; the centre is then
    // solved at the new one. With the centre at 200 and the anchor 100 right of the middle, going
    // from scale 1 to 2 gives under = 300 and a centre of 300 - 50 = 250.
    const QPointF under = centre_ + (anchor - middle) / scale();
    fit_ = wanted <= least;
    zoom_ = wanted;
    centre_ = under - (anchor - middle) / scale();
    clamp_centre();
    update();
}

void PreviewCanvas::clamp_centre() {
    if (shown_.isNull()) {
        return;
    }
    const double s = scale();
    const auto clamp_axis = [s](double centre, double extent, double view) {
        if (extent * s <= view) {
            return extent / 2.0;
        }
        // Half the view, in image pixels: an extent of 1000 in a view of 400 at scale 1 lets the
        // centre run from 200 to 800, where the image's edges meet the view's.
        const double half = view / 2.0 / s;
        return std::clamp(centre, half, extent - half);
    };
    centre_.setX(clamp_axis(centre_.x(), shown_.width(), width()));
    centre_.setY(clamp_axis(centre_.y(), shown_.height(), height()));
}

QPointF PreviewCanvas::placed_corner() const {
    // Whole logical pixels, so that at one pixel per pixel the image is copied, not resampled.
    const double s = scale();
    return QPointF(std::floor(width() / 2.0 - centre_.x() * s),
                   std::floor(height() / 2.0 - centre_.y() * s));
}

QSize PreviewCanvas::sizeHint() const {
    if (shown_.isNull()) {
        return QWidget::sizeHint();
    }
    // In the window's own pixels, which high-density screens show at several device pixels each.
    return (QSizeF(shown_.size()) / devicePixelRatioF()).toSize();
}

void PreviewCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A larger view narrows the range the centre may take, and when fitting the scale changes too.
    clamp_centre();
}

void PreviewCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QRegion background = event->region();
    if (!shown_.isNull()) {
        const double s = scale();
        const QPointF corner = placed_corner();
        const QRectF placed(corner, QSizeF(shown_.size()) * s);
        const double zoom = this->zoom();
        if (zoom < 1.0) {
            // Smoothing when shrinking keeps fine shapes from breaking up.
            const QSize size = (QSizeF(shown_.size()) * zoom).toSize().expandedTo(QSize(1, 1));
            // Dragging and partial repaints keep the size, so they reuse the copy; only a new size
            // or update_shown() costs another smooth scaling.
            if (shrunk_.size() != size) {
                shrunk_ = shown_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                shrunk_.setDevicePixelRatio(devicePixelRatioF());
            }
            painter.drawImage(corner, shrunk_);
        } else {
            // One pixel per pixel is a copy; enlarging copies pixels too, so the edges between
            // colours stay sharp. The paint event's region clips this to what needs painting.
            painter.drawImage(placed, shown_);
        }
        background -= placed.toAlignedRect() & rect();
    }
    for (const QRect& area : background) {
        painter.fillRect(area, palette().window());
    }
}

void PreviewCanvas::wheelEvent(QWheelEvent* event) {
    // Qt counts 120 units a notch, and finer devices send parts of one, so the power gives
    // fractional steps that still multiply up to WHEEL_STEP.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0 || shown_.isNull()) {
        event->ignore();
        return;
    }
    zoom_about(zoom() * std::pow(WHEEL_STEP, notches), event->position());
    event->accept();
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragged_from_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragged_from_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The centre moves against the mouse so that the image follows it: 30 logical pixels to the
    // right at scale 2 take 15 off the centre.
    centre_ -= (event->position() - *dragged_from_) / scale();
    dragged_from_ = event->position();
    clamp_centre();
    update();
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragged_from_.reset();
    setCursor(Qt::OpenHandCursor);
}

}  // namespace tessvane
