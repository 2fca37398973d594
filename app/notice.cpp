// SPDX-License-Identifier: GPL-3.0-or-later
#include "notice.hpp"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

namespace tessvane {

// Shows a message near the bottom of its parent, then fades it out. Each message restarts the
// cycle: full opacity, the single-shot wait, the fade, then hiding when the fade ends. The parent
// must not be null, as placement reads its size, which happens only when a message is shown.
Notice::Notice(QWidget* parent)
    : QLabel(parent),
      opacity(new QGraphicsOpacityEffect(this)),
      fade(new QPropertyAnimation(opacity, "opacity", this)),
      wait(new QTimer(this)) {
    setAccessibleName(QStringLiteral("Notice"));
    setStyleSheet(
        QStringLiteral("background: #2e3440; color: #eceff4; border-radius: 6px; "
                       "padding: 8px 14px;"));
    setGraphicsEffect(opacity);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    wait->setSingleShot(true);
    wait->setInterval(SHOWN_MS);
    fade->setDuration(FADE_MS);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(wait, &QTimer::timeout, fade, [this] { fade->start(); });
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::hide);
    hide();
}

void Notice::show_message(const QString& text) {
    fade->stop();
    // An interrupted fade leaves the opacity part way, a finished one at 0.
    opacity->setOpacity(1.0);
    setText(text);
    adjustSize();
    place();
    show();
    raise();
    wait->start();
}

void Notice::place() {
    const QWidget* area = parentWidget();
    // In a parent 300 wide, the notice takes at most 260.
    const int width = std::min(sizeHint().width(), area->width() - 40);
    resize(width, sizeHint().height());
    move((area->width() - width) / 2, area->height() - height() - 30);
}

}  // namespace tessvane
