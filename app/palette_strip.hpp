// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace tessvane {

/// The palette strip: a row of colour blocks, 50 pixels high, drawn from the left edge on the
/// window's dark background. It draws what it was last given, whatever its width becomes, shows
/// each block's own tooltip over that block (the strip's tooltip elsewhere), and tells which block
/// the left mouse button clicked.
class PaletteStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int HEIGHT = 50;
    /// The narrowest the window lays the strip out: enough to tell four colours apart.
    static constexpr int MIN_WIDTH = 200;

    struct Block {
        QColor color;
        QString tip;
    };

    explicit PaletteStrip(QWidget* parent = nullptr);

    /// Block i covers the pixels with i * block_width <= x < (i + 1) * block_width; the background
    /// stays visible to the right of the last block.
    void set_blocks(std::vector<Block> blocks, int block_width);

    /// Removes every block.
    void clear();

    /// The block under `point`, if any.
    std::optional<std::size_t> block_at(const QPoint& point) const;

signals:
    /// The left button was pressed and released on block `index`.
    void block_clicked(int index);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Block> blocks_;
    int block_width_ = 0;
    std::optional<std::size_t> pressed_;
};

}  // namespace tessvane
