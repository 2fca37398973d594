// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "area_resample.hpp"
#include "blend_score.hpp"

namespace tessvane {

/// The pattern widths the window scores at, side by side: as if seen from far, middle and near.
inline constexpr std::array<double, 3> WINDOW_PATTERN_WIDTHS = {0.1, DEFAULT_PATTERN_WIDTH, 0.5};

/// A picture of reals in 0..255 as a screen image, each channel rounded.
QImage picture_image(const RgbPicture& picture);

/// The rows of the score table, in order: each row's name and its text for one score ("Blend",
/// "Colour fit", "Texture fit", "Edges fit" (whole numbers, "—" for edges that do not count on
/// the photo), "Grain" ("1.37× coarser"), "Contrast" ("0.85×"), "Colour distance", "Texture
/// distance", "Edges broken" (two decimals)).
QStringList score_row_names();
QStringList score_column(const BlendScore& score);

/// Shows a pattern scored against a photo: the photo with the targets filled with the pattern,
/// the scores at each width side by side with what each means, and the advice. Passive: it shows
/// what it is given.
class ScoreDialog : public QDialog {
    Q_OBJECT

public:
    /// One score a width, in the order of `widths`.
    ScoreDialog(const QImage& composite, std::span<const double> widths,
                std::span<const BlendScore> scores, const std::vector<std::string>& advice,
                const QString& photo_name, QWidget* parent);
};

}  // namespace tessvane
