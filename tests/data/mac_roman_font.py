#!/usr/bin/python3
"""Writes a small TrueType font whose only character map is the Macintosh Roman one (platform 1,
encoding 0): no Unicode map. "A" is a square ring (two contours), "B" a triangle; 1024 units an
em, every coordinate a multiple of 16, so the outlines are exact at 1/64 em.
Usage: mac_roman_font.py OUTPUT"""
import struct
import sys

UNITS_PER_EM = 1024
# Glyph 0 (.notdef) is empty: a character the map misses draws nothing.
GLYPHS = [
    (512, []),
    (768, [[(128, 0), (128, 768), (640, 768), (640, 0)],
           [(256, 128), (512, 128), (512, 640), (256, 640)]]),
    (832, [[(128, 0), (384, 768), (640, 0)]]),
]
CHARACTERS = {ord("A"): 1, ord("B"): 2}


def simple_glyph(contours):
    if not contours:
        return b""
    points = [p for c in contours for p in c]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([0x01] * len(points))  # on curve, two-byte deltas
    for axis in (0, 1):
        last = 0
        for p in points:
            out += struct.pack(">h", p[axis] - last)
            last = p[axis]
    return out + b"\0" * (-len(out) % 4)


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def tables():
    glyf, loca = b"", []
    for _, contours in GLYPHS:
        loca.append(len(glyf) // 2)
        glyf += simple_glyph(contours)
    loca.append(len(glyf) // 2)
    points = [p for _, cs in GLYPHS for c in cs for p in c]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    most_points = max(sum(len(c) for c in cs) for _, cs in GLYPHS)
    most_contours = max(len(cs) for _, cs in GLYPHS)
    cmap_ids = bytes(CHARACTERS.get(c, 0) for c in range(256))
    return {
        b"cmap": struct.pack(">HHHHI", 0, 1, 1, 0, 12) + struct.pack(">HHH", 0, 262, 0) + cmap_ids,
        b"glyf": glyf,
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                             UNITS_PER_EM, 0, 0, min(xs), min(ys), max(xs), max(ys), 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">Ihhh" + "Hhhh" + "hhh" + "hhhh" + "hH", 0x00010000, 896, -128, 0,
                             max(a for a, _ in GLYPHS), 0, 0, max(xs), 1, 0, 0, 0, 0, 0, 0, 0, len(GLYPHS)),
        b"hmtx": b"".join(struct.pack(">Hh", a, min((p[0] for c in cs for p in c), default=0))
                          for a, cs in GLYPHS),
        b"loca": struct.pack(">%dH" % len(loca), *loca),
        b"maxp": struct.pack(">I14H", 0x00010000, len(GLYPHS), most_points, most_contours, 0, 0, 2,
                             0, 0, 0, 0, 0, 0, 0, 0),
        b"name": struct.pack(">HHH", 0, 0, 6),
        b"post": struct.pack(">IIhhIIIII", 0x00030000, 0, -128, 64, 0, 0, 0, 0, 0),
    }


def font():
    ts = tables()
    count = len(ts)
    power = 1 << (count.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x00010000, count, power * 16, power.bit_length() - 1,
                         count * 16 - power * 16)
    offset = len(header) + 16 * count
    directory, body = b"", b""
    for tag in sorted(ts):
        data = ts[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return header + directory + body


if __name__ == "__main__":
    target = sys.argv[1]
    with open(target + ".part", "wb") as f:
        f.write(font())
    import os
    os.replace(target + ".part", target)
