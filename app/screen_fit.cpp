// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_fit.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace tessvane {

namespace {

/// Sizes and places a dialog whenever it is shown or its content asks for another size.
class ScreenFit : public QObject {
public:
    ScreenFit(QDialog& dialog, QScrollArea& area, QWidget& content)
        : QObject(&dialog), dialog(dialog), area(area), content(content) {}

    // Only compares pointers: the content is also sent events while the dialog is being torn
    // down, when the scroll area around it is half destroyed and must not be called.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((watched == &dialog && event->type() == QEvent::Show) ||
            (watched == &content && event->type() == QEvent::LayoutRequest)) {
            fit();
        }
        return false;
    }

private:
    void fit() {
        QWidget* parent = dialog.parentWidget();
        const QScreen* screen = parent != nullptr ? parent->screen() : dialog.screen();
        if (screen == nullptr) {
            return;
        }
        const QRect available = screen->availableGeometry();
        // The window manager's frame around the dialog; before the first showing it is not
        // known, so a title bar's height is kept free.
        const QRect outside = dialog.frameGeometry();
        const QRect inside = dialog.geometry();
        const QMargins frame =
            dialog.isVisible() && outside != inside
                ? QMargins(inside.left() - outside.left(), inside.top() - outside.top(),
                           outside.right() - inside.right(), outside.bottom() - inside.bottom())
                : QMargins(0, 40, 0, 0);
        const QSize room = available.marginsRemoved(frame).size();
        // What the dialog asks for with its content whole: the content, a scroll bar's width in
        // case one is needed after all, and the buttons below.
        const QSize whole = content.sizeHint().expandedTo(content.minimumSizeHint());
        const int below = dialog.layout()->sizeHint().height() - area.sizeHint().height();
        const int bar = area.verticalScrollBar()->sizeHint().width();
        const QSize wanted = QSize(whole.width() + bar, whole.height() + below)
                                 .expandedTo(dialog.minimumSizeHint())
                                 .boundedTo(room);
        dialog.setMaximumSize(room);
        // Never smaller than the user made it, and never larger than the screen's room.
        const QSize size = dialog.isVisible() ? wanted.expandedTo(dialog.size()).boundedTo(room)
                                              : wanted;
        dialog.resize(size);
        // Centred over its parent, then moved into the available area.
        QRect placed(QPoint(0, 0), size);
        placed.moveCenter(parent != nullptr ? parent->window()->geometry().center()
                                            : available.center());
        const QRect usable = available.marginsRemoved(frame);
        placed.moveLeft(
            std::clamp(placed.left(), usable.left(), usable.right() + 1 - size.width()));
        placed.moveTop(
            std::clamp(placed.top(), usable.top(), usable.bottom() + 1 - size.height()));
        if (!dialog.isVisible() || !available.contains(dialog.frameGeometry())) {
            dialog.move(placed.topLeft() - QPoint(frame.left(), frame.top()));
        }
    }

    QDialog& dialog;
    QScrollArea& area;
    QWidget& content;
};

}  // namespace

void fit_to_screen(QDialog& dialog) {
    QLayout* inner = dialog.layout();
    if (inner == nullptr) {
        return;
    }
    // The buttons stay below the scroll area, always in view.
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (buttons != nullptr && inner->indexOf(buttons) >= 0) {
        inner->removeWidget(buttons);
    } else {
        buttons = nullptr;
    }
    auto* content = new QWidget;
    // A layout set on another widget moves there with the widgets it lays out.
    content->setLayout(inner);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area, 1);
    if (buttons != nullptr) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(inner->contentsMargins().left(), 0,
                                inner->contentsMargins().right(),
                                inner->contentsMargins().bottom());
        row->addWidget(buttons);
        outer->addLayout(row);
    }
    auto* fit = new ScreenFit(dialog, *area, *content);
    dialog.installEventFilter(fit);
    content->installEventFilter(fit);
}

}  // namespace tessvane
