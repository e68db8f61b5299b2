#!/usr/bin/python3
"""Builds the old-version native files of the tests byte by byte from the file layout (tags,
version conditions, the older type-code tables), independently of the program's writer.
Run from this folder: python3 make_native_fixtures.py"""
import struct

CURRENT = ["", "Curve", "Surface", "Point", "NoteSym", "Markup", "Dimen", "WitCtrLn", "LnLeader", "Section",
           "Drawing", "Body", "Assembly", "CompCrv", "Lcs", "Polygon", "", "Group", "IGroup", "nurbsCrv",
           "nurbsSrf", "Shell", "Face", "Edge", "Edgeuse", "Loop", "Vertex", "NoType"]
V100 = CURRENT[:14] + ["", "Group", "IGroup", "nurbsCrv", "nurbsSrf", "Shell", "Face", "Edge", "Edgeuse",
                       "Loop", "Vertex", "NoType"]
V110 = CURRENT[:15] + ["", "Group", "IGroup", "nurbsCrv", "nurbsSrf", "Shell", "Face", "Edge", "Edgeuse",
                       "Loop", "Vertex", "NoType"]


def bucket(text, signed_bytes=False):
    """The registry bucket; with signed_bytes, characters above 127 count as negative, as 8-bit
    names were hashed by older writers."""
    h = 0
    for c in text:
        code = ord(c) - 256 if signed_bytes and ord(c) > 127 else ord(c)
        h = ((h * 37) ^ ((code - 32) & 0xFFFFFFFF)) & 0xFFFFFFFF
    k = [0, 1, 2, 5, 7, 10, 10, 11, 11][len(text)] if len(text) < 9 else 12
    return (h >> k) & 127


def seed_positions(table):
    rings, pos = {}, {}
    for name in table:
        if name == "NoType":
            break
        if name:
            ring = rings.setdefault(bucket(name), [])
            pos[name] = len(ring)
            ring.append(name)
    return pos


class File:
    def __init__(self, version_text, version=None):
        self.b = bytearray()
        self.v = int(version_text.replace(".", "", 1)) if version is None else version
        tag = ("Quarvex_v" + version_text).encode()
        self.u8(len(tag))
        self.b += tag

    def u8(self, x): self.b += struct.pack("<B", x)
    def i16(self, x): self.b += struct.pack("<h", x)
    def i32(self, *xs): self.b += struct.pack("<%di" % len(xs), *xs)
    def f32(self, *xs): self.b += struct.pack("<%df" % len(xs), *xs)
    def f64(self, *xs): self.b += struct.pack("<%dd" % len(xs), *xs)

    def text(self, s):
        if self.v >= 91:
            self.i32(len(s))
            self.b += s.encode("utf-16-le")
        else:
            self.i32(len(s))
            self.b += s.encode("latin-1")

    def name(self, s):
        """An attribute name: its byte count, then the bytes."""
        self.i32(len(s))
        self.b += s.encode()

    def header(self, digits=3):
        self.f32(0.5, 0.01, 0.7)
        self.f64(5e-5, 0.002)
        if self.v >= 90:
            self.i32(digits)

    def array_header(self, allocated, count, step=5, not_owned=0):
        self.i32(allocated, count, step)
        self.u8(not_owned)


class Body:
    """Registry entries, each a base text with numbered holders of stored type codes."""

    def __init__(self, f, table):
        self.f, self.table, self.seeds = f, table, seed_positions(table)
        self.entries = {}  # bucket -> list of (text, {number: stored code})

    def add(self, text, number, code, stored_bucket=None):
        ring = self.entries.setdefault(bucket(text) if stored_bucket is None else stored_bucket, [])
        for t, holders in ring:
            if t == text:
                holders[number] = code
                return
        ring.append((text, {number: code}))

    def ref(self, text, number):
        b = next(b for b, ring in self.entries.items() if text in [t for t, _ in ring])
        k = [t for t, _ in self.entries[b]].index(text)
        self.f.i32(number)
        self.f.u8(b)
        self.f.i16(k)

    def name_table(self):
        f = self.f
        for b in range(128):
            ring = self.entries.get(b, [])
            f.i32(len(ring))
            for text, holders in ring:
                f.text(text)
                f.i32(self.seeds.get(text, -1))
                f.i32(0)  # no bare holder
                count = max(holders) + 1
                f.array_header(count, count, 2)
                for i in range(count):
                    code = holders.get(i, 0)
                    if isinstance(code, tuple):  # a dimension: code 6 and its subtype
                        f.i32(*code)
                    else:
                        f.i32(code)


def top_part(f, code, layer_positions, index, attributes=None):
    f.i32(code)
    if attributes:
        attributes(f)
    else:
        f.i32(0)  # no attributes
    if f.v <= 150:
        f.i32(layer_positions[0] if layer_positions else -1)
    else:
        f.i32(len(layer_positions), *layer_positions)
    f.u8(0)
    f.u8(0)
    f.i32(index)
    f.u8(1)


def identity():
    return [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]


def v89(tag_version="8.9", version=None, name="Point", stored_bucket=None):
    """8-bit texts, no digits, no dimension groups, LCS or custom views; a point on a layer."""
    f = File(tag_version, version)
    f.header()
    body = Body(f, V100)
    body.add(name, 0, 3, stored_bucket)
    f.i32(1)  # layers
    f.i32(1)  # views
    f.text("old.igs")
    f.i32(1, 1, 1)  # units: length, milli, inches
    body.name_table()
    top_part(f, 3, [0], 1)
    f.f64(1.0, 2.0, 3.0)
    f.i32(0)  # reserved word
    f.i32(0)  # groups
    f.i32(0)  # drawings
    f.i32(0)  # layer: no attributes
    f.array_header(1, 1)
    body.ref(name, 0)
    f.text("Old")
    f.i32(0)  # view: no attributes
    f.array_header(0, 0)
    f.f64(*identity())
    f.f64(1.0)
    f.text("Top")
    f.array_header(2, 2, 512)
    f.i32(-1)
    body.ref(name, 0)
    return f.b


def misfiled():
    """An 8-bit name filed under the bucket of its signed bytes, not of its characters."""
    name = "Teil\u00e4"
    assert bucket(name) != bucket(name, signed_bytes=True)
    return v89(name=name, stored_bucket=bucket(name, signed_bytes=True))


def grouped(version_text, table, group_code):
    """A group holding a point; the group's stored code follows the version's table."""
    f = File(version_text)
    f.header(digits=3)
    body = Body(f, table)
    body.add("Point", 0, 3)
    body.add("Group", 0, group_code)
    f.i32(0)
    if f.v >= 110:
        f.i32(0)
    f.i32(0)
    f.text("")
    f.i32(1, 0, 0)  # units: length, no prefix, unspecified
    body.name_table()
    for b in range(128):  # records in the table's order
        for text, holders in body.entries.get(b, []):
            if text == "Point":
                top_part(f, 3, [], 1)
                f.f64(4.0, 5.0, 6.0)
            else:
                top_part(f, group_code, [], -1)
                f.array_header(5, 1)
                body.ref("Point", 0)
    f.i32(0)
    f.i32(1)
    body.ref("Group", 0)
    f.i32(0)
    if f.v >= 110:
        f.i32(0)
        f.array_header(2, 2, 512)
        f.i32(-1)
        body.ref("Point", 0)
        f.u8(0)
    else:
        f.array_header(2, 2, 512)
        f.i32(-1)
        body.ref("Point", 0)
    return f.b


def v110():
    """Own type table; a dimension group, an active LCS and an old typed attribute on a curve."""
    f = File("11.0")
    f.header(digits=4)
    body = Body(f, V110)
    body.add("Curve", 0, 1)
    body.add("Lcs", 0, 14)
    f.i32(0)  # layers
    f.i32(1)  # dimension groups
    f.i32(0)  # views
    f.text("")
    f.i32(1, 0, 3)  # units: length, no prefix, metres
    body.name_table()
    for b in range(128):
        for text, holders in body.entries.get(b, []):
            if text == "Curve":
                f.i32(1, 1)  # type, one attribute
                f.i32(7)
                f.b += b"IgesEnt"
                f.i32(3, 2, 7, 9)  # int32 with count 2: an array in files before 151
                f.i32(-1)
                f.u8(0)
                f.u8(0)
                f.i32(1)
                f.u8(1)
                f.i32(255)  # no curve
                f.i32(2, 5)  # line font, second setting
                f.i32(0)  # dimension group 0
            else:
                top_part(f, 14, [], -1)
                f.f64(1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1)
    f.i32(0)
    f.i32(0)  # groups
    f.i32(0)  # drawings
    f.i32(1)  # LCS list
    body.ref("Lcs", 0)
    f.i32(0)  # dimension group: no attributes
    f.array_header(5, 1)
    body.ref("Curve", 0)
    f.array_header(2, 2, 512)
    f.i32(-1)
    body.ref("Curve", 0)
    f.u8(1)
    body.ref("Lcs", 0)
    return f.b


def one_entity(version_text, text, number, code, record):
    """A file holding one top entity in its array; record(f) writes the entity's own fields."""
    f = File(version_text)
    f.header(digits=2)
    body = Body(f, CURRENT)
    body.add(text, number, code)
    f.i32(0, 0, 0, 0)  # layers, dimension groups, views, custom views
    f.text("")
    f.i32(1, 0, 3)  # units: length, no prefix, metres
    body.name_table()
    top_part(f, code, [], 1)
    record(f)
    f.i32(0)
    f.i32(0, 0, 0)  # groups, drawings, LCS
    f.array_header(2, 2, 512)
    f.i32(-1)
    body.ref(text, number)
    f.u8(0)
    return f.b


def plane_record(f, kind=1):
    """The unit square in z = 0 as a bilinear surface of the kind, in the record before version 170."""
    f.i32(kind)
    f.u8(1)
    f.u8(0)
    f.u8(0)
    f.i32(3)
    f.i32(1, 1, 1)
    f.i32(1, 1, 1)
    f.f64(0, 0, 1, 1)
    f.f64(0, 0, 1, 1)
    f.f64(0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0)


def v160():
    """The surface record before 170: kind 11 is an offset surface, stored kind 0."""
    def surface(f):
        plane_record(f, 11)
        f.f64(0.5)
    return one_entity("16.0", "Surface", 0, 2, surface)


def text_string(f, text, font, point_size, x=0.0):
    """One text line: narrow up to 12.0, UTF-16 after; frame, font, sizes, mirror, flag."""
    if f.v <= 120:
        data = text.encode("latin-1") + b"\0"
        f.i32(len(data))
        f.b += data
    else:
        f.i32(len(text) + 1)
        f.b += (text + "\0").encode("utf-16-le")
    f.f64(x, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1)
    f.i32(font)
    f.f64(1.5707963267948966, 0.0, point_size, 2.0, 5.0)
    f.i32(0)
    f.u8(0)


def leader(f, points, arrow=None):
    """Flags, the first arrowhead when given, points, placement, and from 12.0 the two ints."""
    f.u8(1 if arrow else 0)
    f.u8(0)
    f.u8(0)
    if arrow:
        f.i32(arrow[0])
        f.f64(arrow[1], arrow[2])
    f.array_header(len(points), len(points), 9)
    f.f64(*points)
    f.f64(*identity())
    if f.v >= 120:
        f.i32(3, 7)


def witness(f, points, use_first):
    f.array_header(len(points), len(points), 9)
    if points:
        f.f64(*points)
    f.i32(use_first)
    f.f64(*identity())
    f.u8(0)


def flag(f, present):
    """The dimension's record flags: a byte from 15.0, 8 bytes before."""
    if f.v >= 150:
        f.u8(1 if present else 0)
    else:
        f.b += struct.pack("<q", 1 if present else 0)


def generation_record(f, kind, damage=None):
    """A dimension's generation record of the kind: its fields in the order the file keeps them."""
    f.i32(kind)
    f.f64(1, 1, 1, 0, 0, -1, 0, 1, 0)
    if kind == 5:
        f.u8(1)
        f.f64(0, 0, 0, 0, 0, 1, 12.5, 0, 0)
    elif kind == 6:
        f.f64(0, 0, 0, 1, 0, 0, 0, 1, 0)
        f.u8(1)
        f.f64(12.5, 0, 0, 0, 12.5, 0)
    elif kind == 7:
        f.u8(ord("Y"))
        points = [0, 0, 0, 0, 12.5, 0, 0, 12.5]
        if damage == "points-not-whole":
            points = points[:7]
        # Room claimed far beyond what the file holds.
        allocated = 1 << 28 if damage == "room-beyond" else len(points)
        f.array_header(allocated, len(points), 4)
        f.f64(*points)
        offsets = [0.0, 2.0] if damage != "offsets-short" else [0.0]
        f.array_header(len(offsets), len(offsets), 2)
        f.f64(*offsets)
    else:
        fields = {0: 1, 1: 2, 2: 3, 3: 4, 4: 3, 8: 3}.get(kind, 0)
        values = [0, 0, 0, 12.5, 0, 0, 0, 1, 0, 0, 0, 1][: 3 * fields]
        if values:
            f.f64(*values)


def annotations(version_text, span_kind=1, damage=None):
    """A note, a markup, a linear and an ordinate dimension, a section view on a drawing whose
    second view position lies past the view list; the records as the version stores them."""
    f = File(version_text)
    f.header(digits=3)
    body = Body(f, V100 if f.v <= 100 else CURRENT)
    for text, code in [("Label", 4), ("Mark", 5), ("Span", (6, 2)), ("Ord", (6, 3)), ("Sect", 9), ("Sheet", 10),
                       ("Arc", (6, 0)), ("Rad", (6, 5)), ("Pin", (6, 4)), ("Wit", 7), ("Lead", 8)]:
        body.add(text, 0, code)
    f.i32(0)  # layers
    if f.v >= 110:
        f.i32(1)  # dimension groups
    f.i32(1)  # views
    if f.v >= 140:
        f.i32(0)
    f.text("")
    f.i32(1, 0, 3)  # units: length, no prefix, metres
    body.name_table()
    index = {"Label": 1, "Mark": 2, "Span": 3, "Ord": 4, "Arc": 5, "Rad": 6, "Pin": 7, "Wit": 8, "Lead": 9}
    for b in range(128):
        for text, holders in body.entries.get(b, []):
            code = holders[0][0] if isinstance(holders[0], tuple) else holders[0]
            if text == "Span":  # "lndim" 12.5 makes its text refreshable
                f.i32(6, 1)
                f.i32(5)
                f.b += b"lndim"
                f.i32(1, 1)
                f.f64(12.5)
                f.i32(-1) if f.v <= 150 else f.i32(0)
                f.u8(0)
                f.u8(1)
                f.i32(index[text])
                f.u8(1)
            else:
                top_part(f, code, [], index.get(text, -1))
            if code != 10:
                f.f64(*identity())
            if text in ("Label", "Mark"):
                f.array_header(1, 1, 1)
                text_string(f, "Note \xe9", 1, 24.0)
                f.array_header(1, 1, 2)
                leader(f, [0, 0, 0, 10, 0, 0], (2, 1.5, 0.5))
                f.array_header(0, 0, 5)
                if f.v < 90:
                    f.u8(0x5A)
                if text == "Mark":
                    if f.v >= 110:
                        f.i32(2)
                    f.i32(40, 50)
                    f.f64(1, 2, 3)
            elif text == "Span":
                f.i32(2)
                f.array_header(1, 1, 1)
                text_string(f, "R 1", 0, -1.0)
                if f.v >= 90:
                    flag(f, True)
                    generation_record(f, span_kind, damage)
                if f.v >= 110:
                    flag(f, True)
                    f.i32(0)  # dimension group 0
                    flag(f, True)
                    body.ref("Label", 0)
                f.u8(0)
                leader(f, [0, 5, 0, 12.5, 5, 0])
                f.i32(1)
                witness(f, [0, 0, 0, 0, 6, 0], 1)
                witness(f, [], 0)
            elif text == "Ord":
                f.i32(3)
                f.array_header(1, 1, 1)
                text_string(f, "7", 0, 12.0)
                if f.v >= 90:
                    flag(f, f.v < 110)
                    if f.v < 110:  # an ordinate record: without offsets before 12.0
                        f.i32(7)
                        f.f64(0, 0, 0, 0, 0, -1, 0, 1, 0)
                        f.u8(ord("X"))
                        f.array_header(8, 8, 4)
                        f.f64(1, 2, 3, 1, 4, 5, 6, 4)
                if f.v >= 110:
                    flag(f, False)
                    flag(f, False)
                f.i32(3)
                witness(f, [0, 0, 0, 7, 0, 0], 1)
                leader(f, [7, 0, 0, 7, 3, 0])
                if f.v >= 110:
                    f.array_header(1, 1, 10)
                    witness(f, [9, 0, 0, 9, 1, 0], 1)
            elif text in ("Arc", "Rad", "Pin"):
                f.i32(holders[0][1])
                f.array_header(1, 1, 1)
                text_string(f, "45", 3, -2.0)
                if f.v >= 90:
                    flag(f, False)
                if f.v >= 110:
                    flag(f, False)
                    flag(f, False)
                if text == "Arc":  # arc start arrow, counter-clockwise, centre, placement, ints from 12.0
                    f.u8(0)  # one arc
                    f.b += bytes([1, 0, 1, 0])
                    f.i32(9)
                    f.f64(0.5, 0.2)
                    f.array_header(6, 6, 6)
                    f.f64(10, 0, 0, 0, 10, 0)
                    f.f64(0, 0, 0)
                    f.f64(*identity())
                    if f.v >= 120:
                        f.i32(5, 6)
                    f.f64(0, 0, 0)
                    f.f64(10.0)
                    f.i32(0)
                    witness(f, [], 0)
                    witness(f, [], 0)
                elif text == "Rad":
                    leader(f, [0, 0, 0, 4, 0, 0])
                    f.f64(0, 0, 1)
                    f.u8(1)
                    leader(f, [4, 0, 0, 5, 1, 0])
                else:  # a leader and one straight curve of degree 1
                    leader(f, [1, 1, 0, 2, 2, 0])
                    f.array_header(1, 1, 2)
                    f.i32(0)
                    f.u8(1)
                    f.u8(0)
                    f.i32(3)
                    f.i32(1, 1, 1)
                    f.f64(0, 0, 1, 1)
                    f.f64(0, 0, 0, 3, 4, 0)
            elif text == "Wit":
                witness(f, [0, 0, 0, 0, 2, 0, 0, 4, 0], 1)
                f.i32(21)
            elif text == "Lead":
                leader(f, [0, 0, 0, 6, 8, 0], (11, 0.4, 0.2))
            elif text == "Sect":
                f.array_header(6, 6, 6)
                f.f64(0, 0, 0, 1, 1, 0)
                f.i32(33)
            elif text == "Sheet":
                f.array_header(2, 2, 5)
                f.i32(0, 5)
                f.array_header(6, 6, 6)
                f.f64(10, 20, 0, 30, 40, 0)
                f.array_header(2, 2, 6)
                f.f64(0.5, 0.25)
                f.array_header(1, 1, 5)
                body.ref("Sect", 0)
    f.i32(0)
    f.i32(0)  # groups
    f.i32(1)  # drawings
    body.ref("Sheet", 0)
    if f.v >= 110:
        f.i32(0)  # LCS list
        f.i32(0)  # dimension group: no attributes, the linear dimension
        f.array_header(5, 1)
        body.ref("Span", 0)
    f.i32(0)  # view: no attributes, no members
    f.array_header(0, 0)
    f.f64(*identity())
    f.f64(1.0)
    f.text("Top")
    if f.v >= 140:
        f.f64(2.5, 40.0)  # half-height, depth
    f.array_header(10, 10, 512)
    f.i32(-1)
    for text in ("Label", "Mark", "Span", "Ord", "Arc", "Rad", "Pin", "Wit", "Lead"):
        body.ref(text, 0)
    if f.v >= 110:
        f.u8(0)
    return f.b


def sparse():
    """A point numbered 4999 with no other point: the holder array of older writers reaches it."""
    return one_entity("23.0", "Point", 4999, 3, lambda f: f.f64(7.0, 8.0, 9.0))


def curve_record(f, points, dim):
    """A degree-1 polyline B-spline record (non-rational), knots 0, 0, 1, ..., m - 1, m - 1."""
    m = len(points)
    f.i32(1 if m == 2 else 0)  # form: a line
    f.u8(1)
    f.u8(1 if dim == 2 else 0)
    f.i32(dim)
    f.i32(m - 1, 1, 1)  # n, degree, span hint
    f.f64(*([0.0] + [float(i) for i in range(m)] + [float(m - 1)]))
    for p in points:
        f.f64(*p[:dim])


def v89_topology():
    """Topology of files before 91: edges and uses name curve entities (nurbsCrv) instead of holding
    curves. A vertex V0 to V1 edge, its use in a loop, and a vertex use at V1 in the same loop."""
    f = File("8.9")
    f.header()
    body = Body(f, V100)
    code = {t: V100.index(t) for t in ("Vertex", "Edge", "Edgeuse", "Loop", "nurbsCrv")}
    for text, count in (("Vertex", 2), ("Edge", 1), ("Edgeuse", 2), ("Loop", 1), ("nurbsCrv", 3)):
        for i in range(count):
            body.add(text, i, code[text])
    f.i32(0, 0)  # layers, views
    f.text("")
    f.i32(1, 0, 3)  # units: length, no prefix, metres
    body.name_table()
    curves = {0: ([(0, 0, 0), (2, 0, 0)], 3), 1: ([(0, 0), (1, 0)], 2), 2: ([(1, 0), (1, 1)], 2)}
    for b in range(128):
        for text, holders in body.entries.get(b, []):
            for i in sorted(holders):
                f.i32(code[text], 0)  # entity part: type, no attributes
                if text == "Vertex":
                    f.f64(2.0 * i, 0.0, 0.0)
                    f.i32(1)
                    body.ref("Edge", 0)
                    f.i32(i)  # V1 stands for the vertex use
                    if i == 1:
                        body.ref("Edgeuse", 1)
                elif text == "Edge":
                    body.ref("Vertex", 0)
                    body.ref("Vertex", 1)
                    body.ref("Edgeuse", 0)
                    body.ref("nurbsCrv", 0)
                elif text == "Edgeuse":
                    f.i32(-1)  # no partner
                    body.ref("Edge" if i == 0 else "Vertex", 0 if i == 0 else 1)
                    f.i32(0 if i == 0 else -1)
                    body.ref("Loop", 0)
                    f.i32(1)
                    body.ref("nurbsCrv", i + 1)
                elif text == "Loop":
                    f.i32(2)
                    body.ref("Edgeuse", 0)
                    body.ref("Edgeuse", 1)
                    f.i32(-1)  # no face
                    f.u8(1)
                    f.u8(0)
                    f.u8(1)
                else:
                    curve_record(f, *curves[i])
    f.i32(0)  # reserved word
    f.i32(0, 0)  # groups, drawings
    f.array_header(1, 1, 512)
    f.i32(-1)
    return f.b


def translation(x, y, z):
    m = identity()
    m[12:15] = [x, y, z]
    return m


def color_ref(f, color):
    """A predefined colour by its number, or a colour of its own: no slot reference, RGBA, no
    name, the slot it takes."""
    if isinstance(color, int):
        f.i32(color)
        return
    rgba, slot = color
    f.i32(-1, -1)
    f.f32(*rgba)
    f.i32(0, slot)


def path_list(f, body, key, paths):
    """An attribute holding a per-occurrence path list: its name, the number of paths, then each
    path as an array header (allocated, length, step, not-owned), its instances outermost first
    and, under "clrPth" only, its colour. A path is (instances, colour, header or None)."""
    f.name(key)
    f.i32(len(paths) if not isinstance(paths, int) else paths)
    if isinstance(paths, int):
        return
    for instances, color, header in paths:
        f.array_header(*(header or (len(instances), len(instances), len(instances) or 10)))
        for name in instances:
            body.ref(name, 0)
        if key == "clrPth":
            color_ref(f, color)


RED = ((1.0, 0.0, 0.0, 1.0), 40)
# Hub's per-occurrence state in the "transformed" assembly: the Left occurrence hidden, Right in
# red and Left in predefined colour 5 (stored in that order). The damaged kinds break one field.
OCCURRENCE_STATE = {
    "state": ([(["Root", "Left"], None, None)],
              [(["Root", "Right"], RED, None), (["Root", "Left"], 5, None)]),
    # The stored flag would leave the read storage unowned; the allocation is cut to what is read.
    "state-not-owned": ([(["Root", "Left"], None, (2, 2, 2, 1))],
                        [(["Root", "Right"], RED, (0x7fffffff, 2, 2, 0))]),
    "state-count-beyond": ([(["Root", "Left"], None, (1, 2, 2, 0))], []),
    "state-negative-length": ([], [(["Root", "Right"], RED, (2, -1, 2, 0))]),
    "state-negative-paths": (-1, []),
    "state-not-an-instance": ([(["Root", "Hub"], None, None)], []),
}


def assembly(kind):
    """Assemblies as the current version stores them, records in registry order. Every kind has a
    point "Hub" in the definition "Wheel", placed twice by the instances "Left" and "Right" of the
    definition "Car", whose top-level instance "Root" stands in the entity array:
    shared: as said; transformed: Root is moved by (0, 0, 5) and the wheels by (+-1, 0, 0);
    mixed: Car also holds the composite "Frame" of two line segments given head to head;
    cycle: Wheel also holds Root, so Car holds itself below;
    not-a-definition: Left places the point instead of a definition;
    member-not-top: Car holds a curve segment, which is not a top entity."""
    f = File("23.0")
    f.header(digits=2)
    body = Body(f, CURRENT)
    records = {}

    def instance(name, top, definition, matrix, index=-1):
        body.add(name, 0, 12)

        def record(f):
            top_part(f, 12, [], index)
            f.u8(top)
            body.ref(*definition)
            f.u8(1 if matrix else 0)
            if matrix:
                f.f64(*matrix)
        records[(name, 0)] = record

    def definition(name, members):
        body.add(name, 0, 18)

        def record(f):
            f.i32(18, 0)
            f.i32(len(members))
            for m in members:
                body.ref(*m)
        records[(name, 0)] = record

    moved = kind == "transformed" or kind in OCCURRENCE_STATE
    body.add("Hub", 0, 3)
    hub_state = None
    if kind in OCCURRENCE_STATE:
        hidden, colored = OCCURRENCE_STATE[kind]

        def hub_state(f):
            lists = [("blnkPth", hidden), ("clrPth", colored)]
            lists = [(key, paths) for key, paths in lists if paths != []]
            f.i32(len(lists))
            for key, paths in lists:
                path_list(f, body, key, paths)
    records[("Hub", 0)] = lambda f: (top_part(f, 3, [], -1, hub_state), f.f64(0.0, 2.0, 0.0))
    wheel = [("Hub", 0)] + ([("Root", 0)] if kind == "cycle" else [])
    definition("Wheel", wheel)
    car = [("Left", 0), ("Right", 0)]
    if kind == "mixed":
        car.append(("Frame", 0))
        body.add("nurbsCrv", 0, 19)
        body.add("nurbsCrv", 1, 19)
        body.add("Frame", 0, 13)
        segments = {0: [(0, 0, 0), (1, 0, 0)], 1: [(3, 0, 0), (1, 0, 0)]}
        for i in (0, 1):
            records[("nurbsCrv", i)] = lambda f, i=i: (f.i32(19, 0), curve_record(f, segments[i], 3))

        def frame(f):
            top_part(f, 13, [], -1)
            f.array_header(5, 2, 5)
            body.ref("nurbsCrv", 0)
            body.ref("nurbsCrv", 1)
            f.i32(1, 2)
        records[("Frame", 0)] = frame
    if kind == "member-not-top":
        body.add("nurbsCrv", 0, 19)
        records[("nurbsCrv", 0)] = lambda f: (f.i32(19, 0), curve_record(f, [(0, 0, 0), (1, 0, 0)], 3))
        car.append(("nurbsCrv", 0))
    definition("Car", car)
    instance("Left", 0, ("Hub", 0) if kind == "not-a-definition" else ("Wheel", 0),
             translation(1, 0, 0) if moved else None)
    instance("Right", 0, ("Wheel", 0), translation(-1, 0, 0) if moved else None)
    instance("Root", 1, ("Car", 0), translation(0, 0, 5) if moved else None, index=1)

    return entity_file(f, body, records, ("Root", 0))


def entity_file(f, body, records, top):
    """The rest of a file after its header: no tables, the name table, the records in registry
    order, and an entity array holding the one top entity."""
    f.i32(0, 0, 0, 0)  # layers, dimension groups, views, custom views
    f.text("")
    f.i32(1, 0, 3)  # units: length, no prefix, metres
    body.name_table()
    for b in range(128):
        for text, holders in body.entries.get(b, []):
            for i in sorted(holders):
                records[(text, i)](f)
    f.i32(0)  # reserved word
    f.i32(0, 0, 0)  # groups, drawings, LCS
    f.array_header(2, 2, 512)
    f.i32(-1)
    body.ref(*top)
    f.u8(0)  # no active LCS
    return f.b


def square_face(version_text, hole_table=False):
    """A body of one shell of one square face on a plane, its loop of four edges with p-curves. Up
    to version 90 the surface and curves are entities the face, edges and uses name; before 140 the
    body has no hole-table count; before 160 the face has no layer list."""
    f = File(version_text)
    f.header()
    old = f.v <= 90
    table = V100 if f.v <= 100 else CURRENT
    code = {t: table.index(t) for t in ("Body", "Shell", "Face", "Loop", "Edgeuse", "Edge", "Vertex",
                                        "nurbsCrv", "nurbsSrf")}
    body = Body(f, table)
    for text, count in (("Vertex", 4), ("Edge", 4), ("Edgeuse", 4), ("Loop", 1), ("Face", 1), ("Shell", 1),
                        ("Body", 1)) + ((("nurbsCrv", 8), ("nurbsSrf", 1)) if old else ()):
        for i in range(count):
            body.add(text, i, code[text])
    f.i32(0)  # layers
    if f.v >= 110:
        f.i32(0)
    f.i32(0)  # views
    if f.v >= 140:
        f.i32(0)
    f.text("")
    f.i32(1, 0, 3)  # units: length, no prefix, metres
    body.name_table()
    corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    for b in range(128):
        for text, holders in body.entries.get(b, []):
            for i in sorted(holders):
                if text == "Body":
                    top_part(f, code[text], [], 1)
                    f.i32(2, 1)  # open, one shell
                    body.ref("Shell", 0)
                    f.i32(0)  # not prepared
                    if f.v >= 140:
                        f.i32(1 if hole_table else 0)
                        if hole_table:
                            f.array_header(1, 1, 10)
                            f.i32(5)
                            f.b += "Face".encode("utf-16-le") + bytes(2)
                            f.i32(0, 9)
                            f.u8(1)
                            f.i32(0)  # no name
                            body.ref("Body", 0)
                    continue
                f.i32(code[text], 0)  # entity part: type, no attributes
                if text == "Shell":
                    f.i32(2, 1)
                    body.ref("Face", 0)
                    body.ref("Body", 0)
                elif text == "Face":
                    f.i32(1)
                    body.ref("Loop", 0)
                    body.ref("Shell", 0)
                    f.i32(-1)  # no second shell
                    f.i32(0, 7)  # reversed-sense flag, spare int
                    f.i32(-1)  # no linked entity
                    if old:
                        body.ref("nurbsSrf", 0)
                    else:
                        plane_record(f)
                    if f.v >= 160:
                        f.i32(0)
                    f.u8(0)
                    f.u8(0)
                    f.u8(0)
                    f.u8(0)
                elif text == "Loop":
                    f.i32(4)
                    for k in range(4):
                        body.ref("Edgeuse", k)
                    body.ref("Face", 0)
                    f.u8(0)
                    f.u8(0)
                    f.u8(0)
                elif text == "Edgeuse":
                    f.i32(-1)
                    body.ref("Edge", i)
                    f.i32(0)
                    body.ref("Loop", 0)
                    f.i32(1)
                    if old:
                        body.ref("nurbsCrv", 4 + i)
                    else:
                        curve_record(f, [corners[i][:2], corners[(i + 1) % 4][:2]], 2)
                elif text == "Edge":
                    body.ref("Vertex", i)
                    body.ref("Vertex", (i + 1) % 4)
                    body.ref("Edgeuse", i)
                    if old:
                        body.ref("nurbsCrv", i)
                    else:
                        curve_record(f, [corners[i], corners[(i + 1) % 4]], 3)
                elif text == "Vertex":
                    f.f64(*corners[i])
                    f.i32(2)
                    body.ref("Edge", (i + 3) % 4)
                    body.ref("Edge", i)
                    f.i32(0)
                elif text == "nurbsCrv":
                    k = i % 4
                    if i < 4:
                        curve_record(f, [corners[k], corners[(k + 1) % 4]], 3)
                    else:
                        curve_record(f, [corners[k][:2], corners[(k + 1) % 4][:2]], 2)
                else:
                    plane_record(f)
    f.i32(0)  # reserved word
    f.i32(0, 0)  # groups, drawings
    if f.v >= 110:
        f.i32(0)  # LCS list
    f.array_header(2, 2, 512)
    f.i32(-1)
    body.ref("Body", 0)
    if f.v >= 110:
        f.u8(0)
    return f.b


def deep_shared(levels=60):
    """Definitions Level0 (the point Tip) to Level59, each level placed twice (UseA, UseB, moved by 0
    and 1 along x) by the one above; Top places the last: 2^59 occurrences of the point."""
    f = File("23.0")
    f.header(digits=2)
    body = Body(f, CURRENT)
    records = {}
    body.add("Tip", 0, 3)
    records[("Tip", 0)] = lambda f: (top_part(f, 3, [], -1), f.f64(1.0, 2.0, 3.0))
    for k in range(levels):
        body.add("Level", k, 18)
        members = [("Tip", 0)] if k == 0 else [("UseA", k), ("UseB", k)]
        records[("Level", k)] = lambda f, members=members: (f.i32(18, 0), f.i32(len(members)),
                                                            [body.ref(*m) for m in members])
        if k == 0:
            continue
        for use, x in (("UseA", 0.0), ("UseB", 1.0)):
            body.add(use, k, 12)

            def record(f, k=k, x=x):
                top_part(f, 12, [], -1)
                f.u8(0)
                body.ref("Level", k - 1)
                f.u8(1)
                f.f64(*translation(x, 0, 0))
            records[(use, k)] = record
    body.add("Top", 0, 12)

    def top(f):
        top_part(f, 12, [], 1)
        f.u8(1)
        body.ref("Level", levels - 1)
        f.u8(0)
    records[("Top", 0)] = top
    return entity_file(f, body, records, ("Top", 0))


def polygon(kind):
    """A polygon entity: the unit tetrahedron as indexed mesh, or two facets as a facet list in
    blocks of one with a predefined colour; damaged kinds break one stored value."""
    def record(f):
        if kind.startswith("mesh"):
            f.u8(1)
            runs = [0, 2, 1, -1, 0, 1, 3, -1, 0, 3, 2, -1, 1, 2, 3, -1]
            if kind == "mesh-index-beyond":
                runs[5] = 4
            if kind == "mesh-run-of-five":
                runs[3] = 3
            f.array_header(20, len(runs), 6)
            f.i32(*runs)
            f.array_header(12, 12, 6)
            f.f64(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1)
            f.array_header(0, 0, 5)
            return
        f.u8(0)
        f.i32(1)
        f.f64(1e-10)
        f.i32(2 if kind != "list-count-beyond" else 3)
        f.i32(1 if kind != "list-bad-block" else -4)
        big = 1.7976931348623157e308
        f.f64(0, 0, 0, 1, 0, 0, 0, 1, 0, big, 0, 0, 0, 0, 1)
        f.f64(0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, big, 0, 0)
        f.array_header(1, 1, 5)
        f.i32(3)
    return one_entity("23.0", "Polygon", 0, 15, record)


FIXTURES = {
    "v089-narrow-texts.qvx": v89(),
    "v000-no-digits.qvx": v89("new", 0),
    "v089-misfiled-name.qvx": misfiled(),
    "v100-old-codes.qvx": grouped("10.0", V100, 15),
    "v105-current-codes.qvx": grouped("10.5", CURRENT, 17),
    "v110-own-table.qvx": v110(),
    "v160-old-surface.qvx": v160(),
    "v230-sparse-number.qvx": sparse(),
    "v240-newer.qvx": File("24.0").b + bytes(30),
    "v089-annotation.qvx": annotations("8.9"),
    "v100-annotation.qvx": annotations("10.0"),
    "v115-annotation.qvx": annotations("11.5"),
    "v120-annotation.qvx": annotations("12.0"),
    "v150-annotation.qvx": annotations("15.0"),
    **{"v230-dimension-kind%d.qvx" % kind: annotations("23.0", kind) for kind in range(9)},
    "v230-dimension-kind9.qvx": annotations("23.0", 9),
    "v230-dimension-ordinate-points-not-whole.qvx": annotations("23.0", 7, "points-not-whole"),
    "v230-dimension-ordinate-offsets-short.qvx": annotations("23.0", 7, "offsets-short"),
    "v230-dimension-ordinate-room-beyond.qvx": annotations("23.0", 7, "room-beyond"),
    "bad-tag.qvx": b"\x07Quarvax" + bytes(20),
    "v089-topology.qvx": v89_topology(),
    "v230-assembly-shared.qvx": assembly("shared"),
    "v230-assembly-transformed.qvx": assembly("transformed"),
    "v230-assembly-mixed.qvx": assembly("mixed"),
    "v230-assembly-cycle.qvx": assembly("cycle"),
    "v230-assembly-not-a-definition.qvx": assembly("not-a-definition"),
    "v230-assembly-member-not-top.qvx": assembly("member-not-top"),
    **{"v230-assembly-%s.qvx" % kind: assembly(kind) for kind in OCCURRENCE_STATE},
    "v090-brep-wrapped-surface.qvx": square_face("9.0"),
    "v130-brep-no-hole-tables.qvx": square_face("13.0"),
    "v150-brep-face-without-layers.qvx": square_face("15.0", hole_table=True),
    "v230-assembly-deep-shared.qvx": deep_shared(),
    "v230-polygon-mesh.qvx": polygon("mesh"),
    "v230-polygon-list.qvx": polygon("list"),
    "v230-polygon-mesh-index-beyond.qvx": polygon("mesh-index-beyond"),
    "v230-polygon-mesh-run-of-five.qvx": polygon("mesh-run-of-five"),
    "v230-polygon-list-count-beyond.qvx": polygon("list-count-beyond"),
    "v230-polygon-list-bad-block.qvx": polygon("list-bad-block"),
}

if __name__ == "__main__":
    for name, data in FIXTURES.items():
        with open("native-seeds/" + name, "wb") as out:
            out.write(data)
