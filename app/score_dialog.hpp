// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "area_resample.hpp"
#include "blend_score.hpp"

namespace tessvane {

/// A picture of reals in 0..255 as a screen image, each channel rounded.
QImage picture_image(const RgbPicture& picture);

/// "colour X", "scale Y", "edges Z" and "blend B" with two decimals, as tessvane-render prints
/// them, one a line.
QString score_lines(const BlendScore& score);

/// Shows a pattern scored against a photo: the photo with the targets filled with the pattern,
/// and the four numbers with what each means. Passive: it shows what it is given.
class ScoreDialog : public QDialog {
    Q_OBJECT

public:
    ScoreDialog(const QImage& composite, const BlendScore& score, const QString& photo_name,
                QWidget* parent);
};

}  // namespace tessvane
