#!/usr/bin/python3
# The open and over-used sides of an STL on its corners as written, each corner also as its angle
# about z, radius from z and height (the families' solids stand on z). With --near X Y Z R: the
# triangles with a corner within R of the point instead, corners named, with normal and area.
# Usage: sides.py FILE [--near X Y Z R]
import collections, math, os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stlcheck import tris

def cylindrical(p):
    return '(%9.4f deg r=%.9f z=%.6f)' % (math.degrees(math.atan2(p[1], p[0])), math.hypot(p[0], p[1]), p[2])

def faulty_sides(path):
    sides = collections.Counter()
    for a, b, c in tris(path):
        for p, q in ((a, b), (b, c), (c, a)):
            sides[(p, q)] += 1
    for (p, q), used in sorted(sides.items()):
        back = sides.get((q, p), 0)
        if used > back:
            print('open', p, q, cylindrical(p), cylindrical(q))
        if p < q and used + back > 2:
            print('over', p, q, used, back)

def near(path, centre, reach):
    names, rows = {}, []
    def name(p):
        return names.setdefault(p, 'p%d' % len(names))
    for t in tris(path):
        if not any(math.dist(p, centre) < reach for p in t):
            continue
        u = [t[1][i] - t[0][i] for i in range(3)]
        v = [t[2][i] - t[0][i] for i in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        rows.append('%s  n=(%.2f %.2f %.2f) area=%.2e' % (' '.join(name(p) for p in t), n[0] / length,
                                                        n[1] / length, n[2] / length, length / 2))
    for p, k in sorted(names.items(), key=lambda item: int(item[1][1:])):
        print(k, p, cylindrical(p))
    print('\n'.join(rows))

if __name__ == '__main__':
    if len(sys.argv) > 6 and sys.argv[2] == '--near':
        near(sys.argv[1], tuple(map(float, sys.argv[3:6])), float(sys.argv[6]))
    else:
        faulty_sides(sys.argv[1])
