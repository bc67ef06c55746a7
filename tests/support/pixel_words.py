#!/usr/bin/python3
"""Finds words of the theme's pixel faces in a screenshot, drawn whole.

    pixel_words.py IMAGE FACE SIZE WORD...

FACE is "pixel" or "mini" (the faces the font build makes from the glyph
maps), SIZE the screen pixels one font pixel should cover. Each word is laid
out from its glyphs, every font pixel a SIZE x SIZE square, with a blank font
pixel around its ink; the screenshot's dark pixels (words, outlines: darker
than 30 % grey) must hold that picture exactly somewhere. A glyph drawn at a
size between two whole ones, or off the pixel grid, merges or drops rows and
columns and grey edges, and is not found. Prints where each word is; exits 1
naming the words that are not there.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_FONTS = os.path.join(HERE, "..", "..", "web", "theme", "tools", "build-fonts.py")


def dark_rows(image):
    """The picture as strings of "#" (dark) and "." (the rest), top down."""
    pbm = subprocess.run(
        ["convert", image, "-colorspace", "gray", "-threshold", "30%", "-compress", "none", "pbm:-"],
        check=True, capture_output=True,
    ).stdout.split()
    assert pbm[0] == b"P1", "not a plain PBM"
    width, height = int(pbm[1]), int(pbm[2])
    bits = b"".join(pbm[3:])
    # A plain PBM's 1 is black.
    return [bits[y * width:(y + 1) * width].decode().replace("1", "#").replace("0", ".") for y in range(height)]


def word_rows(face, word, size):
    """The word's ink with one blank font pixel around it, at `size`."""
    grid = None
    for ch in word:
        glyph = face["glyphs"].get(f"{ord(ch):04X}")
        if glyph is None:
            sys.exit(f"pixel_words.py: the face has no {ch!r}")
        cells = [row + "." for row in glyph["rows"]]
        grid = cells if grid is None else [a + b for a, b in zip(grid, cells)]
    inked = [y for y, row in enumerate(grid) if "#" in row]
    cols = [x for row in grid for x, c in enumerate(row) if c == "#"]
    x0, x1 = min(cols), max(cols)
    rows = ["." + row[x0:x1 + 1] + "." for row in grid[inked[0]:inked[-1] + 1]]
    blank = "." * len(rows[0])
    rows = [blank] + rows + [blank]
    return ["".join(c * size for c in row) for row in rows for _ in range(size)]


def find(picture, pattern):
    """Where the picture holds the pattern, as (x, y), or None. The search
    starts from the pattern's first row of ink."""
    key = next(i for i, row in enumerate(pattern) if "#" in row)
    for y in range(len(picture) - len(pattern) + 1):
        at = picture[y + key].find(pattern[key])
        while at >= 0:
            if all(picture[y + i][at:at + len(row)] == row for i, row in enumerate(pattern)):
                return at, y
            at = picture[y + key].find(pattern[key], at + 1)
    return None


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    image, key, size, words = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    faces = json.loads(subprocess.run(["/usr/bin/python3", BUILD_FONTS, "--glyphs"], check=True,
                                      capture_output=True, text=True).stdout)
    picture = dark_rows(image)
    missing = []
    for word in words:
        found = find(picture, word_rows(faces[key], word, size))
        if found:
            print(f"{word!r} whole at {size} px a font pixel at ({found[0]}, {found[1]})")
        else:
            missing.append(word)
    if missing:
        print(f"not drawn whole at {size} px a font pixel: {', '.join(map(repr, missing))}")
        sys.exit(1)


if __name__ == "__main__":
    main()
