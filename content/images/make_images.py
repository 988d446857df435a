#!/usr/bin/python3
"""Regenerates the five layer images and the program icon.

    /usr/bin/python3 content/images/make_images.py            # writes them beside this file
    /usr/bin/python3 content/images/make_images.py --check    # compares them with the files there

Layer images l00.png ... l04.png are 8-bit indexed PNGs whose pixel values are palette indices of
the game's fixed palette (stored as their PNG palette, so that they view correctly). The game
turns the top-left pixel's colour transparent wherever it occurs, so that colour (0, black) is
used for the background and nowhere else. l00 is the title logo: colour 255 marks exactly the
pixels that the hidden mode turns red, and nothing else in it uses 255. l01-l04 are loaded by the
game but never shown. icon.png is the program icon (RGBA).

Needs python3-pil and fonts-noto-cjk (content/fonts/install-font-tools.sh installs both).
"""

import argparse
import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
NOTO_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"

KEY = 0          # transparent: the top-left pixel of every layer image
HIDDEN_RED = 255  # the colour the hidden mode replaces with red

LOGO_WIDTH, LOGO_HEIGHT = 64, 138  # fits x 128-197, y 40-179 of the title screen
LOGO_TEXT = "是部羅"


def palette():
    """The game's fixed palette: black, four 10-step ramps (grey, blue, green, red), the cube."""
    ramp = [17, 34, 68, 85, 119, 136, 170, 187, 221, 238]
    pal = [(0, 0, 0)]
    pal += [(v, v, v) for v in ramp]
    pal += [(0, 0, v) for v in ramp]
    pal += [(0, v, 0) for v in ramp]
    pal += [(v, 0, 0) for v in ramp]
    for j in range(1, 216):
        pal.append(((j // 36) % 6 * 51, (j // 6) % 6 * 51, j % 6 * 51))
    return pal


def cube(r, g, b):
    return 40 + 36 * r + 6 * g + b


def indexed(width, height):
    img = Image.new("P", (width, height), KEY)
    img.putpalette([v for rgb in palette() for v in rgb])
    return img


def mono_text(ch, pixels, box):
    """The ink of one character rendered without anti-aliasing, centred in a box."""
    font = ImageFont.truetype(NOTO_BOLD, pixels, index=0)
    img = Image.new("L", box, 0)
    d = ImageDraw.Draw(img)
    d.fontmode = "1"
    d.text((box[0] // 2, box[1] // 2), ch, font=font, fill=255, anchor="mm")
    return img.point(lambda v: 255 if v >= 128 else 0)


def grow(mask, pixels):
    """The mask widened by the given number of pixels in every direction (square)."""
    return mask.filter(ImageFilter.MaxFilter(2 * pixels + 1)) if pixels else mask


def paint(img, mask, colour):
    img.paste(colour, (0, 0, img.width, img.height), mask)


# ---------------------------------------------------------------------------------------------
# Title logo


def title_logo():
    """是部羅, one glyph above the other, white over a blue rim and a deep shadow.

    The plate behind the glyphs is a vertical strip of blue ramp colours with a light edge: it
    keeps the logo readable over the moving starfield, and its stripes echo the scroll.
    """
    w, h = LOGO_WIDTH, LOGO_HEIGHT
    slot = (h - 6) // 3
    glyphs = Image.new("L", (w, h), 0)
    for k, ch in enumerate(LOGO_TEXT):
        ink = mono_text(ch, 42, (w, slot))
        glyphs.paste(ink, (0, 3 + k * slot), ink)
    body = glyphs
    rim = grow(body, 1)
    outer = grow(body, 2)
    shadow = ImageChops.offset(outer, 2, 2)

    img = indexed(w, h)
    # Plate: rounded strip, darker towards the top so the logo seems to rise out of the field.
    plate = Image.new("L", (w, h), 0)
    ImageDraw.Draw(plate).rounded_rectangle((6, 0, w - 7, h - 1), radius=6, fill=255)
    bands = indexed(w, h)
    d = ImageDraw.Draw(bands)
    for y in range(h):
        level = 11 + min(4, y * 5 // h)  # blue ramp 11..15
        d.line((0, y, w - 1, y), fill=level)
    for y in range(2, h, 6):  # faint scan stripes
        d.line((0, y, w - 1, y), fill=cube(0, 0, 1))
    img.paste(bands, (0, 0), plate)
    edge = ImageChops.subtract(plate, plate.filter(ImageFilter.MinFilter(3)))
    paint(img, edge, cube(1, 2, 4))

    paint(img, shadow, 41)             # deep blue shadow at +2, +2
    paint(img, outer, cube(0, 0, 2))   # dark rim
    paint(img, rim, cube(1, 3, 5))     # light blue rim
    paint(img, body, HIDDEN_RED)       # the body: white, red in the hidden mode
    return img


# ---------------------------------------------------------------------------------------------
# The four images that are loaded but never shown


def small_comet():
    img = indexed(16, 16)
    d = ImageDraw.Draw(img)
    for k, colour in enumerate((cube(0, 0, 2), cube(0, 1, 3), cube(1, 3, 5))):
        d.line((2 + k * 2, 2 + k * 2, 10, 10), fill=colour)
    d.ellipse((8, 8, 13, 13), fill=cube(5, 5, 3))
    d.point((10, 10), fill=cube(5, 5, 5))
    return img


def small_star():
    img = indexed(16, 16)
    d = ImageDraw.Draw(img)
    c = 7
    for r, colour in ((7, cube(1, 1, 3)), (5, cube(3, 3, 5)), (3, cube(5, 5, 4))):
        d.line((c - r, c, c + r, c), fill=colour)
        d.line((c, c - r, c, c + r), fill=colour)
    d.point((c, c), fill=cube(5, 5, 5))
    return img


def colour_cube():
    """The palette: the cube as six 6 x 6 tiles (one per red level), the four ramps below."""
    img = indexed(41, 8)
    for r in range(6):
        for g in range(6):
            for b in range(6):
                if (r, g, b) != (0, 0, 0):  # the cube's black is the transparent colour
                    img.putpixel((r * 7 + b, g), cube(r, g, b))
    for k in range(1, 41):
        img.putpixel((k, 7), k)
    return img


def small_mark():
    """The first glyph of the logo, small, white on blue."""
    img = indexed(20, 20)
    ImageDraw.Draw(img).rounded_rectangle((0, 0, 19, 19), radius=3, fill=13)
    img.putpixel((0, 0), KEY)
    ink = mono_text(LOGO_TEXT[0], 16, (20, 20))
    paint(img, ImageChops.offset(ink, 1, 1), 41)
    paint(img, ink, 255)
    return img


# ---------------------------------------------------------------------------------------------
# Program icon


def icon():
    """64 x 64: the logo's 是 over a night field with stars and a falling comet."""
    size = 64
    pal = palette()
    field = indexed(size, size)
    d = ImageDraw.Draw(field)
    for y in range(size):
        d.line((0, y, size - 1, y), fill=11 + y * 3 // size)  # dark blue gradient
    rng = 12345
    for _ in range(18):
        rng = (rng * 1103515245 + 12345) & 0xFFFFFFFF
        x, y = (rng >> 16) % size, (rng >> 8) % size
        field.putpixel((x, y), cube(3 + (rng & 1), 3 + (rng & 1), 5))
    for k, colour in enumerate((cube(0, 1, 3), cube(1, 2, 4), cube(3, 4, 5))):
        d.line((44 + k * 2, 3 + k * 2, 52, 11), fill=colour)
    d.ellipse((50, 9, 55, 14), fill=cube(5, 5, 4))

    ink = mono_text(LOGO_TEXT[0], 46, (size, size))
    body = ImageChops.lighter(ink, ImageChops.offset(ink, 1, 0))
    rim = grow(body, 1)
    outer = grow(body, 2)
    paint(field, ImageChops.offset(outer, 2, 2), 41)
    paint(field, outer, cube(0, 0, 2))
    paint(field, rim, cube(1, 3, 5))
    paint(field, body, 255)

    rgba = field.convert("RGB").convert("RGBA")
    # Rounded corners, hard-edged like everything else in the game.
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size - 1, size - 1), radius=10, fill=255)
    rgba.putalpha(mask)
    assert len(pal) == 256
    return rgba


# ---------------------------------------------------------------------------------------------


def check_layer(name, img):
    problems = []
    if img.mode != "P":
        problems.append(f"{name}: mode {img.mode}, expected P (indexed)")
    if img.getpixel((0, 0)) != KEY:
        problems.append(f"{name}: top-left pixel is not the transparent colour {KEY}")
    if name == "l00.png":
        if img.width > 70 or img.height > 140:
            problems.append(f"{name}: {img.size} is larger than 70 x 140")
        if HIDDEN_RED not in set(img.getdata()):
            problems.append(f"{name}: no pixel in colour {HIDDEN_RED} for the hidden mode")
    return problems


def build_all():
    layers = {
        "l00.png": title_logo(),
        "l01.png": small_mark(),
        "l02.png": small_comet(),
        "l03.png": colour_cube(),
        "l04.png": small_star(),
    }
    problems = [p for name, img in layers.items() for p in check_layer(name, img)]
    return layers, icon(), problems


def same_image(path, img):
    try:
        with Image.open(path) as old:
            if old.mode != img.mode or old.size != img.size:
                return False
            if img.mode == "P" and old.getpalette() != img.getpalette():
                return False
            return list(old.getdata()) == list(img.getdata())
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed images instead of writing them")
    parser.add_argument("--out", default=HERE)
    args = parser.parse_args()
    layers, icon_image, problems = build_all()
    for p in problems:
        print(f"make_images: {p}", file=sys.stderr)
    if problems:
        return 1
    outputs = dict(layers)
    outputs["icon.png"] = icon_image
    differ = []
    for name, img in outputs.items():
        path = os.path.join(args.out, name)
        if args.check:
            if not same_image(path, img):
                differ.append(name)
            continue
        tmp = path + ".tmp"
        # No palette optimisation: the stored values must stay the game's palette indices.
        img.save(tmp, format="PNG")
        os.replace(tmp, path)
    if differ:
        print("make_images: differs from the committed images: " + ", ".join(differ),
              file=sys.stderr)
        return 1
    print("make_images: " + ("images match" if args.check else "wrote " + ", ".join(outputs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
