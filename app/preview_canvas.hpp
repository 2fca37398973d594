// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tessvane {

/// The preview: shows an image at a zoom from fit-to-window up to MAX_ZOOM screen pixels per image
/// pixel, centred where the image is smaller than the view and
/// movable by dragging where it is larger, so that every row and column can be brought into view.
/// The mouse wheel zooms about the point under the cursor. It starts at one image pixel per
/// screen pixel, centred.
///
/// Tiled, it shows 3 x 3 copies of the image at a third of its size instead, so that repeats and
/// seams can be judged. The image it was given stays as it is in every view.
class PreviewCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr double MAX_ZOOM = 8.0;
    /// The zoom factor of one wheel notch.
    static constexpr double WHEEL_STEP = 1.25;

    explicit PreviewCanvas(QWidget* parent = nullptr);

    /// Shows `image` in the current view.
    void set_image(QImage image);

    /// Fills its pixels, row by row.
    using Painter = std::function<void(std::span<std::uint32_t> rgb32)>;

    /// Shows a new `size` image of opaque 32-bit pixels (Format_RGB32) that `paint` fills, painted
    /// into the shown image's memory when the sizes match and nothing else holds that image (a
    /// copy on the clipboard does): a new pattern every Generate touches no fresh memory. Shows
    /// nothing new when `paint` throws.
    void show_painted(QSize size, const Painter& paint);

    /// The image as it was given, whatever is shown; null before the first.
    const QImage& image() const { return image_; }

    /// What is shown at one pixel per screen pixel: the image, or its 3 x 3 tiling.
    const QImage& shown() const { return shown_; }

    /// Fits the whole shown image to the view (true), or shows it at one image pixel per screen
    /// pixel, centred (false).
    void set_fit(bool fit);
    bool fits() const { return fit_; }

    /// Shows the 3 x 3 tiling (true) or the image itself, in the zoom and at the place it was
    /// shown in before the tiling.
    void set_tiled(bool tiled);
    bool tiled() const { return tiled_; }

    /// Screen pixels per image pixel.
    double zoom() const;

    /// Zooms to `zoom` (held between fit-to-window and MAX_ZOOM) keeping the image point under
    /// `anchor`, a point of the widget, where it is.
    void zoom_about(double zoom, QPointF anchor);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// Paints the shown image and the background only around it: filling the whole area first
    /// and painting the image over it would touch every pixel twice.
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// The zoom at which the shown image fits the view.
    double fit_zoom() const;
    /// Logical pixels per shown pixel.
    double scale() const;
    /// Where the shown image's top-left corner lands, in logical pixels.
    QPointF placed_corner() const;
    /// Keeps the centre where every part of the view that can show the image does.
    void clamp_centre();
    void update_shown();

    QImage image_;
    QImage shown_;
    /// `shown_` smoothly shrunk for a zoom below one: cut straight, fine shapes break up.
    mutable QImage shrunk_;
    bool fit_ = false;
    bool tiled_ = false;
    double zoom_ = 1.0;
    /// The point of the shown image at the middle of the view.
    QPointF centre_;
    std::optional<QPointF> dragged_from_;

    /// How the image itself was shown when the tiling was turned on.
    struct View {
        bool fit;
        double zoom;
        QPointF centre;
    };
    std::optional<View> view_before_tiles_;
};

/// `image` as 3 x 3 copies, each scaled to a third of its size (rounded down).
QImage tiled_image(const QImage& image);

}  // namespace tessvane
