// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_look.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

namespace tessvane {

namespace {

const QColor LABEL_TEXT(0xd8, 0xde, 0xe9);
const QColor BUTTON_BACKGROUND(0x2e, 0x34, 0x40);
const QColor BUTTON_TEXT(0xec, 0xef, 0xf4);

}  // namespace

WindowLook WindowLook::applied() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QPalette theme = QApplication::palette();
    WindowLook look;

    look.frame = theme;
    look.frame.setColor(QPalette::Window, DARK_BACKGROUND);

    look.label = look.frame;
    look.label.setColor(QPalette::WindowText, LABEL_TEXT);

    look.button = theme;
    look.button.setColor(QPalette::Button, BUTTON_BACKGROUND);
    look.button.setColor(QPalette::ButtonText, BUTTON_TEXT);

    // Palettes propagate to children; with every role set, sliders, the entry, the menu and the
    // separators keep the theme's colours inside the dark frames.
    look.control = theme;
    look.control.setResolveMask(~QPalette::ResolveMask{0});
    return look;
}

QFrame* add_frame(QBoxLayout& parent, const WindowLook& look) {
    auto* frame = new QFrame;
    frame->setPalette(look.frame);
    frame->setAutoFillBackground(true);
    parent.addWidget(frame);
    return frame;
}

QLabel* add_label(QBoxLayout& parent, const QString& text, const WindowLook& look) {
    auto* label = new QLabel(text);
    label->setPalette(look.label);
    label->setAutoFillBackground(true);
    parent.addWidget(label, 0, Qt::AlignLeft);
    return label;
}

}  // namespace tessvane
