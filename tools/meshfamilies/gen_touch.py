#!/usr/bin/python3
# Cones and cylinders less a round pocket whose wall touches the top's rim from inside at an
# angle from the seam. Usage: gen_touch.py OUTDIR SEED COUNT [prefix]
import math
from families import generate


def solid(n, rng):
    R2 = rng.uniform(8, 14); H = rng.uniform(4, 12)
    cone = rng.random() < 0.7
    R1 = R2 * rng.uniform(1.1, 1.5) if cone else R2
    f = rng.choice([0.2, 0.3, 0.45, 0.6, 0.7, 0.8])
    r = f * R2
    th = rng.choice([40, 135, rng.uniform(5, 355)])
    d = H * rng.uniform(0.3, 0.8)
    c = R2 - r
    cx, cy = c * math.cos(math.radians(th)), c * math.sin(math.radians(th))
    base = ('pcone %sc %.6f %.6f %.6f' % (n, R1, R2, H)) if cone else ('pcylinder %sc %.6f %.6f' % (n, R2, H))
    return ('%s; pcylinder %sp %.6f %.6f; ttranslate %sp %.12f %.12f %.6f; bcut %s %sc %sp; out %s' % (
        base, n, r, d + 1, n, cx, cy, H - d, n, n, n, n))


generate('tt', solid)
