#!/usr/bin/python3
# Cones and cylinders with a round boss on the top or a round pocket in it, its circle within
# a millionth either side of the rim, touching it within 25 degrees of the seam.
# Usage: gen_seamtouch.py OUTDIR SEED COUNT [prefix]
import math
from families import generate


def solid(n, rng):
    R2 = rng.uniform(8, 14); H = rng.uniform(4, 12)
    cone = rng.random() < 0.5
    R1 = R2 * rng.uniform(1.1, 1.5) if cone else R2
    r = R2 * rng.choice([0.2, 0.35, 0.5, 0.7, 0.8])
    eps = rng.choice([-1, 1]) * rng.uniform(3e-8, 3e-7)
    c = R2 - r + eps
    th = rng.uniform(-25, 25)
    cx, cy = c * math.cos(math.radians(th)), c * math.sin(math.radians(th))
    base = ('pcone %sc %.6f %.6f %.6f' % (n, R1, R2, H)) if cone else ('pcylinder %sc %.6f %.6f' % (n, R2, H))
    if rng.random() < 0.5:
        return ('%s; pcylinder %sb %.6f %.6f; ttranslate %sb %.12f %.12f %.6f; bfuse %s %sc %sb; out %s' % (
            base, n, r, rng.uniform(1, 5), n, cx, cy, H, n, n, n, n))
    d = H * rng.uniform(0.3, 0.8)
    return ('%s; pcylinder %sp %.6f %.6f; ttranslate %sp %.12f %.12f %.6f; bcut %s %sc %sp; out %s' % (
        base, n, r, d + 1, n, cx, cy, H - d, n, n, n, n))


generate('sm', solid)
