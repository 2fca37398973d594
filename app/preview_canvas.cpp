// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview_canvas.hpp"

#include <QPixmap>
#include <QResizeEvent>

namespace tessvane {

PreviewCanvas::PreviewCanvas(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void PreviewCanvas::set_image(QImage image) {
    image_ = std::move(image);
    updateGeometry();
    show_image();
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
