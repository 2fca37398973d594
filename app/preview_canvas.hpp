// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <cstdint>
#include <functional>
#include <span>

namespace tessvane {

/// The preview: a label that shows an image either at one image pixel per screen pixel, centred
/// and cut off where the label is smaller (the default), or scaled as a whole to fit the label,
/// keeping its proportions. The image it was given stays as it is in both; only what is shown
/// changes. The label asks the layout for the image's own size in both, so switching never moves
/// the rest of the window.
class PreviewCanvas : public QLabel {
    Q_OBJECT

public:
    explicit PreviewCanvas(QWidget* parent = nullptr);

    /// Shows `image` in the current way.
    void set_image(QImage image);

    /// Fills its pixels, row by row.
    using Painter = std::function<void(std::span<std::uint32_t> rgb32)>;

    /// Shows a new `size` image of opaque 32-bit pixels (Format_RGB32) that `paint` fills, painted
    /// into the shown image's memory when the sizes match and nothing else holds that image (a
    /// copy on the clipboard does): a new pattern every Generate touches no fresh memory. Shows
    /// nothing when `paint` throws.
    void show_painted(QSize size, const Painter& paint);

    /// The image as it was given, whatever is shown; null before the first.
    const QImage& image() const { return image_; }

    /// Scales the image to the label (true) or shows it pixel for pixel (false).
    void set_fit(bool fit);
    bool fits() const { return fit_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// Paints the shown image and the background only around it: filling the whole area first
    /// and painting the image over it would touch every pixel twice.
    void paintEvent(QPaintEvent* event) override;

private:
    void show_image();

    QImage image_;
    bool fit_ = false;
};

}  // namespace tessvane
