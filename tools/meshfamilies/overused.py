#!/usr/bin/python3
# Print the over-used and open sides of an STL (corners as written).
import sys, collections
sys.path.insert(0, __import__('os').path.dirname(__import__('os').path.abspath(__file__)))
from stlcheck import tris
sides = collections.defaultdict(list)
for i, (a, b, c) in enumerate(tris(sys.argv[1])):
    for p, q in ((a, b), (b, c), (c, a)):
        sides[(p, q)].append(i)
seen = set()
for (p, q), u in sides.items():
    back = sides.get((q, p), [])
    key = tuple(sorted((p, q)))
    if key in seen: continue
    seen.add(key)
    if len(u) + len(back) > 2 or len(u) != len(back):
        print('side', p, q, 'fwd', u, 'back', back)
