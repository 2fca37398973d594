// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette_strip.hpp"

#include <QPainter>

namespace tessvane {

namespace {

const QColor BACKGROUND(0x1c, 0x1f, 0x24);

}  // namespace

PaletteStrip::PaletteStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaletteStrip::set_blocks(std::vector<QColor> colors, int block_width) {
    colors_ = std::move(colors);
    block_width_ = block_width;
    update();
}

void PaletteStrip::clear() {
    colors_.clear();
    update();
}

void PaletteStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        painter.fillRect(static_cast<int>(i) * block_width_, 0, block_width_, HEIGHT, colors_[i]);
    }
}

}  // namespace tessvane
