// SPDX-License-Identifier: GPL-3.0-or-later
#include "score_dialog.hpp"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "screen_fit.hpp"

namespace tessvane {

// Presents the scores of a pattern against a photo: the composite picture, a table with a column
// for each width, and the advice. The constructor builds the widgets and then fills them through
// show_scores(), which also serves every later refresh. The dialog scores nothing itself: it emits
// width_chosen or colors_requested, and whoever handles them is expected to pass new results to
// show_scores(). The table's rows pair score_row_names() with score_column() by position alone.
QImage picture_image(const RgbPicture& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height),
                 QImage::Format_RGB888);
    for (std::size_t y = 0; y < picture.height; ++y) {
        // RGB888 rows are padded to a multiple of four bytes (5 pixels take 15 bytes but 16 in
        // memory), while the source rows are packed, so each row's start is looked up apart.
        uchar* row = image.scanLine(static_cast<int>(y));
        const double* from = picture.rgb.data() + y * picture.width * 3;
        for (std::size_t i = 0; i < picture.width * 3; ++i) {
            // Rounded first, then held to a byte's range: 255.6 becomes 256 and then 255, and -0.7
            // becomes -1 and then 0. Without the clamp such values would wrap round in the cast.
            row[i] = static_cast<uchar>(std::clamp(std::lround(from[i]), 0L, 255L));
        }
    }
    return image;
}

// A name added, removed or moved here needs the same change in score_column(), since nothing
// checks that the two lists agree.
QStringList score_row_names() {
    return {QStringLiteral("Blend"),           QStringLiteral("Colour fit"),
            QStringLiteral("Texture fit"),     QStringLiteral("Edges fit"),
            QStringLiteral("Grain"),           QStringLiteral("Contrast"),
            QStringLiteral("Colour distance"), QStringLiteral("Texture distance"),
            QStringLiteral("Edges broken")};
}

QStringList score_column(const BlendScore& score) {
    const auto whole = [](double value) { return QString::number(value, 'f', 0); };
    const auto two = [](double value) { return QString::number(value, 'f', 2); };
    // The grain is a base-2 logarithm: 1 reads as 2.00 times coarser, while -1 gives 0.5, which is
    // turned over to read as 2.00 times finer. Zero reads as 1.00 times coarser.
    const double grain = std::exp2(score.grain);
    const QString grain_text = grain >= 1.0 ? QStringLiteral("%1\u00d7 coarser").arg(two(grain))
                                            : QStringLiteral("%1\u00d7 finer").arg(two(1.0 / grain));
    const QString none = QStringLiteral("\u2014");
    // In the order of score_row_names(). A fit whose term does not count shows a dash instead of a
    // number, but the distances at the end are shown regardless.
    return {whole(score.blend),
            score.color_counts ? whole(score.color_fit) : none,
            score.texture_counts ? whole(score.texture_fit) : none,
            score.edges_count ? whole(score.edges_fit) : QStringLiteral("\u2014"),
            grain_text,
            QStringLiteral("%1\u00d7").arg(two(score.contrast)),
            two(score.color),
            two(score.texture),
            two(score.edges)};
}

ScoreDialog::ScoreDialog(const QImage& composite, std::span<const double> widths,
                         double shown_width, std::span<const BlendScore> scores,
                         const std::vector<std::string>& advice, const QString& photo_name,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("score_dialog"));
    setWindowTitle(QStringLiteral("Score Against %1").arg(photo_name));
    auto* layout = new QVBoxLayout(this);
    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("composite"));
    layout->addWidget(picture);

    auto* choices = new QHBoxLayout;
    auto* width_label = new QLabel(QStringLiteral("Pattern width in the photo"), this);
    width_box = new QDoubleSpinBox(this);
    width_box->setObjectName(QStringLiteral("pattern_width"));
    width_box->setRange(LEAST_WIDTH, LARGEST_WIDTH);
    // The box rounds what it is given to two decimals, so chosen_width() can differ slightly from
    // a finer width passed to show_scores().
    width_box->setDecimals(2);
    width_box->setSingleStep(0.05);
    // Each width is scored anew: only a finished entry asks for it, not every digit typed.
    width_box->setKeyboardTracking(false);
    width_box->setToolTip(
        QStringLiteral("The pattern's width as a part of the photo's, shown filled in above and "
                       "scored beside the far and near widths"));
    width_label->setBuddy(width_box);
    auto* take_colors = new QPushButton(QStringLiteral("Take the Photo's Colours"), this);
    take_colors->setObjectName(QStringLiteral("take_colours"));
    take_colors->setToolTip(
        QStringLiteral("The pattern's colours and shares become the photo's dominant colours, "
                       "as many as the colour count (one step, undone by Undo)"));
    choices->addWidget(width_label);
    choices->addWidget(width_box);
    choices->addStretch(1);
    choices->addWidget(take_colors);
    layout->addLayout(choices);
    // One signal is passed straight on as the other, so any change of the box's value that is not
    // blocked asks for a new scoring.
    connect(width_box, &QDoubleSpinBox::valueChanged, this, &ScoreDialog::width_chosen);
    connect(take_colors, &QPushButton::clicked, this, &ScoreDialog::colors_requested);

    table = new QTableWidget(this);
    table->setObjectName(QStringLiteral("widths"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // With no scroll bars, rows beyond the table's height would be out of sight, so show_scores()
    // sets a minimum height that holds them all.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(table);

    auto* meaning = new QLabel(
        QStringLiteral("Width: the pattern's width as a part of the photo's, as if seen from far "
                       "(small) or near (large). Blend, 0 to 100: 100 is the photo's own "
                       "texture, 0 a plain patch of its mean colour; it combines the three fits, "
                       "each on that scale (a term counts only on photos where it tells "
                       "patterns apart; \u2014 where not). Grain: how much finer or coarser the shapes are. Contrast: as a "
                       "multiple of the photo's."),
        this);
    meaning->setWordWrap(true);
    layout->addWidget(meaning);

    advice_label = new QLabel(this);
    advice_label->setObjectName(QStringLiteral("advice"));
    advice_label->setWordWrap(true);
    advice_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(advice_label);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so clicking it emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Has to follow the creation of the picture, the width box, the table and the advice label, as
    // it writes to all four.
    show_scores(composite, widths, shown_width, scores, advice);
    fit_to_screen(*this);
}

double ScoreDialog::chosen_width() const { return width_box->value(); }

void ScoreDialog::show_scores(const QImage& composite, std::span<const double> widths,
                              double shown_width, std::span<const BlendScore> scores,
                              const std::vector<std::string>& advice) {
    // Checked before any widget is touched, so a mismatch leaves the dialog showing its earlier
    // results.
    if (widths.size() != scores.size()) {
        throw std::invalid_argument("one score a width");
    }
    picture->setPixmap(QPixmap::fromImage(composite));
    {
        // Setting a different value would emit width_chosen, and a handler that answers with
        // show_scores() would score again from inside this call. The block ends with these braces,
        // so the user's own changes are still announced.
        const QSignalBlocker quiet(width_box);
        width_box->setValue(shown_width);
    }
    const QStringList rows = score_row_names();
    // Drops the old items and headers but keeps the table's dimensions, which are set next because
    // the number of widths can change: a chosen width equal to the far or near one leaves two
    // columns instead of three.
    table->clear();
    table->setRowCount(static_cast<int>(rows.size()));
    table->setColumnCount(static_cast<int>(widths.size()));
    table->setVerticalHeaderLabels(rows);
    for (std::size_t column = 0; column < widths.size(); ++column) {
        // Exact comparison works when the caller passes the very number it put among the widths;
        // one that was recomputed or rounded might mark no column.
        const bool shown = widths[column] == shown_width;
        table->setHorizontalHeaderItem(
            static_cast<int>(column),
            new QTableWidgetItem(shown ? QStringLiteral("Width %1 (shown)").arg(widths[column])
                                       : QStringLiteral("Width %1").arg(widths[column])));
        const QStringList cells = score_column(scores[column]);
        for (int row = 0; row < cells.size(); ++row) {
            auto* item = new QTableWidgetItem(cells[row]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes it when it is cleared or replaced.
            table->setItem(row, static_cast<int>(column), item);
        }
    }
    // The sizes must be settled before the heights are added up below, or the sum would use those
    // of the earlier contents.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    // Every row shown: the table is short, and a scroll bar would hide what matters.
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row) {
        height += table->rowHeight(row);
    }
    table->setMinimumHeight(height);

    QStringList lines;
    for (const std::string& line : advice) {
        lines << QStringLiteral("\u2022 ") + QString::fromStdString(line);
    }
    advice_label->setText(lines.isEmpty()
                              ? QStringLiteral("No advice: nothing that was tried would help.")
                              : QStringLiteral("Advice:\n") + lines.join(QLatin1Char('\n')));
}

}  // namespace tessvane
