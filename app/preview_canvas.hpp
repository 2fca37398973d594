// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>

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

    /// The image as it was given, whatever is shown; null before the first.
    const QImage& image() const { return image_; }

    /// Scales the image to the label (true) or shows it pixel for pixel (false).
    void set_fit(bool fit);
    bool fits() const { return fit_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_image();

    QImage image_;
    bool fit_ = false;
};

}  // namespace tessvane
