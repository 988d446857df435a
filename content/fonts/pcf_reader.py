"""Reads X11 PCF bitmap fonts (optionally gzipped) into per-glyph 1-bit pictures.

Only what the sheet script needs: metrics, bitmaps and the encoding table. Glyphs are looked up
by their encoded value: a byte for the Latin fonts, row * 256 + cell (JIS X 0208 style, both
from 0x21) for the two-byte kanji fonts.
"""

import gzip
import struct

PCF_PROPERTIES = 1 << 0
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5

PCF_BYTE_MASK = 1 << 2
PCF_BIT_MASK = 1 << 3
PCF_COMPRESSED_METRICS = 0x100


class Glyph:
    """One glyph: its ink picture as rows of 0/1 and where it sits against the baseline."""

    def __init__(self, rows, left, ascent, advance):
        self.rows = rows            # list of lists of 0/1, height = ascent + descent
        self.left = left            # left bearing: columns from the pen to the picture
        self.ascent = ascent        # rows of the picture above the baseline
        self.advance = advance

    @property
    def width(self):
        return len(self.rows[0]) if self.rows else 0

    @property
    def height(self):
        return len(self.rows)


class PcfFont:
    def __init__(self, path):
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            self.data = f.read()
        if self.data[:4] != b"\x01fcp":
            raise ValueError(f"{path}: not a PCF font")
        (count,) = struct.unpack_from("<i", self.data, 4)
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<iiii", self.data, 8 + 16 * i)
            self.tables[kind] = (fmt, size, offset)
        self.properties = self._read_properties()
        self.metrics = self._read_metrics()
        self.bitmaps = self._read_bitmaps()
        self._read_encodings()
        self.font_ascent = int(self.properties.get("FONT_ASCENT", 0))
        self.font_descent = int(self.properties.get("FONT_DESCENT", 0))

    def _table(self, kind):
        fmt, _size, offset = self.tables[kind]
        (fmt2,) = struct.unpack_from("<i", self.data, offset)
        endian = ">" if fmt2 & PCF_BYTE_MASK else "<"
        return fmt2, endian, offset + 4

    def _read_properties(self):
        if PCF_PROPERTIES not in self.tables:
            return {}
        fmt, e, p = self._table(PCF_PROPERTIES)
        (n,) = struct.unpack_from(e + "i", self.data, p)
        p += 4
        props = []
        for _ in range(n):
            name, is_string, value = struct.unpack_from(e + "iBi", self.data, p)
            props.append((name, is_string, value))
            p += 9
        if n & 3:
            p += 4 - (n & 3)
        (string_size,) = struct.unpack_from(e + "i", self.data, p)
        p += 4
        strings = self.data[p:p + string_size]

        def cstr(at):
            return strings[at:strings.index(b"\0", at)].decode("latin-1")

        out = {}
        for name, is_string, value in props:
            out[cstr(name)] = cstr(value) if is_string else value
        return out

    def _read_metrics(self):
        fmt, e, p = self._table(PCF_METRICS)
        metrics = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(e + "h", self.data, p)
            p += 2
            for _ in range(n):
                lb, rb, w, a, d = (b - 0x80 for b in self.data[p:p + 5])
                metrics.append((lb, rb, w, a, d))
                p += 5
        else:
            (n,) = struct.unpack_from(e + "i", self.data, p)
            p += 4
            for _ in range(n):
                lb, rb, w, a, d, _attr = struct.unpack_from(e + "hhhhhH", self.data, p)
                metrics.append((lb, rb, w, a, d))
                p += 12
        return metrics

    def _read_bitmaps(self):
        fmt, e, p = self._table(PCF_BITMAPS)
        (n,) = struct.unpack_from(e + "i", self.data, p)
        p += 4
        offsets = struct.unpack_from(e + f"{n}i", self.data, p)
        p += 4 * n
        sizes = struct.unpack_from(e + "4i", self.data, p)
        p += 16
        pad = 1 << (fmt & 3)
        msb_bit_first = bool(fmt & PCF_BIT_MASK)
        data = self.data[p:p + sizes[fmt & 3]]
        glyphs = []
        for i in range(n):
            lb, rb, _w, a, d = self.metrics[i]
            width, height = rb - lb, a + d
            stride = ((width + 7) // 8 + pad - 1) // pad * pad
            rows = []
            for y in range(height):
                row_bytes = data[offsets[i] + y * stride:offsets[i] + (y + 1) * stride]
                row = []
                for x in range(width):
                    byte = row_bytes[x // 8]
                    bit = (byte >> (7 - x % 8)) if msb_bit_first else (byte >> (x % 8))
                    row.append(bit & 1)
                rows.append(row)
            glyphs.append(rows)
        # Scan units other than one byte swap bytes within the unit; the fonts used here have
        # single-byte units, so anything else is refused rather than read wrongly.
        if (fmt >> 4) & 3:
            raise ValueError("PCF bitmaps with multi-byte scan units are not supported")
        return glyphs

    def _read_encodings(self):
        fmt, e, p = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, default = struct.unpack_from(e + "5h", self.data, p)
        p += 10
        cols = max2 - min2 + 1
        rows = max1 - min1 + 1
        indices = struct.unpack_from(e + f"{cols * rows}H", self.data, p)
        self.encoding = {}
        for r in range(rows):
            for c in range(cols):
                ix = indices[r * cols + c]
                if ix != 0xFFFF:
                    self.encoding[((min1 + r) << 8) | (min2 + c)] = ix

    def glyph(self, code):
        ix = self.encoding.get(code)
        if ix is None:
            return None
        lb, _rb, w, a, _d = self.metrics[ix]
        return Glyph(self.bitmaps[ix], lb, a, w)

    def glyph_for_char(self, ch):
        """The glyph of a Unicode character, by the font's registry (ISO 8859-1 or JIS X 0208)."""
        registry = str(self.properties.get("CHARSET_REGISTRY", "")).lower()
        if registry.startswith("jisx0208"):
            try:
                b = ch.encode("euc_jp")
            except UnicodeEncodeError:
                return None
            if len(b) != 2:
                return None
            return self.glyph(((b[0] - 0x80) << 8) | (b[1] - 0x80))
        if ord(ch) < 256:
            return self.glyph(ord(ch))
        return None
