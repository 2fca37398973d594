// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette_strip.hpp"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <utility>

namespace tessvane {

namespace {

// Paints a row of equally wide colour blocks and maps mouse positions back to them. Painting,
// tooltips and clicks all place a block by its index times the block width, so a change to that
// layout must reach all of them. A press stores its block, and the next release consumes it.
const QColor BACKGROUND(0x1c, 0x1f, 0x24);

}  // namespace

PaletteStrip::PaletteStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt then skips erasing the background, so painting must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaletteStrip::set_blocks(std::vector<Block> blocks, int block_width) {
    blocks_ = std::move(blocks);
    block_width_ = block_width;
    update();
}

void PaletteStrip::clear() {
    blocks_.clear();
    update();
}

std::optional<std::size_t> PaletteStrip::block_at(const QPoint& point) const {
    // The width check prevents a division by zero. Division truncates towards zero, so x = -3
    // would otherwise land on block 0.
    if (block_width_ <= 0 || point.x() < 0 || point.y() < 0 || point.y() >= HEIGHT) {
        return std::nullopt;
    }
    // With blocks 50 wide, x = 120 gives block 2.
    const auto index = static_cast<std::size_t>(point.x() / block_width_);
    if (index >= blocks_.size()) {
        return std::nullopt;
    }
    return index;
}

bool PaletteStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<std::size_t> block = block_at(help->pos());
        const QString& tip = block ? blocks_[*block].tip : toolTip();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The block's rectangle: moving onto the next block replaces the tip.
            const QRect area =
                block ? QRect(static_cast<int>(*block) * block_width_, 0, block_width_, HEIGHT)
                      : QRect();
            QToolTip::showText(help->globalPos(), tip, this, area);
        }
        // The base class is skipped, as it would handle the strip's own tooltip itself.
        return true;
    }
    return QWidget::event(event);
}

void PaletteStrip::mousePressEvent(QMouseEvent* event) {
    // Pressing another button forgets a pending left press.
    pressed_ =
        event->button() == Qt::LeftButton ? block_at(event->position().toPoint()) : std::nullopt;
    QWidget::mousePressEvent(event);
}

void PaletteStrip::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release on the same block, as for a button.
    const std::optional<std::size_t> pressed = std::exchange(pressed_, std::nullopt);
    // Without the check on the pressed block, a press and release both outside the blocks would
    // compare equal as empty values.
    if (event->button() == Qt::LeftButton && pressed &&
        block_at(event->position().toPoint()) == pressed) {
        emit block_clicked(static_cast<int>(*pressed));
    }
    QWidget::mouseReleaseEvent(event);
}

void PaletteStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        painter.fillRect(static_cast<int>(i) * block_width_, 0, block_width_, HEIGHT,
                         blocks_[i].color);
    }
}

}  // namespace tessvane
