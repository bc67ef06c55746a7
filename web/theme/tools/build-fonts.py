#!/usr/bin/python3
"""Builds the two pixel fonts of the theme from their glyph maps.

A glyph map (web/theme/art/*-font.txt) draws each glyph as pixel rows; the
accented letters are composed here from a base letter and the accents the map
draws, following the characters' canonical decompositions (or a composition
the map spells out). Every font pixel becomes a square of 128 units, so at the
theme's sizes (14 px for Purrlocke Pixel, 10 px for Purrlocke Mini) one font
pixel covers 2 x 2 CSS pixels.

Writes WOFF2 files to web/theme/generated/; the output is byte-for-byte
reproducible. `--glyphs` prints every composed glyph as JSON instead (the
page tests compare the rendered text with it) and writes nothing.
"""
import json
import os
import re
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
        # Grid rows: two for accents above the cap line, five cap rows, two
        # below the baseline. At the theme's line height (18 px, nine font
        # pixels) one line's grid never reaches into the next one's.
        "rows_above": 2,
        "cap": 5,
        "below": 2,
        "gap": 1,  # blank rows between a letter and its accent, where they fit
        # Over a lower-case letter accents start no higher than this row, so
        # that an accented capital stands a row above its lower-case letter.
        "lower_top": 1,
    },
    "mini": {
        "family": "Purrlocke Mini",
        "ps": "PurrlockeMini-Regular",
        "file": "PurrlockeMini.woff2",
        "map": "mini-font.txt",
        # One accent row, four cap rows, one below: six rows, the theme's
        # 12 px mini line height.
        "rows_above": 1,
        "cap": 4,
        "below": 1,
        "gap": 1,
        "lower_top": 0,
        # A capital whose top is one bar keeps its full height under these
        # accents, drawn in the one row above it. Under the others (grave,
        # which in one row would be the acute's mirror, circumflex, breve,
        # tilde, ring, double acute), and where the letter opens at the top
        # (A, H, N, U: a one-row accent would run into its stems), it takes
        # its three-row form and the two-row accent.
        "tall_under": {"acute", "dot", "macron", "diaeresis", "caron"},
    },
}

# Combining marks of the canonical decompositions, by the accent names the
# glyph maps draw. Marks below the letter are placed under its baseline.
MARKS = {
    "\u0300": "grave",
    "\u0301": "acute",
    "\u0302": "circumflex",
    "\u0303": "tilde",
    "\u0304": "macron",
    "\u0306": "breve",
    "\u0307": "dot",
    "\u0308": "diaeresis",
    "\u030a": "ring",
    "\u030b": "doubleacute",
    "\u030c": "caron",
    "\u0326": "commabelow",
    "\u0327": "cedilla",
    "\u0328": "ogonek",
}
BELOW = {"cedilla", "commabelow", "ogonek"}
# Letters that lose their dot under an accent.
DOTLESS = {"i": "\u0131", "j": "\u0237", "\u0456": "\u0131", "\u0458": "\u0237"}

# Latin letters beyond U+0135 that both faces draw: the rest of Latin
# Extended-A, the schwa, the florin, the pinyin tone letters, G with caron,
# the Romanian comma-below letters, dotless j and the capital sharp s.
FURTHER_LATIN = (
    list(range(0x0136, 0x0180))
    + [0x018F, 0x0192]
    + list(range(0x01CD, 0x01DD))
    + [0x01E6, 0x01E7]
    + list(range(0x0218, 0x021C))
    + [0x0237, 0x0259, 0x1E9E]
)


# Signs the pages write in these faces: dashes, curly quotes, the ellipsis,
# the bullet, angle quotes, arrows, minus, infinity, the midline ellipsis, the
# triangles of menus and disclosures, the star, hearts, flag and check mark.
SIGNS = [
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x2039, 0x203A,
    0x2190, 0x2191, 0x2192, 0x2193, 0x2197, 0x2212, 0x221E, 0x22EF,
    0x25B2, 0x25B6, 0x25B8, 0x25BE, 0x25C0, 0x2605, 0x2661, 0x2665, 0x2691, 0x2713,
]


def covered_characters():
    """Printable ASCII, Latin-1 without the soft hyphen, U+0100-U+0135, the
    further Latin letters, Cyrillic U+0400-U+0471 and U+0490-U+0491, and the
    signs."""
    codes = list(range(0x20, 0x7F))
    codes += [c for c in range(0xA0, 0x100) if c != 0xAD]
    codes += list(range(0x100, 0x136))
    codes += FURTHER_LATIN
    codes += list(range(0x400, 0x472))
    codes += [0x490, 0x491]
    codes += SIGNS
    return [chr(c) for c in codes]


class MapError(Exception):
    pass


def parse_char(token):
    if token.startswith("U+") and len(token) > 2:
        return chr(int(token[2:], 16))
    if len(token) != 1:
        raise MapError(f"bad character {token!r}")
    return token


def parse_rows(token):
    grid = token.split("/")
    if len({len(r) for r in grid}) != 1 or any(set(r) - set("#.") for r in grid):
        raise MapError(f"rows {token!r} differ in width or hold other marks")
    return grid


class GlyphMap:
    """The glyphs, variants, accents and compositions one map file gives.

    Lines (blank lines and lines starting with // are skipped):
      K rows          a glyph; rows run down from the cap line, "/" between them
      K ^N rows       the rows start N rows above the cap line (vN: below it)
      K.short vN rows a shorter form used under accents that do not fit above K
      K =B            K draws as B
      K =B+m1+m2      K is B with the named accents (in place of its decomposition)
      K =B.short+m    K is the short form of B with the named accents
      @name rows      an accent; @name.cap is the form over capitals. An accent
                      may be given in several widths; the widest that fits the
                      letter is used.
    K is the character itself or U+XXXX.
    """

    def __init__(self, path):
        self.path = path
        self.drawn = {}  # key -> (start row relative to the cap line, rows)
        self.aliases = {}  # char -> char
        self.recipes = {}  # char -> (base char, [accent names], short form only)
        self.accents = {}  # name -> [rows, ...]
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line.strip() or line.startswith("//"):
                    continue
                try:
                    self.read_line(line)
                except MapError as e:
                    raise MapError(f"{path}:{number}: {e}") from None

    def read_line(self, line):
        tokens = line.split()
        if tokens[0].startswith("@") and len(tokens[0]) > 1:
            if len(tokens) != 2:
                raise MapError("an accent takes one set of rows")
            self.accents.setdefault(tokens[0][1:], []).append(parse_rows(tokens[1]))
            return
        key = tokens[0]
        variant = ""
        if key.endswith(".short") and len(key) > len(".short"):
            key, variant = key[: -len(".short")], ".short"
        ch = parse_char(key)
        name = ch + variant
        if name in self.drawn or name in self.aliases or name in self.recipes:
            raise MapError(f"{key!r} is given twice")
        rest = tokens[1:]
        if len(rest) == 1 and rest[0].startswith("=") and len(rest[0]) > 1 and not variant:
            body = rest[0][1:]
            match = re.match(r"U\+[0-9A-F]{4,6}|.", body)
            base = parse_char(match.group(0))
            tail = body[match.end():]
            short = tail.startswith(".short+")
            if short:
                tail = tail[len(".short"):]
            accents = tail.split("+")[1:]
            if tail and not tail.startswith("+"):
                raise MapError(f"{key!r}: bad composition {body!r}")
            if accents:
                self.recipes[ch] = (base, accents, short)
            else:
                self.aliases[ch] = base
            return
        start = 0
        if len(rest) == 2 and rest[0][:1] in "^v" and rest[0][1:].isdigit():
            start = int(rest[0][1:]) * (-1 if rest[0][0] == "^" else 1)
            rest = rest[1:]
        if len(rest) != 1:
            raise MapError(f"{key!r}: expected one set of rows")
        self.drawn[name] = (start, parse_rows(rest[0]))


class Glyph:
    """Ink cells as (column, grid row); grid row 0 is the top accent row."""

    def __init__(self, width, cells):
        self.width = width
        self.cells = frozenset(cells)

    def top(self):
        return min((y for _, y in self.cells), default=None)


class Builder:
    def __init__(self, spec, glyph_map):
        self.spec = spec
        self.map = glyph_map
        self.rows = spec["rows_above"] + spec["cap"] + spec["below"]
        self.glyphs = {}

    def fail(self, message):
        raise MapError(f"{self.spec['family']}: {message}")

    def drawn(self, name):
        start, rows = self.map.drawn[name]
        first = self.spec["rows_above"] + start
        if first < 0 or first + len(rows) > self.rows:
            self.fail(f"{name!r} reaches outside the {self.rows}-row grid")
        cells = [(x, first + y) for y, row in enumerate(rows) for x, c in enumerate(row) if c == "#"]
        return Glyph(len(rows[0]), cells)

    def glyph(self, ch, seen=()):
        if ch in self.glyphs:
            return self.glyphs[ch]
        if ch in seen:
            self.fail(f"{ch!r} is defined through itself")
        seen = seen + (ch,)
        if ch in self.map.drawn:
            g = self.drawn(ch)
        elif ch in self.map.aliases:
            g = self.glyph(self.map.aliases[ch], seen)
        elif ch in self.map.recipes:
            base, accents, short = self.map.recipes[ch]
            g = self.compose(base, accents, seen, short)
        else:
            decomposed = unicodedata.normalize("NFD", ch)
            base, marks = decomposed[0], decomposed[1:]
            if not marks or any(m not in MARKS for m in marks):
                self.fail(f"no glyph for {ch!r} (U+{ord(ch):04X})")
            g = self.compose(base, [MARKS[m] for m in marks], seen)
        self.glyphs[ch] = g
        return g

    def accent(self, name, capital, width):
        forms = (self.map.accents.get(name + ".cap") if capital else None) or self.map.accents.get(name)
        if not forms:
            return None
        fitting = [f for f in forms if len(f[0]) <= width]
        return max(fitting, key=lambda f: len(f[0])) if fitting else min(forms, key=lambda f: len(f[0]))

    def compose(self, base_ch, accents, seen, short=False):
        above = [a for a in accents if a not in BELOW]
        below = [a for a in accents if a in BELOW]
        if above and base_ch in DOTLESS:
            base_ch = DOTLESS[base_ch]
        base = self.glyph(base_ch, seen)
        result = self.place_above(base_ch, base, above, short) if above else base
        for name in below:
            result = self.place_below(result, name)
        return result

    def place_above(self, base_ch, base, names, short_only=False):
        """Accents stand over the letter, a gap apart where the grid has room.
        A letter with a short form (the mini face's capitals) keeps its full
        height under the accents the face draws in one row over capitals, and
        takes the short form under the others."""
        spec = self.spec
        short = self.short(base_ch)
        if short_only and not short:
            self.fail(f"{base_ch!r} has no short form")
        if not short:
            candidates = (base,)
        elif short_only:
            candidates = (short,)
        elif set(names) <= spec.get("tall_under", set()) and self.flat_top(base):
            candidates = (base, short)
        else:
            candidates = (short, base)
        for candidate in candidates:
            top = candidate.top()
            capital = top <= spec["rows_above"]
            stack = self.accent_stack(names, capital, candidate.width)
            height = len(stack)
            highest = 0 if capital else spec["lower_top"]
            gap = spec["gap"]
            while gap > 0 and top - gap - height < highest:
                gap -= 1
            first = top - gap - height
            if first < 0:
                continue
            aw = len(stack[0])
            width = max(candidate.width, aw)
            bx = (width - candidate.width) // 2
            # Over a letter that rises in one stem (h, l, J) the accent
            # centres on the stem; over the rest on the letter. Acute
            # accents lean right, the rest left, when they cannot centre.
            lean = 1 if names[-1] in ("acute", "doubleacute") else 0
            crest = sorted(x + bx for x, y in candidate.cells if y == top)
            if crest[-1] == crest[0]:
                ax = min(max(crest[0] - (aw - 1 - lean) // 2, 0), width - aw)
            else:
                ax = (width - aw + lean) // 2
            cells = {(x + bx, y) for x, y in candidate.cells}
            cells |= {(ax + x, first + y) for y, row in enumerate(stack) for x, c in enumerate(row) if c == "#"}
            return Glyph(width, cells)
        self.fail(f"{'+'.join(names)} does not fit above {base_ch!r}")

    @staticmethod
    def flat_top(glyph):
        """Whether the letter's top row is one bar at least two pixels wide."""
        top = glyph.top()
        xs = sorted(x for x, y in glyph.cells if y == top)
        return len(xs) >= 2 and xs[-1] - xs[0] == len(xs) - 1

    def accent_stack(self, names, capital, width):
        stacked = self.accent("+".join(names), capital, width)
        if stacked:
            return stacked
        rows = []
        for name in names:
            form = self.accent(name, capital, width)
            if form is None:
                self.fail(f"the map draws no accent {name!r}")
            rows = form + rows if rows else list(form)
            if len({len(r) for r in rows}) != 1:
                self.fail(f"stacked accents {'+'.join(names)} differ in width")
        return rows

    def short(self, ch):
        while ch in self.map.aliases:
            ch = self.map.aliases[ch]
        name = ch + ".short"
        return self.drawn(name) if name in self.map.drawn else None

    def place_below(self, base, name):
        spec = self.spec
        baseline_row = spec["rows_above"] + spec["cap"] - 1
        form = self.accent(name, False, base.width)
        if form is None:
            self.fail(f"the map draws no accent {name!r}")
        bottom = sorted(x for x, y in base.cells if y == baseline_row)
        if not bottom:
            self.fail(f"{name} needs a letter standing on the baseline")
        aw = len(form[0])
        if name == "ogonek":
            # Hangs from the right foot of the letter.
            ax = bottom[-1] - aw + 1
        else:
            ax = (bottom[0] + bottom[-1] + 1 - aw) // 2
        # A mark wider than the foot it hangs from widens the letter.
        shift = max(0, -ax)
        width = max(base.width + shift, ax + shift + aw)
        first = baseline_row + 1
        if first + len(form) > self.rows:
            self.fail(f"{name} reaches below the grid")
        cells = {(x + shift, y) for x, y in base.cells}
        mark = {(ax + shift + x, first + y) for y, row in enumerate(form) for x, c in enumerate(row) if c == "#"}
        if mark & cells:
            self.fail(f"{name} overlaps its letter")
        return Glyph(width, cells | mark)

    def build(self):
        for ch in covered_characters():
            self.glyph(ch)
        return {ch: self.glyphs[ch] for ch in covered_characters()}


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


def notdef(spec):
    """A hollow box on the pixel grid, four pixels wide and cap high."""
    pen = TTGlyphPen(None)
    top = spec["cap"] * UNIT
    for x0, y0, x1, y1 in ((0, 0, 4, 1), (0, 1, 1, spec["cap"] - 1), (3, 1, 4, spec["cap"] - 1), (0, spec["cap"] - 1, 4, spec["cap"])):
        pen.moveTo((x0 * UNIT, y0 * UNIT))
        pen.lineTo((x0 * UNIT, y1 * UNIT))
        pen.lineTo((x1 * UNIT, y1 * UNIT))
        pen.lineTo((x1 * UNIT, y0 * UNIT))
        pen.closePath()
    assert top > 0
    return pen.glyph()


def load(key):
    spec = FONTS[key]
    return spec, Builder(spec, GlyphMap(os.path.join(ART, spec["map"]))).build()


# Code page bits of the OS/2 table: Latin 1, Latin 2, Cyrillic, Turkish, Baltic.
CODE_PAGES = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 7)


def build_font(key):
    spec, glyphs = load(key)
    em = (spec["cap"] + spec["below"]) * UNIT
    order = [".notdef"] + [f"uni{ord(ch):04X}" for ch in sorted(glyphs, key=ord)]
    cmap = {ord(ch): f"uni{ord(ch):04X}" for ch in glyphs}

    fb = FontBuilder(em, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    outlines = {".notdef": notdef(spec)}
    metrics = {".notdef": (5 * UNIT, 0)}
    for ch, glyph in glyphs.items():
        name = cmap[ord(ch)]
        outlines[name] = outline(spec, glyph)
        metrics[name] = ((glyph.width + 1) * UNIT, min((x for x, _ in glyph.cells), default=0) * UNIT)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    # The line box holds the marks over capitals too: a box that clips its
    # text (an ellipsis, a scroller) would otherwise cut them off.
    ascent, descent = (spec["rows_above"] + spec["cap"]) * UNIT, spec["below"] * UNIT
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable(
        {
            "familyName": spec["family"],
            "styleName": "Regular",
            "uniqueFontIdentifier": f"{spec['ps']};1.100",
            "fullName": f"{spec['family']} Regular",
            "psName": spec["ps"],
            "version": "Version 1.100",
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
        ulCodePageRange1=CODE_PAGES,
        ulCodePageRange2=0,
    )
    os2 = fb.font["OS/2"]
    os2.recalcUnicodeRanges(fb.font)
    fb.setupPost()
    head = fb.font["head"]
    head.created = head.modified = TIMESTAMP
    fb.font.flavor = "woff2"
    os.makedirs(OUT, exist_ok=True)
    fb.save(os.path.join(OUT, spec["file"]))
    return len(cmap)


def dump_glyphs():
    """Every glyph of both faces as rows of the whole grid, for the tests."""
    out = {}
    for key in FONTS:
        spec, glyphs = load(key)
        rows = spec["rows_above"] + spec["cap"] + spec["below"]
        out[key] = {
            "family": spec["family"],
            "rowsAbove": spec["rows_above"],
            "cap": spec["cap"],
            "below": spec["below"],
            "glyphs": {
                f"{ord(ch):04X}": {
                    "advance": g.width + 1,
                    "rows": ["".join("#" if (x, y) in g.cells else "." for x in range(g.width)) for y in range(rows)],
                }
                for ch, g in glyphs.items()
            },
        }
    json.dump(out, sys.stdout, ensure_ascii=False)


def main():
    try:
        if sys.argv[1:] == ["--glyphs"]:
            dump_glyphs()
            return
        counts = {key: build_font(key) for key in FONTS}
    except MapError as e:
        sys.exit(str(e))
    print("fonts: " + ", ".join(f"{FONTS[k]['family']} {n} characters" for k, n in counts.items()))


if __name__ == "__main__":
    main()
