#!/usr/bin/env python3
"""Writes the damaged IGES files of fuzz-seeds/ (the small sample files there are copies)."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz-seeds")


def line(data, section, seq, width=72):
    return data[:width].ljust(width) + "%c%7d" % (section, seq)


def entity(d, p, typ, params, form=0, color=0, level=0, xform=0):
    de = len(d) + 1
    first = len(p) + 1
    chunks = [params[i:i + 64] for i in range(0, len(params), 64)] or [""]
    for c in chunks:
        p.append(line(c.ljust(64) + "%8d" % de, "P", len(p) + 1))
    d.append(line("%8d%8d%8d%8d%8d%8d%8d%8d%8s" % (typ, first, 0, 0, level, 0, xform, 0, "00000000"), "D", de))
    d.append(line("%8d%8d%8d%8d%8d" % (typ, 0, color, len(chunks), form), "D", de + 1))
    return de


def whole(entities, glob="1H,,1H;,4HTEST,8Htest.igs,5HMaker,3H1.0,32,38,6,308,15,4HNONE,1.,2,2HMM,1,1.,"
                           "15H20260101.120000,0.001,100.,1HA,1HB,11,0,15H20260101.120000;"):
    d, p = [], []
    for e in entities:
        entity(d, p, *e)
    g = [line(glob[i:i + 72], "G", n + 1) for n, i in enumerate(range(0, len(glob), 72))]
    t = line("S%7dG%7dD%7dP%7d" % (1, len(g), len(d), len(p)), "T", 1)
    return "\n".join([line("seed", "S", 1)] + g + d + p + [t]) + "\n"


def write(name, text):
    with open(os.path.join(HERE, name), "w", newline="") as f:
        f.write(text)


good = whole([(116, "116,1.,2.,3.;"), (110, "110,0.,0.,0.,1.,1.,1.;"), (406, "406,1,5;", 1),
              (116, "116,4.,5.,6.,0,1,1,1,3;")])
write("points.igs", good)
write("crlf.igs", good.replace("\n", "\r\n"))
write("one-line.igs", good.replace("\n", ""))
write("cut-global.igs", good[:81 + 30])
write("cut-directory.igs", good[:good.index("D      3") + 4])
write("cut-parameters.igs", good[:good.index("P      2")])
write("wrong-letters.igs", good.replace("D      1", "X      1").replace("P      1", "Q      1"))
write("bad-sequence.igs", good.replace("D      1", "D-     1").replace("D      3", "D9999999"))
write("bad-pointers.igs", whole([(116, "116,1.,2.,3.,-5;"), (110, "110,0.,0.,0.,1.,1.,1.,2,99,-3,0;"),
                                 (402, "402,2,1,3;", 5, -77, -99)]))
write("huge-counts.igs", whole([(116, "116,1.,2.,3.,0,2147483647,1,1;"), (212, "212,99999999999;")],
                               glob=",,2000000000HABC,;"))
write("long-token.igs", whole([(116, "116," + "7" * 3000 + ";")]))
write("huge-real.igs", whole([(126, "126,1,1,0,0,1,0,9.9E99,1.;"), (104, "104,9.9E99,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.;")]))
write("delimiters.igs", whole([(116, "116;1.;2.;3./")], glob="1H;;1H/;4HTEST;;;;;;;;;;1.;3;2HMM;0/"))
write("estimate-tail.igs", good + "," + "1999999999P" * 40)
write("comments.igs", whole([(116, "116,1.,2.,3.;comment"), (116, "116,4.,5.,6.;")]).replace(
    "0000003P", "0000003P"))
write("empty.igs", "")
# Structure entities that refer to each other in rings, counts beyond their records and external
# references to a device and to a missing file.
write("structure-rings.igs", whole([
    (124, "124,1.,0.,0.,1.,0.,1.,0.,0.,0.,0.,1.,0.;", 0, 0, 0, 3),
    (124, "124,0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0.;", 0, 0, 0, 1),
    (116, "116,1.,0.,0.;", 0, 0, 0, 1),
    (408, "408,9,0.,0.,0.;"),
    (308, "308,0,4HLOOP,3,5,7,9;", 0, 0, 0, 3),
    (408, "408,9,1.,2.,3.,2.;", 0, 0, 0, 1),
    (406, "406,2000000000,1,2;", 1),
    (402, "402,2000000000,5,11;", 7),
    (410, "410,1,2.,1,0,0,0,0,0;"),
    (416, "416,9H/dev/zero;", 1),
    (416, "416,11Hmissing.igs;", 1),
    (116, "116,2.,0.,0.;", 0, 0, -13),
]))
# Curve records: counts beyond their records (126, 106, 112), a degree above the control count,
# copious data of one and no tuples, conics of every class, composites that hold themselves or
# each other, and offsets of a composite, of an offset and of nothing.
write("curve-counts.igs", whole([
    (126, "126,2000000000,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.;"),
    (126, "126,1,5,0,0,1,0,0.,0.,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,1.,0.,1.;"),
    (126, "126,2,2,0,1,0,0,0.,0.,0.,1.,1.,1.,1.,0.,1.,0.,0.,0.,1.,1.,0.,2.,0.,0.,1.,1.;"),
    (106, "106,2,2000000000,1.,2.,3.;", 12),
    (106, "106,1,1,0.,5.,5.;", 12),
    (106, "106,3,0;", 11),
    (112, "112,3,2,3,715827883,0.,1.,2.;"),
    (112, "112,3,2,3,1,0.,1.,1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.;"),
    (104, "104,1.,0.,4.,0.,0.,-4.,0.,2.,0.,0.,1.;", 1),
    (104, "104,1.,0.,0.,0.,-1.,0.,0.,-1.,1.,2.,4.;", 3),
    (104, "104,1.,0.,-1.,0.,0.,-1.,0.,1.,0.,1.5,1.;", 2),
    (104, "104,1.,0.,-1.,0.,0.,0.,0.,0.,0.,1.,1.;"),
]))
write("curve-rings.igs", whole([
    (110, "110,0.,0.,0.,1.,0.,0.;"),
    (102, "102,2,1,3;"),
    (102, "102,2,1,7;"),
    (102, "102,1,5;"),
    (100, "100,0.,0.,0.,1.,0.,0.,1.;"),
    (102, "102,1,9;"),
    (130, "130,5,1,0,0,0,1.,0.,0.,0.,0.,0.,1.,0.,1.;"),
    (130, "130,15,1,0,0,0,1.,0.,0.,0.,0.,0.,1.,0.,1.;"),
    (130, "130,13,1,0,0,0,1.,0.,0.,0.,0.,0.,1.,0.,1.;"),
    (130, "130,0,3,0,0,0,1.,0.,0.,0.,0.,0.,1.,0.,1.;"),
    (102, "102,0;"),
]))
