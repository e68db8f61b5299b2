#!/usr/bin/python3
# Open / over-used / flipped sides of an ASCII or binary STL, on corners as written (no weld);
# volume. Usage: stlcheck.py file.stl [peer_volume]
import sys, struct, collections
def tris(path):
    data = open(path, 'rb').read()
    if data[:5] == b'solid' and b'facet' in data[:400]:
        pts = []
        for line in data.decode('latin1').splitlines():
            w = line.split()
            if w and w[0] == 'vertex':
                pts.append(tuple(float(x) for x in w[1:4]))
        for i in range(0, len(pts) - 2, 3):
            yield pts[i], pts[i+1], pts[i+2]
    else:
        n = struct.unpack('<I', data[80:84])[0]
        for i in range(n):
            v = struct.unpack('<12f', data[84+50*i:84+50*i+48])
            yield v[3:6], v[6:9], v[9:12]
def check(path):
    sides = collections.Counter(); vol = 0.0; n = 0
    for a, b, c in tris(path):
        n += 1
        vol += (a[0]*(b[1]*c[2]-b[2]*c[1]) - a[1]*(b[0]*c[2]-b[2]*c[0]) + a[2]*(b[0]*c[1]-b[1]*c[0]))/6
        for p, q in ((a, b), (b, c), (c, a)):
            sides[(p, q)] += 1
    open_ = over = flip = 0
    for (p, q), u in sides.items():
        back = sides.get((q, p), 0)
        if u > back: open_ += u - back
        if p < q and u + back > 2: over += 1
        if u > 1: flip += 1
    return n, open_, over, flip, vol
if __name__ == '__main__':
    n, o, ov, fl, vol = check(sys.argv[1])
    peer = float(sys.argv[2]) if len(sys.argv) > 2 else None
    dev = '' if peer is None else ' dev=%+.3f%%' % (100*(vol-peer)/peer)
    print('tris=%d open=%d over=%d flip=%d vol=%.4f%s' % (n, o, ov, fl, vol, dev))
