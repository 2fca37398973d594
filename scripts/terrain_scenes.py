#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the two terrain scenes the README fits patterns to: leaf litter on a forest floor and dry
grass, each as a JPEG photo of 720 x 480 pixels. The scenes are made of thousands of leaves and
blades in random places, sizes and shades (Python's random numbers, seeded, so the same files come
out every time), drawn by ImageMagick's convert, then softened and given sensor noise as a camera
would.

    python3 scripts/terrain_scenes.py docs/
"""

import math
import os
import random
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 720, 480


def shade(rng, base, spread):
    """The base colour lighter or darker by about `spread` levels, its hue nearly kept."""
    light = rng.gauss(0, spread)
    return "#%02x%02x%02x" % tuple(
        max(0, min(255, int(c * (1 + light / 100) + rng.gauss(0, 3)))) for c in base)


def leaf_litter(rng):
    """Leaves of four kinds over dark soil, larger and darker in shadowed patches."""
    kinds = [((0x6b, 0x4a, 0x2b), 14), ((0x8c, 0x6a, 0x3c), 16), ((0x4a, 0x52, 0x2c), 12),
             ((0x3a, 0x2c, 0x1e), 10)]
    lines = ["fill #2a2118", "rectangle 0,0 %d,%d" % (WIDTH, HEIGHT)]
    shadows = [(rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT), rng.uniform(60, 160))
               for _ in range(7)]
    for _ in range(5200):
        x, y = rng.uniform(-20, WIDTH + 20), rng.uniform(-20, HEIGHT + 20)
        dark = sum(math.exp(-((x - sx) ** 2 + (y - sy) ** 2) / (2 * r * r)) for sx, sy, r in shadows)
        base, spread = kinds[rng.randrange(len(kinds))]
        base = tuple(c * (1.0 - 0.45 * min(dark, 1.0)) for c in base)
        length = rng.uniform(5, 18)
        lines.append("push graphic-context")
        lines.append("translate %.1f,%.1f rotate %.1f" % (x, y, rng.uniform(0, 180)))
        lines.append("fill %s" % shade(rng, base, spread))
        lines.append("ellipse 0,0 %.1f,%.1f 0,360" % (length, length * rng.uniform(0.3, 0.55)))
        lines.append("pop graphic-context")
    return lines


def dry_grass(rng):
    """Blades of straw and olive over ochre ground, in tufts leaning with the wind."""
    lines = ["fill #8a7650", "rectangle 0,0 %d,%d" % (WIDTH, HEIGHT)]
    colours = [((0xc8, 0xb0, 0x78), 18), ((0x9c, 0x88, 0x58), 16), ((0x6e, 0x6a, 0x3c), 14),
               ((0x4e, 0x44, 0x2a), 10)]
    for _ in range(420):
        tx, ty = rng.uniform(-30, WIDTH + 30), rng.uniform(-30, HEIGHT + 30)
        lean = rng.gauss(0.35, 0.25)
        for _ in range(rng.randint(12, 30)):
            base, spread = colours[rng.randrange(len(colours))]
            x0, y0 = tx + rng.gauss(0, 8), ty + rng.gauss(0, 4)
            length = rng.uniform(18, 60)
            angle = lean + rng.gauss(0, 0.3)
            x1, y1 = x0 + length * math.sin(angle), y0 - length * math.cos(angle)
            lines.append("stroke %s stroke-width %.1f" % (shade(rng, base, spread),
                                                         rng.uniform(1.0, 2.6)))
            lines.append("line %.1f,%.1f %.1f,%.1f" % (x0, y0, x1, y1))
    return lines


def draw(lines, path, seed):
    with tempfile.NamedTemporaryFile("w", suffix=".mvg", delete=False) as mvg:
        mvg.write("viewbox 0 0 %d %d\n" % (WIDTH, HEIGHT))
        mvg.write("\n".join(lines) + "\n")
    try:
        subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-seed", str(seed),
                        "mvg:" + mvg.name, "-blur", "0x0.7", "-attenuate", "0.25",
                        "+noise", "Gaussian", "-quality", "90", path], check=True)
    finally:
        os.unlink(mvg.name)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    draw(leaf_litter(random.Random(1031)), os.path.join(folder, "terrain-leaves.jpg"), 1031)
    draw(dry_grass(random.Random(2063)), os.path.join(folder, "terrain-grass.jpg"), 2063)


if __name__ == "__main__":
    main()
