#!/usr/bin/python3
"""Preview sheets of the glyph fonts, drawn as the game draws them.

    /usr/bin/python3 content/fonts/preview.py [--scale 3] [--out docs/art]

For every font it writes docs/art/font<N>-preview.png: one panel per colour that the game gives
the font's glyphs, each glyph drawn over its drop shadow (the same glyph at +1, +1 in the shadow
colour of its colour) on black, with the first code of each row in the left margin and the column
(0-F) on top. Rows without any glyph are left out. The margins are written with the base font.

It also writes docs/art/scenes.png: mock-ups of the title, the title rankings, the banners and the
assembled fortress, with every caption at the place and in the colour the game uses, to judge the
art in context (the game's own screenshots come from zevheadless).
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


def vertical(canvas, font, codes, x, y, colour, shadow=True):
    """Draws a column of glyph codes top to bottom, the way the game writes its text."""
    cell = font[0].width
    if shadow:
        for k, code in enumerate(codes):
            canvas.glyph(font[code], x + 1, y + 1 + k * cell, shade(colour))
    for code in codes:
        canvas.glyph(font[code], x, y, colour)
        y += cell
    return y


def codes(text):
    """A formatted string's bytes as glyph codes (digits and spaces are ASCII codes)."""
    return [ord(c) for c in text]


def scenes(scale):
    fonts = {n: cells(Image.open(os.path.join(HERE, FONTS[n][0])).convert("L"), FONTS[n][1])
             for n in FONTS}
    logo = Image.open(os.path.join(ROOT, "content", "images", "l00.png"))
    w, h, gap = 224, 288, 8
    canvas = Canvas(4 * w + 3 * gap, h)
    canvas.fill((0, 0, canvas.img.width, h), FRAME)

    def screen(k):
        x0 = k * (w + gap)
        canvas.fill((x0, 0, x0 + w, h), 0)
        # A few stars so the art is judged over the field it is drawn on.
        seed = 7 + k
        for _ in range(90):
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            sx, sy = (seed >> 16) % w, (seed >> 4) % h
            canvas.fill((x0 + sx, sy, x0 + sx + 1, sy + 1), 41 + (seed >> 8) % 215)
        return x0

    # 1: the title phase with the HUD of a fresh credit.
    x0 = screen(0)
    key = logo.getpixel((0, 0))
    mask = logo.point(lambda v: 0 if v == key else 255).convert("L")
    canvas.img.paste(logo, (x0 + 128, 40), mask)
    vertical(canvas, fonts[3], [157, 58, 54, 177], x0 + 136, 180, 255)
    vertical(canvas, fonts[2], [160, 162, 161, 162, 32, 179, 180, 182], x0 + 70, 120, 255)
    vertical(canvas, fonts[2], [32, 32, 163, 83, 32, 164, 166, 168, 54, 56, 170], x0 + 50, 120, 255)
    vertical(canvas, fonts[5], [202], x0 + 200, 0, 70)
    y0 = 292 - 22 * 12
    y = vertical(canvas, fonts[2], [86, 87, 88, 89], x0 + 212, y0, 169)
    vertical(canvas, fonts[2], codes("1"), x0 + 212, y, 169)
    y = vertical(canvas, fonts[2], codes("    00"), x0 + 198, y0, 255)
    vertical(canvas, fonts[2], [87], x0 + 198, y, 169)
    record = [84, 85, 32] + codes("12") + [108, 32] + codes("123450") + [87]
    vertical(canvas, fonts[1], record, x0 + 214, 288 - len(record) * 10, 169)
    left = [110] + codes("1") + [108, 32, 92, 93] + codes("2")
    vertical(canvas, fonts[2], left, x0, 288 - len(left) * 12, 169)

    # 2: the score ranking scrolling in, caption and three columns.
    x0 = screen(1)
    vertical(canvas, fonts[5], [86, 87, 113, 114], x0 + 168, 28, 255)
    rows = [(0, 203, 12, 123456789), (1, 214, -3, 4567890), (2, 216, 1, 950)]
    for r, character, level, score in rows:
        x = x0 + 140 - 44 * r
        text_colour, char_colour = (252, 255) if r == 1 else (255, 70)
        y = vertical(canvas, fonts[3], [49 + r, 115, 32], x, 40, text_colour)
        y = vertical(canvas, fonts[5], [character], x - 5, y, char_colour)
        level_codes = ([32, 193] + codes(str(-level)) + [108, 32] if level < 0
                       else codes(f" {level:2d}") + [108, 32])
        vertical(canvas, fonts[2], level_codes, x + 9, y, text_colour)
        if score >= 10_000_000:
            y = vertical(canvas, fonts[2], codes(f"{score // 10_000_000:2d}"), x - 7, y, text_colour)
            y = vertical(canvas, fonts[1], [62], x - 5, y, 169) + 1
        else:
            y += 10
        if score >= 1000:
            group = (score // 1000) % 10000
            text = f"{group:04d}" if score >= 10_000_000 else f"{group:4d}"
            y = vertical(canvas, fonts[2], codes(text), x - 7, y, text_colour)
            y = vertical(canvas, fonts[1], [61], x - 5, y, 169) + 1
            tail = f"{score % 1000:03d}0"
        else:
            y += 4 * 12 + 10
            tail = f"{score % 1000:3d}0"
        vertical(canvas, fonts[2], codes(tail) + [87], x - 7, y, text_colour)

    # 3: the stage-start banner, the lives banner's second column, the side banner.
    x0 = screen(2)
    for k, code in enumerate([110] + codes("12") + [108]):
        vertical(canvas, fonts[6], [code], x0 + 115, 48 + 32 * k, 255)
    for k, code in enumerate([99, 100, 103, 104]):
        vertical(canvas, fonts[6], [code], x0 + 77, 80 + 32 * k, 255)
    for k, code in enumerate([205, 93, 111, 112]):
        vertical(canvas, fonts[6], [code], x0 + 180, 40 + 32 * k, 255)
    for k, code in enumerate([138, 0, 119, 41]):
        vertical(canvas, fonts[6], [code], x0 + 20, 53 + 32 * k, 255)

    # 4: the fortress as it stands assembled, with a formation and the player below.
    x0 = screen(3)
    for code, x, y in ((195, 93, 67), (196, 93, 81), (197, 105, 67), (198, 105, 67),
                       (199, 105, 81), (200, 117, 67), (201, 117, 81)):
        vertical(canvas, fonts[3], [code], x0 + x, y, 253)
    for k, colour in enumerate([135, 211, 175, 229, 146, 171, 107, 227, 215, 232, 242]):
        vertical(canvas, fonts[3], [79], x0 + 8 + k * 19, 150 + (k % 2) * 12, colour)
    vertical(canvas, fonts[3], [77], x0 + 60, 190, 250)
    vertical(canvas, fonts[1], [77], x0 + 90, 200, 225)
    vertical(canvas, fonts[1], [77], x0 + 108, 230, 70)
    vertical(canvas, fonts[1], [78], x0 + 140, 210, 250)
    vertical(canvas, fonts[3], [204], x0 + 104, 248, 255)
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
    path = os.path.join(args.out, "scenes.png")
    scenes(2).save(path, optimize=True)
    print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
