#!/usr/bin/env python3
"""Largest distance of an STL mesh from the exact surfaces of the benchmark solids, sampled at
each triangle's corners, edge midpoints and centroid: the torus about z with radii 3 and 1, and
the block [0,10] x [0,10] x [0,4] with a hole of radius 3 about the vertical line through (5, 5),
the solid of revolution about z of the profile (0,0) (15,0) (15,4) (8,10) (8,14) (0,14) in (r, z)
(planes, cylinders and a cone), the cylinder of radius 5 on z = 0 cut by 0.5 y + z = 10, and
the upper half of the sphere of radius 5 about the origin, the 20-unit cube whose three edges
meeting at (0, 0, 20) are rounded with radius 3, and the union of two 10-unit cubes, the second
turned 30 degrees about the vertical through (5, 5) and raised by 5.
Prints the triangle count and the deviation; with "volume" in place of the shape, the triangle
count and the volume the mesh encloses. Reads binary and text STL."""
import math
import struct
import sys


def read_stl(path):
    data = open(path, 'rb').read()
    if len(data) >= 84:
        n = struct.unpack('<I', data[80:84])[0]
        if 84 + 50 * n == len(data):
            out = []
            for i in range(n):
                v = struct.unpack_from('<9f', data, 84 + 50 * i + 12)
                out.append((v[0:3], v[3:6], v[6:9]))
            return out
    corners = [tuple(map(float, line.split()[1:4])) for line in data.decode('ascii', 'replace').splitlines()
               if line.strip().startswith('vertex')]
    return [tuple(corners[i:i + 3]) for i in range(0, len(corners) - 2, 3)]


def samples(t):
    a, b, c = t
    mid = lambda p, q: tuple((x + y) / 2 for x, y in zip(p, q))
    return [a, b, c, mid(a, b), mid(b, c), mid(c, a), tuple((x + y + z) / 3 for x, y, z in zip(a, b, c))]


def torus_deviation(t):
    return max(abs(math.hypot(math.hypot(p[0], p[1]) - 3.0, p[2]) - 1.0) for p in samples(t))


def block_deviation(t):
    # A triangle with every corner on the hole's cylinder is measured against it; the others lie
    # in the box's planes, measured against the nearest one.
    rho = lambda p: math.hypot(p[0] - 5.0, p[1] - 5.0)
    if all(abs(rho(p) - 3.0) < 1e-3 for p in t):
        return max(abs(rho(p) - 3.0) for p in samples(t))
    return max(min(abs(p[0]), abs(p[0] - 10), abs(p[1]), abs(p[1] - 10), abs(p[2]), abs(p[2] - 4)) for p in samples(t))


REVOLVED = [(0, 0), (15, 0), (15, 4), (8, 10), (8, 14), (0, 14)]


def profile_distance(profile, r, z):
    best = float('inf')
    for i, a in enumerate(profile):
        b = profile[(i + 1) % len(profile)]
        dx, dz = b[0] - a[0], b[1] - a[1]
        t = min(1.0, max(0.0, ((r - a[0]) * dx + (z - a[1]) * dz) / (dx * dx + dz * dz)))
        best = min(best, math.hypot(r - a[0] - t * dx, z - a[1] - t * dz))
    return best


def revolved_deviation(t):
    return max(profile_distance(REVOLVED, math.hypot(p[0], p[1]), p[2]) for p in samples(t))


def cut_deviation(t):
    def d(p):
        r = math.hypot(p[0], p[1])
        return min(abs(r - 5.0), math.hypot(max(r - 5.0, 0.0), p[2]), abs(0.5 * p[1] + p[2] - 10.0) / math.hypot(0.5, 1.0))
    return max(d(p) for p in samples(t))


def hemisphere_deviation(t):
    # A triangle with every corner on the base plane is measured against it (the base's corners
    # on its rim lie on the sphere too), the others against the sphere.
    if all(abs(p[2]) < 1e-6 for p in t):
        return max(abs(p[2]) for p in samples(t))
    return max(abs(math.sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 5.0) for p in samples(t))


def rounded_deviation(t):
    # The solid is the points of the cube within 3 of [3,20] x [3,20] x [0,17]: planes, the three
    # fillets' cylinders and the sphere where they meet. It is convex, so a point's distance from
    # its boundary is the largest of the signed distances from each part (exact inside the solid).
    def d(p):
        q = [max(3 - p[0], 0.0), max(3 - p[1], 0.0), max(p[2] - 17, 0.0)]
        off = math.sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) - 3.0
        return abs(max(off, -p[0], -p[1], -p[2], p[0] - 20, p[1] - 20, p[2] - 20))
    return max(d(p) for p in samples(t))


UNION_TURN = math.radians(30.0)


def union_deviation(t):
    # Every face lies in one of the twelve planes of the two cubes.
    c, s = math.cos(UNION_TURN), math.sin(UNION_TURN)
    def d(p):
        x, y = p[0] - 5.0, p[1] - 5.0
        xr, yr = c * x + s * y + 5.0, -s * x + c * y + 5.0
        return min(abs(p[0]), abs(p[0] - 10), abs(p[1]), abs(p[1] - 10), abs(p[2]), abs(p[2] - 10),
                   abs(xr), abs(xr - 10), abs(yr), abs(yr - 10), abs(p[2] - 5), abs(p[2] - 15))
    return max(d(p) for p in samples(t))


def enclosed_volume(triangles):
    return sum((a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0 for a, b, c in triangles)


def main():
    shape, path = sys.argv[1], sys.argv[2]
    triangles = read_stl(path)
    if shape == 'volume':
        print(len(triangles), enclosed_volume(triangles))
        return
    measure = {'torus': torus_deviation, 'block': block_deviation, 'revolved': revolved_deviation,
               'cut': cut_deviation, 'hemisphere': hemisphere_deviation, 'rounded': rounded_deviation,
               'union': union_deviation}[shape]
    deviations = [measure(t) for t in triangles]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else None
    if limit is None:
        print(len(triangles), max(deviations, default=0.0))
    else:
        print(len(triangles), max(deviations, default=0.0), sum(1 for d in deviations if d > limit))


if __name__ == '__main__':
    main()
