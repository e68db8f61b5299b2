#!/usr/bin/python3
# Cones and cylinders with a round pocket through the top, its circle 1e-7 to 6e-7 inside the
# rim (no vertex shared), touching it within a tenth of a degree of 90, 180 or 270 degrees: the
# line across a hole no grid line meets passes a few thousandths from the touch (the pocket's
# circle has its vertex at 0 degrees).
# Usage: gen_holeline.py OUTDIR SEED COUNT [prefix]
import math
from families import generate


def solid(n, rng):
    R2 = rng.uniform(8, 14); H = rng.uniform(4, 12)
    cone = rng.random() < 0.5
    R1 = R2 * rng.uniform(1.1, 1.5) if cone else R2
    r = R2 * rng.choice([0.1, 0.2, 0.35, 0.5])
    c = R2 - r - rng.uniform(1e-7, 6e-7)
    th = rng.choice([90, 180, 270]) + rng.uniform(-0.1, 0.1)
    cx, cy = c * math.cos(math.radians(th)), c * math.sin(math.radians(th))
    base = ('pcone %sc %.6f %.6f %.6f' % (n, R1, R2, H)) if cone else ('pcylinder %sc %.6f %.6f' % (n, R2, H))
    d = H * rng.uniform(0.3, 0.8)
    return ('%s; pcylinder %sp %.6f %.6f; ttranslate %sp %.12f %.12f %.6f; bcut %s %sc %sp; out %s' % (
        base, n, r, d + 1, n, cx, cy, H - d, n, n, n, n))


generate('hl', solid)
