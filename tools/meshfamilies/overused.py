#!/usr/bin/python3
# The over-used and open sides of an STL on its corners as written, with the triangles using each
# side both ways and each corner as its angle about z, radius from z and height (the families'
# solids stand on z). With --near X Y Z R: the triangles with a corner within R of the point
# instead, corners named, with normal and area.
# Usage: overused.py FILE [--near X Y Z R]
import collections, math, os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stlcheck import tris

def cylindrical(p):
    return '(%9.4f deg r=%.9f z=%.6f)' % (math.degrees(math.atan2(p[1], p[0])), math.hypot(p[0], p[1]), p[2])

def faulty_sides(path):
    sides = collections.defaultdict(list)
    for i, (a, b, c) in enumerate(tris(path)):
        for p, q in ((a, b), (b, c), (c, a)):
            sides[(p, q)].append(i)
    seen = set()
    for (p, q), used in sides.items():
        back = sides.get((q, p), [])
        key = tuple(sorted((p, q)))
        if key in seen:
            continue
        seen.add(key)
        if len(used) + len(back) > 2 or len(used) != len(back):
            print('side', p, q, 'fwd', used, 'back', back, cylindrical(p), cylindrical(q))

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
