#!/usr/bin/python3
"""Composes the contact sheets of docs/screens/ from zevheadless screen shots and the glyph sheets
(scripts/make-contact-sheets.sh runs it):

    contact_sheets.py grid OUT COLUMNS X0 Y0 X1 Y1 LABEL=SHOT...
        crops each shot's game field (the 224 x 288 game bitmap in the middle of the screen) to
        the box X0..X1, Y0..Y1 of the field and lays the crops out in a grid, each captioned
    contact_sheets.py items OUT
        the items beside the bullet dot, in both colours a bullet flickers in, drawn with the
        game's glyphs, palette and shadows at three sizes, over black and over a spray of bullets
"""

import os
import random
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "content", "fonts"))
import preview  # noqa: E402

FIELD_W, FIELD_H = 224, 288
GAP = 6
CAPTION = 12
BACK = (16, 16, 40)


def field(path):
    shot = Image.open(path).convert("RGB")
    x0 = (shot.width - FIELD_W) // 2
    y0 = (shot.height - FIELD_H) // 2
    return shot.crop((x0, y0, x0 + FIELD_W, y0 + FIELD_H))


def grid(out, columns, box, shots, scale=2):
    x0, y0, x1, y1 = box
    w, h = (x1 - x0) * scale, (y1 - y0) * scale
    rows = (len(shots) + columns - 1) // columns
    sheet = Image.new("RGB", (GAP + columns * (w + GAP), GAP + rows * (h + CAPTION + GAP)), BACK)
    draw = ImageDraw.Draw(sheet)
    for k, (label, path) in enumerate(shots):
        crop = field(path).crop(box).resize((w, h), Image.NEAREST)
        x = GAP + (k % columns) * (w + GAP)
        y = GAP + (k // columns) * (h + CAPTION + GAP)
        draw.text((x, y), label, fill=(255, 255, 255))
        sheet.paste(crop, (x, y + CAPTION))
    sheet.save(out)


ITEMS = [(77, "bullet"), (78, "power"), (109, "multiplier"), (90, "rapid"), (97, "calm"), (83, "special")]
BULLET_COLOURS = (250, 225)  # the two colours every bullet and item flickers between


def items(out):
    sheet = Image.open(os.path.join(ROOT, "content", "fonts", "10pt.png")).convert("L")
    glyphs = preview.cells(sheet, 10)
    # Left: each glyph in both colours; right: the items scattered in a spray of bullets.
    canvas = preview.Canvas(2 * len(ITEMS) * 14 + 8 + 132, 60)
    for k, (code, _) in enumerate(ITEMS):
        for j, colour in enumerate(BULLET_COLOURS):
            canvas.glyph_shadow(glyphs[code], 4 + (2 * k + j) * 14, 8, colour)
    rng = random.Random(7)
    spray_x = 2 * len(ITEMS) * 14 + 12
    placed = [(spray_x + 8 + k * 22, 10 + (k % 2) * 24) for k in range(len(ITEMS) - 1)]
    bullets = []
    for _ in range(400):
        if len(bullets) == 18:
            break
        x, y = spray_x + rng.randrange(112), 2 + rng.randrange(46)
        if all(abs(x - px) > 11 or abs(y - py) > 11 for px, py in placed + bullets):
            bullets.append((x, y))
    for x, y in bullets:
        canvas.glyph_shadow(glyphs[77], x, y, rng.choice(BULLET_COLOURS))
    for k, ((code, _), (x, y)) in enumerate(zip(ITEMS[1:], placed)):
        canvas.glyph_shadow(glyphs[code], x, y, BULLET_COLOURS[k % 2])
    small = canvas.img.convert("RGB")
    scales = (1, 2, 4)
    width = max(small.width * s for s in scales) + 2 * GAP
    height = sum(small.height * s + CAPTION + GAP for s in scales) + GAP
    out_img = Image.new("RGB", (width, height), BACK)
    draw = ImageDraw.Draw(out_img)
    y = GAP
    names = "  ".join(name for _, name in ITEMS)
    for s in scales:
        draw.text((GAP, y), f"x{s}: {names}; then among bullets", fill=(255, 255, 255))
        out_img.paste(small.resize((small.width * s, small.height * s), Image.NEAREST), (GAP, y + CAPTION))
        y += small.height * s + CAPTION + GAP
    out_img.save(out)


def main(argv):
    if len(argv) >= 8 and argv[1] == "grid":
        box = tuple(int(v) for v in argv[4:8])
        shots = [tuple(a.split("=", 1)) for a in argv[8:]]
        grid(argv[2], int(argv[3]), box, shots)
    elif len(argv) == 3 and argv[1] == "items":
        items(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
