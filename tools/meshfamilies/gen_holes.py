#!/usr/bin/python3
# Plates with two round through holes whose walls touch (within a millionth either way), one of
# them sometimes touching the plate's side too. Usage: gen_holes.py OUTDIR SEED COUNT [prefix]
import math
from families import generate


def solid(n, rng):
    W = rng.uniform(30, 60); D = rng.uniform(30, 60); T = rng.uniform(2, 10)
    r1 = rng.uniform(3, 8); r2 = rng.uniform(3, 8)
    eps = rng.choice([0, 1, -1]) * 10 ** rng.uniform(-8, -6)
    a = math.radians(rng.uniform(0, 360))
    x1, y1 = W / 2, D / 2
    x2, y2 = x1 + (r1 + r2 + eps) * math.cos(a), y1 + (r1 + r2 + eps) * math.sin(a)
    if rng.random() < 0.3:
        x1 = r1 + rng.choice([0, 1e-7, -1e-7])   # the first hole touches the plate's side too
        a = math.radians(rng.uniform(-60, 60))
        x2, y2 = x1 + (r1 + r2 + eps) * math.cos(a), y1 + (r1 + r2 + eps) * math.sin(a)
    return ('box %sb %.6f %.6f %.6f; pcylinder %sh %.6f %.6f; ttranslate %sh %.12f %.12f -1; '
            'pcylinder %sg %.6f %.6f; ttranslate %sg %.12f %.12f -1; bcut %sk %sb %sh; bcut %s %sk %sg; out %s' % (
                n, W, D, T, n, r1, T + 2, n, x1, y1, n, r2, T + 2, n, x2, y2, n, n, n, n, n, n, n))


generate('th', solid)
