// SPDX-License-Identifier: GPL-3.0-or-later
#include "score_dialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tessvane {

QImage picture_image(const RgbPicture& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height),
                 QImage::Format_RGB888);
    for (std::size_t y = 0; y < picture.height; ++y) {
        uchar* row = image.scanLine(static_cast<int>(y));
        const double* from = picture.rgb.data() + y * picture.width * 3;
        for (std::size_t i = 0; i < picture.width * 3; ++i) {
            row[i] = static_cast<uchar>(std::clamp(std::lround(from[i]), 0L, 255L));
        }
    }
    return image;
}

QString score_lines(const BlendScore& score) {
    const auto number = [](double value) { return QString::number(value, 'f', 2); };
    return QStringLiteral("colour %1\nscale %2\nedges %3\nblend %4")
        .arg(number(score.color), number(score.scale), number(score.edges), number(score.blend));
}

ScoreDialog::ScoreDialog(const QImage& composite, const BlendScore& score,
                         const QString& photo_name, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("score_dialog"));
    setWindowTitle(QStringLiteral("Score Against %1").arg(photo_name));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("composite"));
    picture->setPixmap(QPixmap::fromImage(composite));
    layout->addWidget(picture);
    auto* numbers = new QLabel(score_lines(score), this);
    numbers->setObjectName(QStringLiteral("numbers"));
    numbers->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(numbers);
    auto* meaning = new QLabel(
        QStringLiteral("Colour: how far the pattern's colours are from the photo's (lower is "
                       "better). Scale: how much finer or coarser its grain is, in doublings "
                       "(lower is better). Edges: how much the photo's edges break the targets' "
                       "outlines (higher is better). Blend: the three in one, 0 to 100 (higher is "
                       "better)."),
        this);
    meaning->setWordWrap(true);
    layout->addWidget(meaning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace tessvane
