#!/usr/bin/python3
# Cones and cylinders with a round boss fused on the top, the boss's circle a few hundredths of a
# millionth inside or outside the top's rim. Usage: gen_boss.py OUTDIR SEED COUNT [prefix]
import math
from families import generate


def solid(n, rng):
    R2 = rng.uniform(8, 14); H = rng.uniform(4, 12)
    cone = rng.random() < 0.6
    R1 = R2 * rng.uniform(1.1, 1.5) if cone else R2
    r = R2 * rng.choice([0.2, 0.35, 0.5, 0.7])
    eps = rng.choice([-1, 1]) * rng.uniform(3e-8, 3e-7)
    c = R2 - r + eps
    th = rng.choice([40, 135, rng.uniform(5, 355)])
    cx, cy = c * math.cos(math.radians(th)), c * math.sin(math.radians(th))
    base = ('pcone %sc %.6f %.6f %.6f' % (n, R1, R2, H)) if cone else ('pcylinder %sc %.6f %.6f' % (n, R2, H))
    return ('%s; pcylinder %sb %.6f %.6f; ttranslate %sb %.12f %.12f %.6f; bfuse %s %sc %sb; out %s' % (
        base, n, r, rng.uniform(1, 5), n, cx, cy, H, n, n, n, n))


generate('bo', solid)
