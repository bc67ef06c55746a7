#!/usr/bin/python3
"""Builds the two pixel fonts of the theme from their glyph maps.

Each glyph map line gives a character and its pixel rows; the accented Latin-1
letters are composed here from a base letter and an accent. Every font pixel
becomes a square of 128 units, so at the theme's sizes (14 px for Purrlocke
Pixel, 10 px for Purrlocke Mini) one font pixel covers 2 x 2 CSS pixels.
Writes WOFF2 files to web/theme/generated/; the output is byte-for-byte
reproducible.
"""
import os
import sys
import unicodedata

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNIT = 128
HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "..", "art")
OUT = os.path.join(HERE, "..", "generated")
# 2024-01-01, fixed so the files do not change from one build to the next.
TIMESTAMP = 3786825600

FONTS = {
    "pixel": {
        "family": "Purrlocke Pixel",
        "ps": "PurrlockePixel-Regular",
        "file": "PurrlockePixel.woff2",
        "map": "pixel-font.txt",
        # Grid rows: two above the cap line, five cap rows, two below the baseline.
        "rows_above": 2,
        "cap": 5,
        "below": 2,
        "ascent": 5,
        "descent": 2,
        "x_top": 3,  # first row of the lower-case letters
        "accents_upper": {
            "grave": ["#.", ".#"],
            "acute": [".#", "#."],
            "circumflex": [".#.", "#.#"],
            "tilde": [".#.#", "#.#."],
            "diaeresis": ["#..#"],
            "ring": ["##", "##"],
        },
        "accents_lower": {
            "grave": ["#.", ".#"],
            "acute": [".#", "#."],
            "circumflex": [".#.", "#.#"],
            "tilde": [".#.#", "#.#."],
            "diaeresis": ["#..#", "...."],
            "ring": [".#.", "#.#", ".#."],
        },
        "cedilla": [".#", "#."],
    },
    "mini": {
        "family": "Purrlocke Mini",
        "ps": "PurrlockeMini-Regular",
        "file": "PurrlockeMini.woff2",
        "map": "mini-font.txt",
        "rows_above": 1,
        "cap": 4,
        "below": 1,
        "ascent": 4,
        "descent": 1,
        "x_top": 2,
        "accents_upper": {
            "grave": ["#."],
            "acute": [".#"],
            "circumflex": ["###"],
            "tilde": ["##"],
            "diaeresis": ["#.#"],
            "ring": [".#."],
        },
        "accents_lower": {
            "grave": ["#.", ".#"],
            "acute": [".#", "#."],
            "circumflex": [".#.", "#.#"],
            "tilde": [".#.#", "#.#."],
            "diaeresis": ["#.#", "..."],
            "ring": [".#.", "#.#"],
        },
        "cedilla": ["#."],
    },
}

MARKS = {
    "\u0300": "grave",
    "\u0301": "acute",
    "\u0302": "circumflex",
    "\u0303": "tilde",
    "\u0308": "diaeresis",
    "\u030a": "ring",
    "\u0327": "cedilla",
}


def covered_characters():
    """Printable ASCII and Latin-1 without the soft hyphen."""
    chars = [chr(c) for c in range(0x20, 0x7F)]
    chars += [chr(c) for c in range(0xA0, 0x100) if c != 0xAD]
    return chars


def read_map(path):
    glyphs = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("//"):
                continue
            key, _, rows = line.partition(" ")
            ch = chr(int(key[2:], 16)) if key.startswith("U+") and len(key) > 2 else key
            if len(ch) != 1:
                sys.exit(f"{path}:{number}: bad character {key!r}")
            grid = rows.split("/")
            if len({len(r) for r in grid}) != 1 or any(set(r) - set("#.") for r in grid):
                sys.exit(f"{path}:{number}: rows of {key!r} differ in width or hold other marks")
            if ch in glyphs:
                sys.exit(f"{path}:{number}: {key!r} is given twice")
            glyphs[ch] = grid
    return glyphs


class Glyph:
    """Ink cells as (column, grid row); the grid starts above the cap line."""

    def __init__(self, width, cells):
        self.width = width
        self.cells = set(cells)


def from_rows(spec, rows):
    cells = [(x, y + spec["rows_above"]) for y, row in enumerate(rows) for x, c in enumerate(row) if c == "#"]
    height = spec["cap"] + spec["below"]
    if len(rows) > height:
        raise ValueError(f"glyph has {len(rows)} rows, at most {height} fit")
    return Glyph(len(rows[0]), cells)


def compose(spec, base, mark, lower):
    """A base glyph with an accent centred over it (or a cedilla under it)."""
    if mark == "cedilla":
        accent = spec["cedilla"]
        top = spec["rows_above"] + spec["cap"]
    else:
        accent = (spec["accents_lower"] if lower else spec["accents_upper"])[mark]
        if mark == "diaeresis" and base.width < len(accent[0]):
            accent = [row[0] + "." * max(base.width - 2, 1) + row[-1] for row in accent]
        # The accent sits right above the letter's top row.
        first = spec["x_top"] if lower else spec["rows_above"]
        top = first - len(accent)
        while top < 0:
            top += 1
    aw = len(accent[0])
    width = max(base.width, aw)
    bx = (width - base.width) // 2
    ax = (width - aw) // 2 if aw < base.width or width == aw else (base.width - aw) // 2
    cells = {(x + bx, y) for x, y in base.cells}
    cells |= {(ax + x, top + y) for y, row in enumerate(accent) for x, c in enumerate(row) if c == "#"}
    return Glyph(width, cells)


def build_glyphs(spec, drawn):
    glyphs = {ch: from_rows(spec, rows) for ch, rows in drawn.items()}
    for ch in covered_characters():
        if ch in glyphs:
            continue
        decomposed = unicodedata.normalize("NFD", ch)
        if len(decomposed) != 2 or decomposed[1] not in MARKS:
            sys.exit(f"{spec['family']}: no glyph for {ch!r} (U+{ord(ch):04X})")
        base_ch = "\u0131" if decomposed[0] == "i" else decomposed[0]
        glyphs[ch] = compose(spec, glyphs[base_ch], MARKS[decomposed[1]], base_ch.islower())
    return glyphs


def outline(spec, glyph):
    """One rectangle per horizontal run of ink, in font units."""
    pen = TTGlyphPen(None)
    baseline_row = spec["rows_above"] + spec["cap"]  # first row below the baseline
    rows = {}
    for x, y in glyph.cells:
        rows.setdefault(y, []).append(x)
    for y in sorted(rows):
        xs = sorted(rows[y])
        start = prev = xs[0]
        runs = []
        for x in xs[1:]:
            if x != prev + 1:
                runs.append((start, prev))
                start = x
            prev = x
        runs.append((start, prev))
        y0 = (baseline_row - 1 - y) * UNIT
        y1 = y0 + UNIT
        for a, b in runs:
            x0, x1 = a * UNIT, (b + 1) * UNIT
            pen.moveTo((x0, y0))
            pen.lineTo((x0, y1))
            pen.lineTo((x1, y1))
            pen.lineTo((x1, y0))
            pen.closePath()
    return pen.glyph()


def build_font(key):
    spec = FONTS[key]
    glyphs = build_glyphs(spec, read_map(os.path.join(ART, spec["map"])))
    em = (spec["ascent"] + spec["descent"]) * UNIT
    names = {".notdef": ".notdef"}
    order = [".notdef"]
    cmap = {}
    for ch in sorted(glyphs, key=ord):
        name = f"uni{ord(ch):04X}"
        order.append(name)
        names[ch] = name
        if ch in covered_characters():
            cmap[ord(ch)] = name

    fb = FontBuilder(em, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    notdef = TTGlyphPen(None)
    notdef.moveTo((UNIT // 2, 0))
    notdef.lineTo((UNIT // 2, spec["ascent"] * UNIT))
    notdef.lineTo((UNIT * 7 // 2, spec["ascent"] * UNIT))
    notdef.lineTo((UNIT * 7 // 2, 0))
    notdef.closePath()
    outlines = {".notdef": notdef.glyph()}
    metrics = {".notdef": (4 * UNIT, UNIT // 2)}
    for ch, glyph in glyphs.items():
        drawn = outline(spec, glyph)
        outlines[names[ch]] = drawn
        metrics[names[ch]] = ((glyph.width + 1) * UNIT, min((x for x, _ in glyph.cells), default=0) * UNIT)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    ascent, descent = spec["ascent"] * UNIT, spec["descent"] * UNIT
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable(
        {
            "familyName": spec["family"],
            "styleName": "Regular",
            "uniqueFontIdentifier": f"{spec['ps']};1.000",
            "fullName": f"{spec['family']} Regular",
            "psName": spec["ps"],
            "version": "Version 1.000",
        }
    )
    fb.setupOS2(
        sTypoAscender=ascent,
        sTypoDescender=-descent,
        sTypoLineGap=0,
        usWinAscent=ascent,
        usWinDescent=descent,
        fsSelection=0x40 | 0x80,  # regular, use typo metrics
        achVendID="PRLK",
        version=4,
    )
    fb.setupPost()
    head = fb.font["head"]
    head.created = head.modified = TIMESTAMP
    fb.font.flavor = "woff2"
    os.makedirs(OUT, exist_ok=True)
    fb.save(os.path.join(OUT, spec["file"]))
    return len(cmap)


def main():
    counts = {key: build_font(key) for key in FONTS}
    print("fonts: " + ", ".join(f"{FONTS[k]['family']} {n} characters" for k, n in counts.items()))


if __name__ == "__main__":
    main()
