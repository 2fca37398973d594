// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QString>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace tessvane {

/// A message over the bottom of its parent that fades away by itself, for news that needs no
/// answer (a file was written). A new message replaces the one shown.
class Notice : public QLabel {
    Q_OBJECT

public:
    /// How long a message stays before it fades, and how long it fades.
    static constexpr int SHOWN_MS = 4000;
    static constexpr int FADE_MS = 800;

    explicit Notice(QWidget* parent);

    void show_message(const QString& text);

private:
    void place();

    QGraphicsOpacityEffect* opacity;
    QPropertyAnimation* fade;
    QTimer* wait;
};

}  // namespace tessvane
