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

class QDoubleSpinBox;
class QLabel;
class QTableWidget;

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

/// Shows a pattern scored against a photo: the photo with the targets filled with the pattern at
/// one width, the scores at each width side by side with what each means, and the advice; the
/// width shown can be set, and the photo's colours taken. Passive: it shows what it is given and
/// says what the user asks for.
class ScoreDialog : public QDialog {
    Q_OBJECT

public:
    /// The least and largest pattern width that can be set, as a part of the photo's width.
    static constexpr double LEAST_WIDTH = 0.05;
    static constexpr double LARGEST_WIDTH = 1.0;

    /// One score a width, in the order of `widths`; `composite` shows `shown_width`, one of them.
    ScoreDialog(const QImage& composite, std::span<const double> widths, double shown_width,
                std::span<const BlendScore> scores, const std::vector<std::string>& advice,
                const QString& photo_name, QWidget* parent);

    /// Shows other scores, as the constructor does, and `shown_width` in its box without saying
    /// it was chosen.
    void show_scores(const QImage& composite, std::span<const double> widths, double shown_width,
                     std::span<const BlendScore> scores, const std::vector<std::string>& advice);

    /// The pattern width in its box.
    double chosen_width() const;

signals:
    /// The user set the pattern's width in the photo.
    void width_chosen(double width);
    /// The user asked for the photo's colours to be the pattern's.
    void colors_requested();

private:
    QLabel* picture = nullptr;
    QTableWidget* table = nullptr;
    QDoubleSpinBox* width_box = nullptr;
    QLabel* advice_label = nullptr;
};

}  // namespace tessvane
