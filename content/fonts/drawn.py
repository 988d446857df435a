"""The glyphs drawn by make_sheets.py rather than taken from a font: the comet, the bullet dot and
the hit spark, the five items, the parts of the fortress and the twelve stage bosses.

Each drawing is a function of the cell size (and, for those that carry a character, of a way to
get a character's ink) that returns a 0/255 greyscale image of exactly one cell. A drawing keeps
the cell's rightmost column and bottom row free for the drop shadow unless it is meant to join
the next glyph (the fortress parts).
"""

import math

from PIL import Image, ImageChops, ImageDraw

INK = 255


def blank(cell):
    return Image.new("L", (cell, cell), 0)


def disc(img, cx, cy, r):
    """A filled round disc; drawn by distance so that small ones stay symmetric."""
    for y in range(math.floor(cy - r), math.ceil(cy + r) + 1):
        for x in range(math.floor(cx - r), math.ceil(cx + r) + 1):
            if math.hypot(x - cx, y - cy) <= r + 0.5 and 0 <= x < img.width and 0 <= y < img.height:
                img.putpixel((x, y), INK)


def ring(img, cx, cy, r, width):
    """A round ring of the given width, its outer edge at r."""
    for y in range(math.floor(cy - r), math.ceil(cy + r) + 1):
        for x in range(math.floor(cx - r), math.ceil(cx + r) + 1):
            d = math.hypot(x - cx, y - cy)
            if r - width + 0.5 < d <= r + 0.5 and 0 <= x < img.width and 0 <= y < img.height:
                img.putpixel((x, y), INK)


def mirrored(img):
    """The picture made symmetric: its left half copied onto its right (about the middle column
    of the width less the shadow's column)."""
    usable = img.width - 1
    out = img.copy()
    for y in range(img.height):
        for x in range(usable // 2 + 1):
            v = img.getpixel((x, y))
            if v:
                out.putpixel((usable - 1 - x, y), INK)
    return out


def knock_out(img, ink, cx, cy):
    """Cuts a character's ink out of a solid picture, centred on (cx, cy)."""
    box = ink.getbbox()
    ink = ink.crop(box)
    x = cx - ink.width // 2
    y = cy - ink.height // 2
    hole = Image.new("L", img.size, 0)
    hole.paste(ink, (x, y))
    return ImageChops.subtract(img, hole)


# ---------------------------------------------------------------------------------------------
# The starfield's comet, the bullet and the hit flash


def draw_comet(cell, ink=None):
    """A comet falling down the screen: a round head low in the cell, its tail fanning out above."""
    img = blank(cell)
    d = ImageDraw.Draw(img)
    usable = cell - 1
    r = max(1, usable // 5)
    cx = usable // 2
    cy = usable - 1 - r
    disc(img, cx, cy, r)
    d.line((cx, 0, cx, cy), fill=INK)
    spread = max(2, usable // 4)
    for side in (-1, 1):
        d.line((cx + side * r, cy - r - 1, cx + side * (r + spread), usable // 4), fill=INK)
    return img


def draw_dot(cell, ink=None):
    """The bullet: a round dot two thirds of the cell across, in the middle of the cell."""
    img = blank(cell)
    usable = cell - 1
    size = max(3, round(usable * 2 / 3))
    lo = (usable - size) // 2
    centre = (size - 1) / 2
    radius = size / 2
    for y in range(size):
        for x in range(size):
            # A pixel is ink when its centre lies inside the circle; the corners fall away.
            if math.hypot(x - centre, y - centre) <= radius:
                img.putpixel((lo + x, lo + y), INK)
    return img


def draw_spark(cell, ink=None):
    """The hit flash: eight rays around an empty centre."""
    img = blank(cell)
    d = ImageDraw.Draw(img)
    c = (cell - 2) // 2
    outer = c
    inner = max(2, cell // 7)
    diagonal = round(outer * 0.75)
    for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        d.line((c + dx * inner, c + dy * inner, c + dx * outer, c + dy * outer), fill=INK)
    for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        d.line((c + dx * inner, c + dy * inner, c + dx * diagonal, c + dy * diagonal), fill=INK)
    return img


# ---------------------------------------------------------------------------------------------
# Pictures drawn pixel by pixel: '#' ink, '.' empty, from the cell's top left corner.


def picture(rows, cell, name):
    if len(rows) > cell or any(len(r) > cell for r in rows):
        raise ValueError(f"drawing {name}: {max(map(len, rows))} x {len(rows)} does not fit a {cell} px cell")
    img = blank(cell)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch == "#":
                img.putpixel((x, y), INK)
    return img


def centred(rows, cell, name):
    """A picture centred in the cell less the shadow's column and row."""
    img = picture(rows, cell, name)
    w, h = max(map(len, rows)), len(rows)
    return ImageChops.offset(img, (cell - 1 - w) // 2, (cell - 1 - h) // 2)


# The items, 9 x 9: angular shapes that no round bullet dot can be taken for, each telling what
# it gives: an arrow up (more shots), a framed cross (the multiplier), a double chevron (rapid
# fire), a hollow diamond (calm) and a star (the special item).
ITEMS = {
    "item-power": [
        "....#....",
        "...###...",
        "..#####..",
        ".#######.",
        "#########",
        "...###...",
        "...###...",
        "...###...",
        "...###...",
    ],
    "item-multiplier": [
        "#########",
        "#########",
        "##.###.##",
        "###.#.###",
        "####.####",
        "###.#.###",
        "##.###.##",
        "#########",
        "#########",
    ],
    "item-rapid": [
        "....#....",
        "...###...",
        "..#####..",
        ".###.###.",
        "##.....##",
        "....#....",
        "...###...",
        "..#####..",
        ".###.###.",
    ],
    "item-calm": [
        "....#....",
        "...###...",
        "..##.##..",
        ".##...##.",
        "##.....##",
        ".##...##.",
        "..##.##..",
        "...###...",
        "....#....",
    ],
    "item-special": [
        "....#....",
        "....#....",
        "...###...",
        "#########",
        ".#######.",
        "..#####..",
        "..##.##..",
        ".##...##.",
        "##.....##",
    ],
}

# The fortress. Its six outer parts come together 12 pixels apart in two rows 14 apart: a wall
# with battlements and a keep above, two guns and a gate below. So each part's ink takes the
# first 12 columns and the whole height of its 14 px cell, and the parts join into one building
# (the parts on the right take one more column, for the building's right edge). The core waits
# in the middle while the parts arrive.
FORTRESS = {
    "fortress-wall-left": [
        "##..####..##",
        "##..####..##",
        "##..####..##",
        "############",
        "############",
        "############",
        "###.####.###",
        "###.####.###",
        "###.####.###",
        "############",
        "############",
        "############",
        "############",
        "############",
    ],
    "fortress-keep": [
        ".....##.....",
        "...######...",
        ".##########.",
        "############",
        "#####..#####",
        "#####..#####",
        "############",
        "#####..#####",
        "####....####",
        "####....####",
        "############",
        "############",
        "############",
        "############",
    ],
    "fortress-wall-right": [
        "##..####..###",
        "##..####..###",
        "##..####..###",
        "#############",
        "#############",
        "#############",
        "###.####.####",
        "###.####.####",
        "###.####.####",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
    ],
    "fortress-gun-left": [
        "############",
        "############",
        "############",
        "#####..#####",
        "#####..#####",
        "############",
        "############",
        ".##########.",
        "...######...",
        "....####....",
        "....####....",
        "....####....",
        "...######...",
        "...######...",
    ],
    "fortress-gate": [
        "############",
        "############",
        "############",
        "#####..#####",
        "####....####",
        "###......###",
        "###......###",
        "###......###",
        "###......###",
        "###......###",
        "###......###",
        "############",
        "..########..",
    ],
    "fortress-gun-right": [
        "#############",
        "#############",
        "#############",
        "#####..######",
        "#####..######",
        "#############",
        "#############",
        ".##########..",
        "...######....",
        "....####.....",
        "....####.....",
        "....####.....",
        "...######....",
        "...######....",
    ],
}

# The barrier rows that close a stage and open the next: heavy bricks that join into one wall
# across the field and down its six rows (map cells are 18 px apart and drawn without a shadow).
BARRIER = [
    "########.#########",
    "########.#########",
    "########.#########",
    "########.#########",
    "########.#########",
    "########.#########",
    "########.#########",
    "########.#########",
    "..................",
    "###.#########.####",
    "###.#########.####",
    "###.#########.####",
    "###.#########.####",
    "###.#########.####",
    "###.#########.####",
    "###.#########.####",
    "###.#########.####",
    "..................",
]

# The core: a heavy ring round an eye, which glows as the fortress powers up.
FORTRESS_CORE = [
    "....#####....",
    "..#########..",
    ".###########.",
    ".####...####.",
    "####.....####",
    "###..###..###",
    "###..###..###",
    "###..###..###",
    "####.....####",
    ".####...####.",
    ".###########.",
    "..#########..",
    "....#####....",
]


def pictures(table, cell, placing):
    def make(name):
        return lambda size, ink=None: placing(table[name], size, name) if size == cell else \
            _wrong_size(name, size, cell)
    return {name: make(name) for name in table}


def _wrong_size(name, size, cell):
    raise ValueError(f"drawing {name} is made for {cell} px cells, not {size}")


# ---------------------------------------------------------------------------------------------
# The twelve stage bosses: the zodiac's animals as heavy masks, 31 px across, each with its
# angry eyes and with its zodiac character cut out of the middle as an emblem. They are drawn
# about the middle column, the left half mirrored onto the right.

BOSS_CELL = 32
MID = 15  # the middle column of the 31 usable ones


class Mask:
    def __init__(self):
        self.img = blank(BOSS_CELL)
        self.d = ImageDraw.Draw(self.img)

    def ellipse(self, box):
        self.d.ellipse(box, fill=INK)

    def box(self, box, radius=0):
        self.d.rounded_rectangle(box, radius, fill=INK)

    def both(self, points):
        """A polygon and its mirror image."""
        self.d.polygon(points, fill=INK)
        self.d.polygon([(2 * MID - x, y) for x, y in points], fill=INK)

    def disc(self, cx, cy, r):
        disc(self.img, cx, cy, r)

    def ring(self, cx, cy, r, width):
        ring(self.img, cx, cy, r, width)

    def cut(self, box):
        ImageDraw.Draw(self.img).rectangle(box, fill=0)

    def cut_both(self, box):
        x0, y0, x1, y1 = box
        self.cut(box)
        self.cut((2 * MID - x1, y0, 2 * MID - x0, y1))

    def finish(self, ink, emblem_y, eyes_y, gap=3):
        """Cuts the emblem and the eyes (slanted slits, angry) out of the mask."""
        img = knock_out(self.img, ink, MID, emblem_y)
        d = ImageDraw.Draw(img)
        for side in (-1, 1):
            x0, x1 = MID + side * gap, MID + side * (gap + 4)
            d.line((x0, eyes_y + 1, x1, eyes_y), fill=0)
            d.line((x0, eyes_y + 2, x1 - side, eyes_y + 1), fill=0)
        return img


def boss_rat(m):
    m.ellipse((4, 6, 26, 26))
    m.disc(5, 5, 5.5)
    m.disc(25, 5, 5.5)
    m.both([(8, 20), (15, 30), (15, 20)])
    return 19, 9


def boss_ox(m):
    m.box((6, 5, 24, 26), 5)
    m.ellipse((5, 19, 25, 30))
    m.both([(0, 0), (2, 0), (5, 4), (9, 6), (9, 10), (4, 9), (1, 6)])  # horns
    m.both([(0, 12), (6, 10), (6, 15), (1, 15)])  # ears
    m.cut_both((10, 28, 11, 28))  # nostrils
    return 21, 8


def boss_tiger(m):
    m.ellipse((3, 4, 27, 29))
    m.both([(2, 0), (11, 5), (4, 12)])  # ears
    m.both([(0, 14), (4, 13), (1, 18), (5, 18), (2, 23), (6, 22), (7, 26)])  # ruff
    for y in (9, 14, 19):  # stripes
        m.d.line((3, y, 6, y + 1), fill=0)
        m.d.line((27, y, 24, y + 1), fill=0)
    m.d.line((MID, 4, MID, 6), fill=0)
    return 21, 8


def boss_rabbit(m):
    m.ellipse((4, 11, 26, 30))
    m.ellipse((5, 0, 12, 17))
    m.ellipse((18, 0, 25, 17))
    return 23, 14


def boss_dragon(m):
    m.box((7, 5, 23, 27), 4)
    m.both([(8, 6), (4, 0), (6, 0), (8, 2), (9, 0), (11, 0), (12, 5)])  # antlers
    m.both([(7, 9), (1, 8), (3, 12), (0, 14), (4, 16), (1, 19), (7, 20)])  # mane
    m.both([(7, 22), (3, 26), (0, 30), (3, 30), (8, 26)])  # whiskers
    m.cut_both((11, 27, 12, 27))
    return 19, 8


def boss_snake(m):
    m.ring(MID, 17, 13.5, 4.5)  # the outer coil
    m.disc(MID, 17, 7.5)  # the inner coil
    m.ellipse((9, 0, 21, 8))  # the head, raised over the coils
    m.cut((9, 8, 21, 8))
    m.cut_both((4, 20, 5, 21))  # where the coil turns under itself
    return 17, 2, 1


def boss_horse(m):
    m.both([(15, 4), (8, 4), (4, 8), (5, 14), (9, 21), (9, 26), (11, 30), (15, 30)])  # long face
    m.both([(5, 8), (2, 0), (5, 0), (10, 5)])  # ears
    m.ellipse((12, 2, 18, 8))  # forelock
    m.cut_both((11, 27, 12, 28))  # nostrils
    return 16, 9, 2


def boss_sheep(m):
    for x, y in ((9, 4), (15, 2), (21, 4), (6, 9), (24, 9)):  # wool
        m.disc(x, y, 4.5)
    m.ellipse((7, 5, 23, 30))
    m.ring(4, 17, 5, 3)  # curled horns
    m.ring(26, 17, 5, 3)
    return 20, 11


def boss_monkey(m):
    m.ellipse((5, 1, 25, 29))
    m.disc(3.5, 14, 4)  # ears
    m.disc(26.5, 14, 4)
    m.box((6, 8, 24, 10))  # brow
    return 20, 9


def boss_rooster(m):
    for x, y in ((10, 3), (15, 2), (20, 3)):  # comb
        m.disc(x, y, 3)
    m.ellipse((7, 4, 23, 25))
    m.both([(7, 11), (0, 15), (0, 19), (2, 23), (8, 22)])  # wings
    m.both([(11, 24), (15, 30), (15, 24)])  # beak
    return 17, 8


def boss_dog(m):
    m.ellipse((6, 2, 24, 26))
    m.ellipse((0, 3, 7, 22))  # ears
    m.ellipse((23, 3, 30, 22))
    m.ellipse((9, 18, 21, 30))  # muzzle
    return 18, 8


def boss_boar(m):
    m.ellipse((4, 3, 26, 26))
    m.both([(5, 7), (2, 0), (6, 1), (10, 4)])  # ears
    m.both([(12, 3), (14, 0), (15, 2)])  # bristles
    m.box((9, 21, 21, 30), 3)  # snout
    m.both([(8, 25), (1, 22), (0, 17), (3, 21), (8, 22)])  # tusks
    m.cut_both((12, 25, 13, 27))
    return 15, 6


BOSSES = {
    "boss-rat": boss_rat, "boss-ox": boss_ox, "boss-tiger": boss_tiger, "boss-rabbit": boss_rabbit,
    "boss-dragon": boss_dragon, "boss-snake": boss_snake, "boss-horse": boss_horse,
    "boss-sheep": boss_sheep, "boss-monkey": boss_monkey, "boss-rooster": boss_rooster,
    "boss-dog": boss_dog, "boss-boar": boss_boar,
}


def boss(name, shape):
    def make(cell, ink=None):
        if cell != BOSS_CELL:
            _wrong_size(name, cell, BOSS_CELL)
        if ink is None or ink.getbbox() is None:
            raise ValueError(f"drawing {name} needs the character of its emblem")
        m = Mask()
        return m.finish(ink, *shape(m))
    return make


DRAWINGS = {"comet": draw_comet, "dot": draw_dot, "spark": draw_spark}
DRAWINGS.update(pictures(ITEMS, 10, centred))
DRAWINGS.update(pictures(FORTRESS, 14, picture))
DRAWINGS.update(pictures({"fortress-core": FORTRESS_CORE}, 14, centred))
DRAWINGS.update(pictures({"barrier": BARRIER}, 18, picture))
DRAWINGS.update({name: boss(name, shape) for name, shape in BOSSES.items()})
