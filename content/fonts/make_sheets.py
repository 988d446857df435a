#!/usr/bin/python3
"""Regenerates the eight glyph sheets of the game from glyphs.txt and base8x8.txt.

    /usr/bin/python3 content/fonts/make_sheets.py            # writes the sheets beside this file
    /usr/bin/python3 content/fonts/make_sheets.py --check    # compares them with the files there

Every sheet is an 8-bit greyscale PNG of 16 x 16 square cells, glyph i at row i / 16 and column
i % 16, with the values 255 (ink) and 0 (empty) only: the game uses the values as mask bytes, so an
in-between value would mix bits instead of blending. Glyphs from the Debian fonts named in
glyphs.txt are taken pixel for pixel (bitmap fonts) or rendered without anti-aliasing (outline
fonts), trimmed to their ink and centred in the cell less its rightmost column and bottom row,
where the drop shadow (the glyph again at +1, +1) falls. install-font-tools.sh installs what this
script needs.
"""

import argparse
import os
import re
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from drawn import DRAWINGS  # noqa: E402
from pcf_reader import PcfFont  # noqa: E402

GRID = 16
GLYPHS = GRID * GRID
INK = 255

# Fonts whose glyph 0 must stay empty: the service screens fill every cell with glyph 0 (font 0),
# the hidden fortress core shows it (font 3), short banner strings end in it (font 6).
BLANK_ZERO_FONTS = (0, 3, 6)


class TableError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Glyph table


class FontTable:
    def __init__(self, number, filename, cell):
        self.number = number
        self.filename = filename
        self.cell = cell
        self.source = None
        self.entries = {}  # code -> (kind, value, source); kind "char", "draw" or "blank"


def parse_codes(text, where):
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", text)
    if not m:
        raise TableError(f"{where}: bad code {text!r}")
    first = int(m.group(1))
    last = int(m.group(2) or first)
    if not 0 <= first <= last < GLYPHS:
        raise TableError(f"{where}: code out of range {text!r}")
    return first, last


def parse_entry_value(value, count, where):
    """Splits "TEXT [from NAME]" into one (kind, value, source) per code."""
    source = None
    m = re.fullmatch(r"(.*?)\s+from\s+(\S+)", value)
    if m:
        value, source = m.group(1), m.group(2)
    if value == "blank":
        return [("blank", None, None)] * count
    if value.startswith("@"):
        # "@NAME" or "@NAME CHARACTER": a drawing, given the character's ink from the source.
        name, _, ch = value[1:].partition(" ")
        if count != 1 or len(ch.strip()) > 1:
            raise TableError(f"{where}: a drawing takes one code and at most one character")
        return [("draw", (name, ch.strip() or None), source)]
    if len(value) != count:
        raise TableError(f"{where}: {count} codes but {len(value)} characters in {value!r}")
    return [("char", ch, source) for ch in value]


def read_table(path):
    sources = {}
    words = {}
    fonts = {}
    section = None  # ("source", name) | ("words",) | ("font", FontTable)
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = f"{os.path.basename(path)}:{number}"
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[(\w+)(?:\s+(.*))?\]", line)
            if m:
                kind, args = m.group(1), (m.group(2) or "").split()
                if kind == "source" and len(args) == 1:
                    section = ("source", args[0])
                elif kind == "words" and not args:
                    section = ("words",)
                elif kind == "font" and len(args) == 3:
                    table = FontTable(int(args[0]), args[1], int(args[2]))
                    fonts[table.number] = table
                    section = ("font", table)
                else:
                    raise TableError(f"{where}: bad section {line!r}")
                continue
            if section is None:
                raise TableError(f"{where}: line outside a section")
            if section[0] == "source":
                sources[section[1]] = line.split()
                continue
            key, sep, value = (part.strip() for part in line.partition("="))
            if not sep:
                raise TableError(f"{where}: expected CODE = VALUE")
            if section[0] == "font" and key == "source":
                section[1].source = value
                continue
            if section[0] == "font" and key == "include":
                if value != "words":
                    raise TableError(f"{where}: only the words table can be included")
                for code, entry in words.items():
                    section[1].entries.setdefault(code, entry)
                continue
            first, last = parse_codes(key, where)
            values = parse_entry_value(value, last - first + 1, where)
            target = words if section[0] == "words" else section[1].entries
            for code, entry in zip(range(first, last + 1), values):
                target[code] = entry
    return sources, fonts


# ---------------------------------------------------------------------------------------------
# Glyph sources: each gives the ink of one character as a greyscale image (0/255), or None.


class PcfSource:
    def __init__(self, path):
        self.font = PcfFont(path)
        self.path = path

    def ink(self, ch):
        g = self.font.glyph_for_char(ch)
        if g is None or not g.rows:
            return None
        img = Image.new("L", (g.width, g.height), 0)
        img.putdata([INK if v else 0 for row in g.rows for v in row])
        return img


class OutlineSource:
    def __init__(self, path, index, pixels):
        self.font = ImageFont.truetype(path, pixels, index=index)
        self.path = path
        self.pixels = pixels

    def ink(self, ch):
        size = self.pixels * 2
        img = Image.new("L", (size, size), 0)
        draw = ImageDraw.Draw(img)
        draw.fontmode = "1"  # monochrome: no anti-aliasing
        draw.text((size // 2, size // 2), ch, font=self.font, fill=INK, anchor="mm")
        return img.point(lambda v: INK if v >= 128 else 0)


def open_source(definition, name):
    kind = definition[0]
    if kind == "pcf" and len(definition) == 2:
        return PcfSource(definition[1])
    if kind == "outline" and len(definition) == 4:
        return OutlineSource(definition[1], int(definition[2]), int(definition[3]))
    raise TableError(f"source {name}: bad definition {' '.join(definition)!r}")


# ---------------------------------------------------------------------------------------------
# The base font and its turned copy


def read_base8x8(path):
    """The hand-drawn 8 x 8 glyphs: code -> list of eight strings of '#' and '.'."""
    glyphs = {}
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.startswith("#"):
            i += 1
            continue
        m = re.match(r"0x([0-9A-Fa-f]{2})\b", line)
        if not m:
            raise TableError(f"base8x8.txt:{i + 1}: expected a glyph header, got {line!r}")
        code = int(m.group(1), 16)
        rows = lines[i + 1:i + 9]
        if len(rows) != 8 or any(not re.fullmatch(r"[#.]{8}", r) for r in rows):
            raise TableError(f"base8x8.txt:{i + 1}: glyph 0x{code:02X} needs eight rows of 8")
        if code in glyphs:
            raise TableError(f"base8x8.txt:{i + 1}: glyph 0x{code:02X} drawn twice")
        glyphs[code] = rows
        i += 9
    return glyphs


def base_sheet(glyphs):
    sheet = Image.new("L", (8 * GRID, 8 * GRID), 0)
    for code, rows in glyphs.items():
        cell = Image.new("L", (8, 8), 0)
        cell.putdata([INK if ch == "#" else 0 for row in rows for ch in row])
        sheet.paste(cell, ((code % GRID) * 8, (code // GRID) * 8))
    return sheet


def turned_sheet(base):
    """Font 7: every base glyph turned a quarter turn clockwise.

    Read top to bottom, as the game's text routines write, a column of these glyphs gives Latin
    text the way vertical Japanese sets it: turned clockwise, read with the head tilted right.
    The turn moves the empty bottom row to the left edge, so the ink is shifted back one column
    to keep the shadow's column free. The test tile is turned as a whole so that its quarters
    still join up.
    """
    sheet = Image.new("L", base.size, 0)
    for code in range(GLYPHS):
        x, y = (code % GRID) * 8, (code // GRID) * 8
        cell = base.crop((x, y, x + 8, y + 8)).transpose(Image.Transpose.ROTATE_270)
        box = cell.getbbox()
        if box and box[0] > 0:
            cell = ImageChops.offset(cell, -1, 0)
        sheet.paste(cell, (x, y))
    # Quarters 16-19: (top left, top right, bottom left, bottom right) of one 16 x 16 tile.
    tile = Image.new("L", (16, 16), 0)
    for k in range(4):
        code = 16 + k
        tile.paste(base.crop(((code % GRID) * 8, (code // GRID) * 8,
                              (code % GRID) * 8 + 8, (code // GRID) * 8 + 8)),
                   ((k % 2) * 8, (k // 2) * 8))
    tile = tile.transpose(Image.Transpose.ROTATE_270)
    for k in range(4):
        code = 16 + k
        sheet.paste(tile.crop(((k % 2) * 8, (k // 2) * 8, (k % 2) * 8 + 8, (k // 2) * 8 + 8)),
                    ((code % GRID) * 8, (code // GRID) * 8))
    return sheet


# ---------------------------------------------------------------------------------------------
# Sheets of the source-font glyphs


def place(ink, cell, what):
    """Centres the ink of a glyph in a cell, leaving the shadow's column and row free if it can."""
    out = Image.new("L", (cell, cell), 0)
    if ink is None:
        return out
    box = ink.getbbox()
    if box is None:
        return out
    ink = ink.crop(box)
    w, h = ink.size
    if w > cell or h > cell:
        raise TableError(f"{what}: {w} x {h} pixels of ink do not fit a {cell} px cell")
    usable = cell - 1
    x = (usable - w) // 2 if w <= usable else 0
    y = (usable - h) // 2 if h <= usable else 0
    out.paste(ink, (x, y))
    return out


def font_sheet(table, sources):
    cell = table.cell
    sheet = Image.new("L", (cell * GRID, cell * GRID), 0)

    def ink_of(ch, source_name, what):
        name = source_name or table.source
        if name not in sources:
            raise TableError(f"{what}: no source named {name!r}")
        ink = sources[name].ink(ch)
        if ink is None or ink.getbbox() is None:
            raise TableError(f"{what}: source {name} has no glyph for {ch!r}")
        return ink

    for code, (kind, value, source_name) in sorted(table.entries.items()):
        what = f"font {table.number} code {code}"
        if kind == "blank":
            continue
        if kind == "draw":
            drawing, ch = value
            if drawing not in DRAWINGS:
                raise TableError(f"{what}: no drawing named {drawing!r}")
            try:
                glyph = DRAWINGS[drawing](cell, ink_of(ch, source_name, what) if ch else None)
            except ValueError as e:
                raise TableError(f"{what}: {e}") from e
        else:
            glyph = place(ink_of(value, source_name, what), cell, f"{what} ({value})")
        sheet.paste(glyph, ((code % GRID) * cell, (code // GRID) * cell))
    return sheet


# ---------------------------------------------------------------------------------------------
# Checks that every sheet keeps the game's rules


def cell_of(sheet, cell, code):
    x, y = (code % GRID) * cell, (code // GRID) * cell
    return sheet.crop((x, y, x + cell, y + cell))


def check_sheet(number, sheet, cell, required):
    problems = []
    if sheet.mode != "L" or sheet.size != (cell * GRID, cell * GRID):
        problems.append(f"font {number}: {sheet.mode} {sheet.size}, expected L "
                        f"{cell * GRID} x {cell * GRID}")
    values = set(sheet.getdata())
    if not values <= {0, INK}:
        problems.append(f"font {number}: values other than 0 and 255: {sorted(values - {0, INK})}")
    if number in BLANK_ZERO_FONTS and cell_of(sheet, cell, 0).getbbox() is not None:
        problems.append(f"font {number}: glyph 0 must be empty")
    for code in required:
        if cell_of(sheet, cell, code).getbbox() is None:
            problems.append(f"font {number}: glyph {code} is empty")
    return problems


def build_all():
    definitions, tables = read_table(os.path.join(HERE, "glyphs.txt"))
    sources = {name: open_source(d, name) for name, d in definitions.items()}
    base_glyphs = read_base8x8(os.path.join(HERE, "base8x8.txt"))
    base = base_sheet(base_glyphs)
    sheets = {}
    problems = []
    for number in sorted(tables):
        table = tables[number]
        if number == 0:
            sheet = base
            required = [c for c, rows in base_glyphs.items() if "#" in "".join(rows)]
        elif number == 7:
            sheet = turned_sheet(base)
            required = [c for c, rows in base_glyphs.items() if "#" in "".join(rows)]
        else:
            sheet = font_sheet(table, sources)
            required = [c for c, (kind, _v, _s) in table.entries.items() if kind != "blank"]
        problems += check_sheet(number, sheet, table.cell, required)
        sheets[table.filename] = sheet
    if sorted(tables) != list(range(8)):
        problems.append(f"glyphs.txt: fonts {sorted(tables)}, expected 0 to 7")
    return sheets, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed sheets instead of writing them")
    parser.add_argument("--out", default=HERE, help="folder to write the sheets to")
    args = parser.parse_args()
    try:
        sheets, problems = build_all()
    except (TableError, OSError) as e:
        print(f"make_sheets: {e}", file=sys.stderr)
        return 1
    for p in problems:
        print(f"make_sheets: {p}", file=sys.stderr)
    if problems:
        return 1
    differ = []
    for filename, sheet in sheets.items():
        path = os.path.join(args.out, filename)
        if args.check:
            try:
                with Image.open(path) as old:
                    same = old.mode == "L" and old.size == sheet.size and \
                        ImageChops.difference(old, sheet).getbbox() is None
            except OSError:
                same = False
            if not same:
                differ.append(filename)
        else:
            tmp = path + ".tmp"
            sheet.save(tmp, format="PNG", optimize=True)
            os.replace(tmp, path)
    if differ:
        print("make_sheets: differs from the committed sheets: " + ", ".join(differ),
              file=sys.stderr)
        return 1
    print("make_sheets: " + ("sheets match" if args.check else "wrote " + ", ".join(sheets)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
