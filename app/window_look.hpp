// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QBoxLayout;
class QFrame;
class QLabel;

namespace tessvane {

/// The window's dark look: the Fusion style with the colours of its frames, labels, buttons and
/// controls.
struct WindowLook {
    QPalette frame;
    QPalette label;
    QPalette button;
    QPalette control;

    /// Sets the application's style to Fusion and derives the looks from its palette.
    static WindowLook applied();
};

/// The dark background of the frames and of the palette strip.
inline const QColor DARK_BACKGROUND(0x1c, 0x1f, 0x24);

/// `layout` without margins or spacing: every gap in the window is an explicit spacing.
template <typename Layout>
Layout* tight(Layout* layout) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

/// A dark frame added to `parent`.
QFrame* add_frame(QBoxLayout& parent, const WindowLook& look);

/// A label on the dark background, added to `parent` on the left.
QLabel* add_label(QBoxLayout& parent, const QString& text, const WindowLook& look);

}  // namespace tessvane
