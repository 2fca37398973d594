// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

namespace tessvane {

/// The palette strip: a row of colour blocks, 50 pixels high, drawn from the left edge on the
/// window's dark background. It draws what it was last given, whatever its width becomes.
class PaletteStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int HEIGHT = 50;
    /// The narrowest the window lays the strip out: enough to tell four colours apart.
    static constexpr int MIN_WIDTH = 200;

    explicit PaletteStrip(QWidget* parent = nullptr);

    /// Block i covers the pixels with i * block_width <= x < (i + 1) * block_width; the background
    /// stays visible to the right of the last block.
    void set_blocks(std::vector<QColor> colors, int block_width);

    /// Removes every block.
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QColor> colors_;
    int block_width_ = 0;
};

}  // namespace tessvane
