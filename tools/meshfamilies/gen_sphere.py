#!/usr/bin/python3
# Spheres cut by a plane, less a round pocket whose circle touches the cap's circle from inside
# (sometimes deep enough to come out below the equator). Usage: gen_sphere.py OUTDIR SEED COUNT [prefix]
import math
from families import generate


def solid(n, rng):
    R = rng.uniform(6, 15)
    h = R * rng.uniform(-0.3, 0.8)
    rc = math.sqrt(R * R - h * h)
    r = rc * rng.choice([0.2, 0.35, 0.5, 0.7])
    th = rng.choice([40, 135, rng.uniform(5, 355)])
    c = rc - r
    cx, cy = c * math.cos(math.radians(th)), c * math.sin(math.radians(th))
    d = rng.uniform(0.2, 1.4) * (R + h)
    big = 4 * R
    return ('psphere %ss %.6f; box %sh %.6f %.6f %.6f %.6f %.6f %.6f; bcut %sk %ss %sh; '
            'pcylinder %sp %.6f %.6f; ttranslate %sp %.12f %.12f %.6f; bcut %s %sk %sp; out %s' % (
                n, R, n, -big / 2, -big / 2, h, big, big, big, n, n, n,
                n, r, d + 1, n, cx, cy, h - d, n, n, n, n))


generate('sp', solid)
