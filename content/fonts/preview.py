#!/usr/bin/python3
"""Preview sheets of the glyph fonts, drawn as the game draws them.

    /usr/bin/python3 content/fonts/preview.py [--scale 3] [--out docs/art]

For every font it writes docs/art/font<N>-preview.png: one panel per colour that the game gives
the font's glyphs, each glyph drawn over its drop shadow (the same glyph at +1, +1 in the shadow
colour of its colour) on black, with the first code of each row in the left margin and the column
(0-F) on top. Rows without any glyph are left out. The margins are written with the base font.
"""

import argparse
import os

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

FONTS = {  # number: (sheet, cell, colours to show)
    0: ("chartable.png", 8, [255, 70, 250, 220, 126, 75, 225]),
    1: ("10pt.png", 10, [255, 169, 45, 70, 75, 250, 225]),
    2: ("12pt.png", 12, [255, 169, 243, 181, 77, 252, 167]),
    3: ("14pt.png", 14, [255, 135, 211, 175, 229, 146, 171, 107, 227, 215, 232, 242, 253, 220]),
    4: ("18pt.png", 18, [255, 46, 89, 113, 83, 126, 169, 236, 129, 198, 64, 177, 76, 82]),
    5: ("24pt.png", 24, [255, 70, 169, 76, 46, 220]),
    6: ("32pt.png", 32, [255, 70, 250, 220, 203, 71]),
    7: ("chartablev.png", 8, [255, 70, 250, 220]),
}
PANEL_WIDTH = 600  # unscaled pixels per row of panels
BACKGROUND = 0
FRAME = 19  # dark blue between panels


def palette():
    """The game's fixed palette: black, four 10-step ramps, then the 6 x 6 x 6 colour cube."""
    greys = [17, 34, 68, 85, 119, 136, 170, 187, 221, 238]
    pal = [(0, 0, 0)]
    pal += [(v, v, v) for v in greys]
    pal += [(0, 0, v) for v in greys]
    pal += [(0, v, 0) for v in greys]
    pal += [(v, 0, 0) for v in greys]
    for j in range(1, 216):
        pal.append(((j // 36) % 6 * 51, (j // 6) % 6 * 51, j % 6 * 51))
    assert len(pal) == 256
    return pal


def shade(c):
    """Drop-shadow colour of c: the cube colour at half level, 126 for the ramps."""
    if c == 0:
        return 0
    if c <= 40:
        return 126
    j = c - 40
    r, g, b = (j // 36) % 6, (j // 6) % 6, j % 6
    s = 40 + (r // 2) * 36 + (g // 2) * 6 + b // 2
    return 0 if s == 40 else s


class Canvas:
    """An indexed picture drawn with glyph masks, like the game's bitmap."""

    def __init__(self, width, height):
        self.img = Image.new("P", (width, height), BACKGROUND)
        flat = [v for rgb in palette() for v in rgb]
        self.img.putpalette(flat)

    def glyph(self, mask, x, y, colour):
        self.img.paste(colour, (x, y, x + mask.width, y + mask.height), mask)

    def glyph_shadow(self, mask, x, y, colour):
        self.glyph(mask, x + 1, y + 1, shade(colour))
        self.glyph(mask, x, y, colour)

    def fill(self, box, colour):
        self.img.paste(colour, box)


def cells(sheet, cell):
    return [sheet.crop(((i % 16) * cell, (i // 16) * cell, (i % 16 + 1) * cell, (i // 16 + 1) * cell))
            for i in range(256)]


def text(canvas, base, s, x, y, colour):
    for ch in s:
        canvas.glyph(base[ord(ch)], x, y, colour)
        x += 8


def preview(number, base, scale):
    name, cell, colours = FONTS[number]
    sheet = Image.open(os.path.join(HERE, name)).convert("L")
    glyphs = cells(sheet, cell)
    rows = [r for r in range(16) if any(glyphs[r * 16 + c].getbbox() for c in range(16))]
    margin = 32
    pitch = cell + 3  # room for the shadow and a gap
    panel_w = margin + 16 * pitch + 4
    panel_h = 20 + len(rows) * pitch + 4
    per_row = max(1, PANEL_WIDTH // panel_w)
    panel_rows = (len(colours) + per_row - 1) // per_row
    canvas = Canvas(per_row * panel_w + 8, 16 + panel_rows * panel_h + 4)
    text(canvas, base, f"FONT {number}: {name} {cell}x{cell}", 4, 4, 255)
    for k, colour in enumerate(colours):
        px = 4 + (k % per_row) * panel_w
        py = 16 + (k // per_row) * panel_h
        canvas.fill((px, py, px + panel_w - 4, py + 10), FRAME)
        text(canvas, base, f"COLOUR {colour}", px + 2, py + 1, 255)
        for c in range(16):
            text(canvas, base, "0123456789ABCDEF"[c], px + margin + c * pitch + (cell - 8) // 2,
                 py + 11, 126)
        for i, r in enumerate(rows):
            y = py + 20 + i * pitch
            text(canvas, base, f"{r * 16:3d}", px, y + (cell - 8) // 2, 126)
            for c in range(16):
                canvas.glyph_shadow(glyphs[r * 16 + c], px + margin + c * pitch, y, colour)
    img = canvas.img
    return img.resize((img.width * scale, img.height * scale), Image.NEAREST)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scale", type=int, default=3)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "art"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    base = cells(Image.open(os.path.join(HERE, "chartable.png")).convert("L"), 8)
    for number in FONTS:
        path = os.path.join(args.out, f"font{number}-preview.png")
        preview(number, base, args.scale).save(path, optimize=True)
        print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
