// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview_canvas.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <new>
#include <utility>

namespace tessvane {

PreviewCanvas::PreviewCanvas(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewCanvas::set_image(QImage image) {
    image_ = std::move(image);
    updateGeometry();
    show_image();
}

void PreviewCanvas::show_painted(QSize size, const Painter& paint) {
    QImage image = std::exchange(image_, QImage());
    // The label's pixmap shares the image's pixels; without it the image is this one's alone,
    // unless the clipboard holds it too, in which case writing to it makes a copy.
    clear();
    if (image.size() != size || image.format() != QImage::Format_RGB32) {
        image = QImage(size, QImage::Format_RGB32);
        if (image.isNull()) {
            throw std::bad_alloc();
        }
    }
    // 32-bit rows are packed: the words of all rows follow each other.
    auto* words = reinterpret_cast<std::uint32_t*>(image.bits());
    paint(std::span(
        words, static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height())));
    set_image(std::move(image));
}

void PreviewCanvas::set_fit(bool fit) {
    if (fit == fit_) {
        return;
    }
    fit_ = fit;
    show_image();
}

QSize PreviewCanvas::sizeHint() const {
    if (image_.isNull()) {
        return QLabel::sizeHint();
    }
    // In the window's own pixels, which high-density screens show at several device pixels each.
    return (QSizeF(image_.size()) / devicePixelRatioF()).toSize();
}

void PreviewCanvas::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (fit_) {
        show_image();
    }
}

void PreviewCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QRegion background = event->region();
    const QPixmap shown = pixmap();
    if (!shown.isNull()) {
        // Where QLabel would put it: centred in the contents, cut off where they are smaller.
        const QRect placed = QStyle::alignedRect(
            layoutDirection(), alignment(), shown.deviceIndependentSize().toSize(), contentsRect());
        // The paint event's region clips this to what needs painting.
        painter.drawPixmap(placed.topLeft(), shown);
        background -= placed;
    }
    for (const QRect& rect : background) {
        painter.fillRect(rect, palette().window());
    }
}

void PreviewCanvas::show_image() {
    if (image_.isNull()) {
        clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap;
    if (fit_) {
        const QSize area = (QSizeF(contentsRect().size()) * ratio).toSize();
        // Smoothing when shrinking keeps fine shapes from breaking up; enlarging copies pixels
        // instead, so the edges between colours stay sharp.
        const bool shrinks = area.width() < image_.width() || area.height() < image_.height();
        pixmap = QPixmap::fromImage(
            image_.scaled(area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio,
                          shrinks ? Qt::SmoothTransformation : Qt::FastTransformation));
    } else {
        pixmap = QPixmap::fromImage(image_);
    }
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
}

}  // namespace tessvane
