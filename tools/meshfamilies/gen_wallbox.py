#!/usr/bin/python3
# Cylinders and cones less a box whose vertical edge lies a hair from the wall, the box through
# one or both caps. Usage: gen_wallbox.py OUTDIR SEED COUNT [prefix]
import math
from families import generate


def solid(n, rng):
    R = rng.uniform(4, 15); H = rng.uniform(8, 35)
    cone = rng.random() < 0.3
    r2 = R * rng.uniform(0.4, 0.8) if cone else R
    th = rng.uniform(0, 360)
    z0 = rng.uniform(-3, 0.3 * H) if rng.random() < 0.5 else -rng.uniform(0.5, 3)
    through = rng.random() < 0.6
    z1 = H + rng.uniform(0.5, 3) if through else rng.uniform(z0 + 2, H - 1)
    if z0 < 0 and not through: pass
    zref = max(z0, 0.0) if not cone else (z0 if z0 > 0 else 0.0)
    Rz = R + (r2 - R) * min(max(zref, 0), H) / H
    eps = rng.choice([-1, 1]) * 10 ** rng.uniform(-8, -3) * R
    rad = Rz + eps
    px, py = rad * math.cos(math.radians(th)), rad * math.sin(math.radians(th))
    alpha = rng.uniform(5, 85)
    phi = th + 180 - alpha
    dx, dy = rng.uniform(0.3, 0.9) * R, rng.uniform(0.1, 0.9) * R
    dz = z1 - z0
    return ('%s %sc %.6f %s%.6f; box %sb 0 0 0 %.6f %.6f %.6f; trotate %sb 0 0 0 0 0 1 %.9f; ttranslate %sb %.12f %.12f %.12f; bcut %s %sc %sb; out %s' % (
        'pcone' if cone else 'pcylinder', n, R, ('%.6f ' % r2) if cone else '', H, n, dx, dy, dz, n, phi, n, px, py, z0, n, n, n, n))


generate('wz', solid)
