#!/usr/bin/env python3
"""Writes the stroke fonts fcunicode, fc1001, fc1002 and fc1003 from the Hershey fonts (.jhf)
and copies the two outline fonts beside them as fckanji and fckorean.

Usage: hershey_stroke_fonts.py HERSHEY_DIR IPA_FONT NANUM_FONT OUT_DIR
Each file is written beside its target and renamed over it, as build trees share the folder.
"""
import os
import shutil
import struct
import sys
import tempfile

# Target file, Hershey face.
FACES = [
    ("fcunicode", "rowmans.jhf"),
    ("fc1001", "futural.jhf"),
    ("fc1002", "scripts.jhf"),
    ("fc1003", "rowmand.jhf"),
]
FIRST_CODE = 32
GLYPH_COUNT = 95  # 32 to 126, the order of the Hershey files
# Hershey capitals stand on y = 9 and reach up to y = -12 (y grows downwards).
BASELINE = 9
CAP_HEIGHT = 21
PEN_UP = 127
END = -128


def read_jhf(path):
    """Glyphs in file order: (left bearing, right bearing, strokes as lists of (x, y))."""
    with open(path, "rb") as f:
        data = f.read().decode("ascii").replace("\r", "").replace("\n", "")
    glyphs = []
    pos = 0
    while pos + 8 <= len(data) and len(glyphs) < GLYPH_COUNT:
        count = int(data[pos + 5:pos + 8])
        pairs = data[pos + 8:pos + 8 + 2 * count]
        pos += 8 + 2 * count
        left = ord(pairs[0]) - ord("R")
        right = ord(pairs[1]) - ord("R")
        strokes, current = [], []
        for i in range(2, len(pairs), 2):
            if pairs[i:i + 2] == " R":
                strokes.append(current)
                current = []
                continue
            current.append((ord(pairs[i]) - ord("R"), ord(pairs[i + 1]) - ord("R")))
        strokes.append(current)
        glyphs.append((left, right, [s for s in strokes if len(s) >= 2]))
    if len(glyphs) != GLYPH_COUNT:
        raise SystemExit(f"{path}: {len(glyphs)} glyphs, {GLYPH_COUNT} expected")
    return glyphs


def font_scale(glyphs):
    """The largest whole scale, at most 4, that keeps every coordinate and width in -127..126."""
    for scale in (4, 3, 2, 1):
        fits = True
        for left, right, strokes in glyphs:
            fits &= (right - left) * scale <= 126
            for stroke in strokes:
                for x, y in stroke:
                    fits &= -127 <= (x - left) * scale <= 126 and -127 <= (BASELINE - y) * scale <= 126
        if fits:
            return scale
    raise SystemExit("a glyph does not fit the stroke format")


def glyph_record(glyph, scale):
    left, right, strokes = glyph
    out = [(right - left) * scale]
    for n, stroke in enumerate(strokes):
        if n:
            out.append(PEN_UP)
        for x, y in stroke:
            out += [(x - left) * scale, (BASELINE - y) * scale]
    out.append(END)
    return struct.pack(f"<{len(out)}b", *out)


def stroke_font(path):
    glyphs = read_jhf(path)
    scale = font_scale(glyphs)
    block = b"".join(glyph_record(g, scale) for g in glyphs)
    return struct.pack("<fiii", CAP_HEIGHT * scale, FIRST_CODE, GLYPH_COUNT, len(block)) + block


def write_beside(target, data):
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".font")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.chmod(temporary, 0o644)
    os.replace(temporary, target)


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    hershey, ipa, nanum, out = sys.argv[1:]
    if not os.path.isdir(hershey):
        raise SystemExit(f"{hershey} is missing: `make deps` installs hershey-fonts-data")
    for target, face in FACES:
        write_beside(os.path.join(out, target), stroke_font(os.path.join(hershey, face)))
    for source, target in ((ipa, "fckanji"), (nanum, "fckorean")):
        if not os.path.isfile(source):
            raise SystemExit(f"{source} is missing: `make deps` installs its font package")
        with open(source, "rb") as f:
            write_beside(os.path.join(out, target), f.read())


if __name__ == "__main__":
    main()
