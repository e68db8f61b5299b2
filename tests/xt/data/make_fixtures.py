#!/usr/bin/env python3
"""Writes block.x_t, cylinder.x_t, assembly.x_t, nurbs-block.x_t, offset-slab.x_t, spun-cylinder.x_t,
swept-prism.x_t, fin-curve-block.x_t, spun-frustum.x_t, spun-hemisphere.x_t and
spun-half-spheroid.x_t, intersection-sector.x_t, spun-barrel.x_t, round-block.x_t, two-round-block.x_t,
drilled-block.x_t, round-block-bounds.x_t, filleted-boss.x_t and split-fillet-boss.x_t: small text transmit files of schema 13006,
laid out from the published format (a solid body with its void and solid regions, one shell,
faces with loops of fins, edges with their fins and curves, vertices with their points; an
assembly with instances and their transformations). Lengths are metres. The field order of every
node comes from data/xtschema.txt, so the files follow the table the reader loads; fields not
set here are 0 (no node), '?' or the plain defaults below.

Run from the repository: python3 tests/xt/data/make_fixtures.py
(with --many N PATH: an assembly of N blocks and cylinders at PATH instead, for the benchmarks;
--many-nurbs N PATH: the same of N blocks on bilinear B-surfaces; --many-rounded N PATH: of N
blocks with one edge rounded)
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "..", "data", "xtschema.txt")
CURVE_HEADER = [("node_id", "d"), ("attributes_features", "p"), ("owner", "p"), ("next", "p"),
                ("previous", "p"), ("geometric_owner", "p"), ("sense", "c")]
SURFACE_HEADER = CURVE_HEADER


def schema_13006():
    nodes, current, inside = {}, None, False
    for line in open(TABLE):
        words = line.split("#")[0].split()
        if not words:
            continue
        if words[0] == "schema":
            inside = words[1] == "13006"
            continue
        if not inside:
            continue
        if words[0] == "node":
            current = nodes.setdefault(int(words[1]), [])
        elif words == ["end"]:
            current = None
        elif words == ["curve-header"] or words == ["surface-header"]:
            current.extend((n, l, None) for n, l in CURVE_HEADER)
        elif current is not None:
            count = words[2] if len(words) > 2 and re.fullmatch(r"\d+|\*", words[2]) else None
            if "hidden" not in words:
                current.append((words[0], words[1], count))
    return nodes


SCHEMA = schema_13006()


def real(x):
    if x is None:
        return "?"
    text = repr(float(x))
    return text[:-2] + "." if text.endswith(".0") else text


def value(letter, v):
    if v == "?":
        return v
    if letter in "vh":
        return "?" if v is None else " ".join(real(c) for c in v)
    if letter == "f":
        return real(v)
    if letter == "l":
        return "T" if v else "F"
    return str(v)


class File:
    def __init__(self):
        self.nodes = []

    def add(self, code, **fields):
        node = {"code": code, "index": len(self.nodes) + 1, "fields": fields}
        self.nodes.append(node)
        return node

    def text(self):
        out = []
        for node in self.nodes:
            parts = [str(node["code"]), str(node["index"])]
            variable = [v for name, _, count in SCHEMA[node["code"]] if count == "*"
                        for v in [node["fields"].get(name, [])]]
            if variable:
                # A variable node gives its length between its code and its index.
                parts.insert(1, str(len(variable[0])))
            chars = ""
            for name, letter, count in SCHEMA[node["code"]]:
                v = node["fields"].get(name)
                if isinstance(v, dict):
                    v = v["index"]
                if letter == "c":
                    chars += v if v is not None else ("+" if name == "sense" else "?")
                    continue
                if chars:
                    parts.append(chars)
                    chars = ""
                n = int(count) if count and count != "*" else 1
                one_vector = letter in "vh" and isinstance(v, list) and v and not isinstance(v[0], (list, dict))
                values = v if isinstance(v, list) and not one_vector else [v] * n
                for item in values:
                    if item is None:
                        item = "?" if letter in "fvh" else 0
                    if isinstance(item, dict):
                        item = item["index"]
                    parts.append(value(letter, item))
            if chars:
                parts.append(chars)
            out.append(" ".join(parts))
        body = " ".join(out) + " 1 0 "
        header = ("**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz" + "*" * 26 + "\n"
                  "**PARASOLID !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~0123456789" + "*" * 26 + "\n"
                  "**PART1;MC=unknown;MC_MODEL=unknown;MC_ID=unknown;OS=unknown;OS_RELEASE=unknown;\n"
                  "FRU=hand;APPL=quarvex-tests;SITE=unknown;USER=unknown;FORMAT=text;GUISE=transmit;\n"
                  "**PART2;SCH=SCH_1300166_13006;USFLD_SIZE=0;\n**PART3;\n"
                  "**END_OF_HEADER" + "*" * 65 + "\n"
                  "T51 : TRANSMIT FILE created by modeller version 130016617 SCH_1300166_13006 0 \n")
        # Lines of at most 80 characters, cut anywhere, as the format allows.
        return header + "\n".join(body[i:i + 80] for i in range(0, len(body), 80)) + "\n"


def chain(nodes, owner=None, owner_name="owner"):
    for i, n in enumerate(nodes):
        n["fields"]["next"] = nodes[i + 1] if i + 1 < len(nodes) else 0
        n["fields"]["previous"] = nodes[i - 1] if i > 0 else 0
        if owner is not None:
            n["fields"][owner_name] = owner


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def perpendicular(v):
    a = [1.0, 0.0, 0.0] if abs(v[0]) < 0.9 else [0.0, 1.0, 0.0]
    d = sum(a[i] * v[i] for i in range(3))
    return unit([a[i] - d * v[i] for i in range(3)])


class Solid:
    """A solid body: the body node first, then its regions, shell, faces, loops, fins, edges,
    vertices and geometry, with the chains the format asks for."""

    def __init__(self, f):
        self.f = f
        self.ids = 0
        self.body = f.add(12, body_type=1, res_size=1000.0, res_linear=1e-8, nom_geom_state=1, state=1)
        void = f.add(19, type="V", node_id=self.next_id())
        self.solid = f.add(19, type="S", node_id=self.next_id())
        chain([void, self.solid], self.body, "body")
        self.shell = f.add(13, node_id=self.next_id(), body=self.body, region=self.solid)
        self.solid["fields"]["shell"] = self.shell
        self.body["fields"].update(shell=self.shell, region=void)
        self.faces, self.edges, self.vertices, self.points = [], [], [], []
        self.surfaces, self.curves = [], []

    def next_id(self):
        self.ids += 1
        return self.ids

    def vertex(self, p):
        point = self.f.add(29, node_id=self.next_id(), pvec=p)
        v = self.f.add(18, node_id=self.next_id(), point=point, tolerance=None, owner=self.body)
        point["fields"]["owner"] = v
        self.points.append(point)
        self.vertices.append(v)
        return v

    def edge(self, curve, start=None):
        e = self.f.add(16, node_id=self.next_id(), curve=curve or 0, tolerance=None, owner=self.body)
        if curve:
            curve["fields"]["owner"] = e
            self.curves.append(curve)
        self.edges.append(e)
        e["start"] = start
        return e

    def face(self, surface, loops):
        """loops: lists of (edge, sense, end vertex) going round the face."""
        face = self.f.add(14, node_id=self.next_id(), surface=surface, sense="+", shell=self.shell, tolerance=None)
        surface["fields"]["owner"] = face
        self.surfaces.append(surface)
        made = []
        for uses in loops:
            loop = self.f.add(15, node_id=self.next_id(), face=face)
            fins = []
            for edge, sense, end in uses:
                fin = self.f.add(17, loop=loop, edge=edge, vertex=end, sense=sense)
                fins.append(fin)
                if sense == "+":
                    edge["fields"]["halfedge"] = fin
                edge.setdefault("fins", []).append(fin)
            for i, fin in enumerate(fins):
                fin["fields"]["forward"] = fins[(i + 1) % len(fins)]
                fin["fields"]["backward"] = fins[i - 1]
            loop["fields"]["halfedge"] = fins[0]
            made.append(loop)
        chain(made, face, "face")
        face["fields"]["loop"] = made[0]
        self.faces.append(face)

    def finish(self):
        for e in self.edges:
            a, b = e["fins"]
            a["fields"]["other"], b["fields"]["other"] = b, a
        for v in self.vertices:
            v["fields"]["halfedge"] = next(fin for e in self.edges for fin in e["fins"] if fin["fields"]["vertex"] is v)
        chain(self.faces)
        for face in self.faces:
            face["fields"]["shell"] = self.shell
        chain(self.edges)
        chain(self.vertices)
        chain(self.points)
        chain(self.surfaces)
        chain(self.curves)
        self.shell["fields"]["face"] = self.faces[0]
        self.body["fields"].update(surface=self.surfaces[0], curve=self.curves[0], point=self.points[0],
                                   edge=self.edges[0], vertex=self.vertices[0], highest_node_id=self.ids)
        return self.body


def plane(f, s, p, n):
    return f.add(50, node_id=s.next_id(), pvec=p, normal=n, x_axis=perpendicular(n))


def bilinear(f, s, ring, normal):
    """A B-surface of degree 1 by 1 through the four corners of a face's ring: u runs from the
    first corner to the second, v from the first to the last, so that its natural normal is the
    face's outward one. The file lists the vertices with v running fastest."""
    c = [corner["fields"]["point"]["fields"]["pvec"] for corner in ring]
    vertices = f.add(45, vertices=[x for p in (c[0], c[3], c[1], c[2]) for x in p])
    mult = [f.add(127, mult=[2, 2]) for _ in range(2)]
    knots = [f.add(128, knots=[0.0, 1.0]) for _ in range(2)]
    nurbs = f.add(126, u_periodic=False, v_periodic=False, u_degree=1, v_degree=1, n_u_vertices=2, n_v_vertices=2,
                  u_knot_type=2, v_knot_type=2, n_u_knots=2, n_v_knots=2, rational=False, u_closed=False,
                  v_closed=False, surface_form=2, vertex_dim=3, bspline_vertices=vertices, u_knot_mult=mult[0],
                  v_knot_mult=mult[1], u_knots=knots[0], v_knots=knots[1])
    return f.add(124, node_id=s.next_id(), nurbs=nurbs, data=0)


def offset_top(f, s, ring, normal):
    """A plane, but for the top face: the offset by 0.001 along +z of a plane 0.001 below it."""
    origin = ring[0]["fields"]["point"]["fields"]["pvec"]
    if normal != [0, 0, 1]:
        return plane(f, s, origin, normal)
    base = plane(f, s, [origin[0], origin[1], origin[2] - 0.001], normal)
    s.surfaces.append(base)
    return f.add(60, node_id=s.next_id(), surface=base, offset=0.001)


def plane_pcurves(f, s, face):
    """Gives every fin of a face on a plane its own curve: a trimmed curve over the straight
    surface-parameter curve from the fin's start to its end, in the plane's (x, normal x x)."""
    surface = face["fields"]["surface"]["fields"]
    origin, x = surface["pvec"], surface["x_axis"]
    n = surface["normal"]
    y = [n[1] * x[2] - n[2] * x[1], n[2] * x[0] - n[0] * x[2], n[0] * x[1] - n[1] * x[0]]
    flat = lambda p: [sum((p[i] - origin[i]) * a[i] for i in range(3)) for a in (x, y)]
    loop = face["fields"]["loop"]
    first = fin = loop["fields"]["halfedge"]
    while True:
        start = fin["fields"]["backward"]["fields"]["vertex"]["fields"]["point"]["fields"]["pvec"]
        end = fin["fields"]["vertex"]["fields"]["point"]["fields"]["pvec"]
        vertices = f.add(45, vertices=flat(start) + flat(end))
        nurbs = f.add(136, degree=1, n_vertices=2, vertex_dim=2, n_knots=2, knot_type=2, periodic=False, closed=False,
                      rational=False, curve_form=1, bspline_vertices=vertices, knot_mult=f.add(127, mult=[2, 2]),
                      knots=f.add(128, knots=[0.0, 1.0]))
        b_curve = f.add(134, node_id=s.next_id(), nurbs=nurbs, data=0)
        sp = f.add(137, node_id=s.next_id(), surface=face["fields"]["surface"], b_curve=b_curve, original=0,
                   tolerance_to_original=None)
        trimmed = f.add(133, node_id=s.next_id(), basis_curve=sp, point_1=start, point_2=end, parm_1=0.0, parm_2=1.0,
                        owner=fin)
        s.curves.append(trimmed)
        fin["fields"]["curve"] = trimmed
        fin = fin["fields"]["forward"]
        if fin is first:
            break


def block(f, size, surface=None, fin_curves=False, holes=None, extra=None, solid=None):
    """A box from the origin to size, its faces' normals outward; each face on a plane, or on
    what surface(f, solid, corners of the ring, outward normal) makes. With fin_curves the edges
    have no curves of their own and every fin a surface-parameter curve on its plane. holes(face
    surface, outward normal) gives a face's inner loops, extra() adds faces after the six."""
    s = solid or Solid(f)
    corners = {}
    for i in range(2):
        for j in range(2):
            for k in range(2):
                corners[i, j, k] = s.vertex([i * size[0], j * size[1], k * size[2]])
    edges = {}

    def edge(a, b):
        key = tuple(sorted([a, b]))
        if key not in edges:
            pa, pb = (corners[k]["fields"]["point"]["fields"]["pvec"] for k in key)
            line = None if fin_curves else f.add(30, node_id=s.next_id(), pvec=pa, direction=unit(sub(pb, pa)))
            edges[key] = s.edge(line)
            edges[key]["ends"] = key
        e = edges[key]
        return e, "+" if e["ends"] == (a, b) else "-"

    # Each face: its corners counter-clockwise seen from outside, and its outward normal.
    sides = [
        ([(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)], [0, 0, -1]),
        ([(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)], [0, 0, 1]),
        ([(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)], [0, -1, 0]),
        ([(0, 1, 0), (0, 1, 1), (1, 1, 1), (1, 1, 0)], [0, 1, 0]),
        ([(0, 0, 0), (0, 0, 1), (0, 1, 1), (0, 1, 0)], [-1, 0, 0]),
        ([(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)], [1, 0, 0]),
    ]
    for ring, normal in sides:
        uses = []
        for i in range(4):
            a, b = ring[i], ring[(i + 1) % 4]
            e, sense = edge(a, b)
            uses.append((e, sense, corners[b]))
        origin = corners[ring[0]]["fields"]["point"]["fields"]["pvec"]
        made = surface(f, s, [corners[k] for k in ring], normal) if surface else plane(f, s, origin, normal)
        s.face(made, [uses] + (holes(made, normal) if holes else []))
        if fin_curves:
            plane_pcurves(f, s, s.faces[-1])
    if extra:
        extra()
    return s.finish()


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def intersection(f, s, surfaces, a, b, chart=True):
    """An intersection curve of two surfaces from a to b, with a chart of its two end points and
    limits of type T giving the direction there, or without a chart between limits only."""
    u = unit(sub(b, a))
    first = f.add(41, type="T", hvec=[a, [a[i] + u[i] for i in range(3)]])
    last = f.add(41, type="T", hvec=[b, [b[i] - u[i] for i in range(3)]])
    made = f.add(40, base_parameter=0.0, base_scale=1.0, chart_count=2, chordal_error=1e-4, angular_error=None,
                 hvec=[a, b]) if chart else 0
    return f.add(38, node_id=s.next_id(), surface=surfaces, chart=made, start=first, end=last)


def rounded_block(f, size, rounds, bounds=False):
    """A box from the origin to size whose edges along z at the corners in rounds ((i, j) of the
    corner at (i size x, j size y) to a radius) are rolling-ball blends between the two side
    planes: a spine line along z at the radius from both, each blend face bounded by arcs (circles)
    at both ends and by two tangent edges on intersection curves of the blend and a side plane,
    given by a chart of their two end points (with bounds, curves of a blend boundary surface and the
    side plane, the boundary naming the blend and the side whose contact line the curve is on).
    The outline runs counter-clockwise seen from +z."""
    s = Solid(f)
    a, b, c = size
    corners = [(0, 0), (1, 0), (1, 1), (0, 1)]
    outline, arcs = [], {}
    for k, (i, j) in enumerate(corners):
        X, Y = i * a, j * b
        r = rounds.get((i, j))
        if not r:
            outline.append((("c", k), [X, Y]))
            continue
        dx, dy = (-1 if i else 1), (-1 if j else 1)
        on_x, on_y = [X, Y + dy * r], [X + dx * r, Y]
        # Corners 0 and 2 are reached along their x side, 1 and 3 along their y side.
        p, q = (on_x, on_y) if k % 2 == 0 else (on_y, on_x)
        outline += [(("p", k), p), (("q", k), q)]
        arcs[k] = ([X + dx * r, Y + dy * r], r)
    vertices = {}
    for key, xy in outline:
        for level, z in ((0, 0.0), (1, c)):
            vertices[key + (level,)] = s.vertex(xy + [z])
    pos = lambda key: vertices[key]["fields"]["point"]["fields"]["pvec"]
    sides = []
    for n in range(len(outline)):
        (ka, pa), (kb, pb) = outline[n], outline[(n + 1) % len(outline)]
        if ka[0] == "p" and kb[0] == "q":
            continue
        d = unit(sub(pb + [0.0], pa + [0.0]))
        sides.append((ka, kb, plane(f, s, pa + [0.0], cross(d, [0.0, 0.0, 1.0]))))
    side_of = {}
    for ka, kb, pl in sides:
        side_of[ka, "out"], side_of[kb, "in"] = pl, pl
    blends = {}
    for k, (centre, r) in arcs.items():
        spine = f.add(30, node_id=s.next_id(), pvec=centre + [0.0], direction=[0.0, 0.0, 1.0])
        s.curves.append(spine)
        supports = [side_of[("p", k), "in"], side_of[("q", k), "out"]]
        blends[k] = f.add(56, node_id=s.next_id(), blend_type="R", surface=supports, spine=spine, range=[-r, -r],
                          thumb_weight=[1.0, 1.0], boundary=[0, 0], start=0, end=0)
        spine["fields"]["owner"] = blends[k]
    edges = {}

    def curve(u, v):
        (tu, k, lu), (tv, kv, lv) = u, v
        if (tu, k) == (tv, kv) and tu != "c":
            on = side_of[(tu, k), "in" if tu == "p" else "out"]
            first = blends[k]
            if bounds:
                # The boundary's curve lies on the support 1 - boundary: p on support 0, q on 1.
                first = f.add(59, node_id=s.next_id(), boundary=1 if tu == "p" else 0, blend=blends[k])
            return intersection(f, s, [first, on], pos(u), pos(v))
        if lu == lv and k == kv and {tu, tv} == {"p", "q"}:
            centre, r = arcs[k]
            centre = centre + [c * lu]
            normal = unit(cross(sub(pos(u), centre), sub(pos(v), centre)))
            return f.add(31, node_id=s.next_id(), centre=centre, normal=normal, x_axis=unit(sub(pos(u), centre)),
                         radius=r)
        return f.add(30, node_id=s.next_id(), pvec=pos(u), direction=unit(sub(pos(v), pos(u))))

    def uses(ring):
        out = []
        for n in range(len(ring)):
            u, v = ring[n], ring[(n + 1) % len(ring)]
            key = tuple(sorted([u, v]))
            if key not in edges:
                edges[key] = s.edge(curve(u, v))
                edges[key]["ends"] = (u, v)
            e = edges[key]
            out.append((e, "+" if e["ends"] == (u, v) else "-", vertices[v]))
        return out

    keys = [key for key, _ in outline]
    s.face(plane(f, s, [0.0, 0.0, 0.0], [0.0, 0.0, -1.0]), [uses([k + (0,) for k in reversed(keys)])])
    s.face(plane(f, s, [0.0, 0.0, c], [0.0, 0.0, 1.0]), [uses([k + (1,) for k in keys])])
    for ka, kb, pl in sides:
        s.face(pl, [uses([ka + (0,), kb + (0,), kb + (1,), ka + (1,)])])
    for k in arcs:
        p, q = ("p", k), ("q", k)
        s.face(blends[k], [uses([p + (0,), q + (0,), q + (1,), p + (1,)])])
    return s.finish()


def filleted_boss(f, half, depth, radius, height, fillet, cuts=None):
    """A square plate from (-half, -half, -depth) to (half, half, 0) with a cylindrical boss of the
    radius on the z axis up to the height, the edge where they meet rounded by a rolling-ball
    blend of the fillet radius between the plate's top and the boss: its spine the circle of
    radius + fillet at z = fillet, its faces' edges circles with one vertex each at +x. With cuts
    (two angles about z, in radians), the fillet is two faces parted at those angles by quarter
    circles about the spine, the foot circles on the plate and on the boss in two arcs each; the
    first face runs counter-clockwise from the first cut to the second."""
    s = Solid(f)
    c = {}
    for i in range(2):
        for j in range(2):
            for k in range(2):
                c[i, j, k] = s.vertex([(2 * i - 1) * half, (2 * j - 1) * half, -depth if k == 0 else 0.0])
    outer = radius + fillet
    pos = lambda v: v["fields"]["point"]["fields"]["pvec"]
    edges = {}

    def line(a, b):
        key = tuple(sorted([a, b]))
        if key not in edges:
            pa, pb = pos(c[key[0]]), pos(c[key[1]])
            edges[key] = s.edge(f.add(30, node_id=s.next_id(), pvec=pa, direction=unit(sub(pb, pa))))
            edges[key]["ends"] = key
        e = edges[key]
        return (e, "+" if e["ends"] == (a, b) else "-", c[b])

    def circle(r, z):
        return s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, z], normal=[0.0, 0.0, 1.0],
                            x_axis=[1.0, 0.0, 0.0], radius=r))

    angles = cuts or [0.0]
    # feet[0] on the plate, feet[1] on the boss, one vertex per cut; rims[k][i] runs
    # counter-clockwise from cut i to the next.
    feet = [[s.vertex([rho * math.cos(a), rho * math.sin(a), z]) for a in angles]
            for rho, z in ((outer, 0.0), (radius, fillet))]
    crown = s.vertex([radius, 0.0, height])
    rims = [[circle(rho, z) for _ in angles] for rho, z in ((outer, 0.0), (radius, fillet))]
    lid = circle(radius, height)
    top = plane(f, s, [0.0, 0.0, 0.0], [0.0, 0.0, 1.0])
    boss = f.add(51, node_id=s.next_id(), pvec=[0.0, 0.0, 0.0], axis=[0.0, 0.0, 1.0], radius=radius, x_axis=[1.0, 0.0, 0.0])
    spine = f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, fillet], normal=[0.0, 0.0, 1.0], x_axis=[1.0, 0.0, 0.0],
                  radius=outer)
    s.curves.append(spine)
    blend = f.add(56, node_id=s.next_id(), blend_type="R", surface=[top, boss], spine=spine, range=[fillet, fillet],
                  thumb_weight=[1.0, 1.0], boundary=[0, 0], start=0, end=0)
    spine["fields"]["owner"] = blend
    # Across the fillet at each cut, from the plate up to the boss: x_axis down, normal along the
    # spine's direction there.
    across = [s.edge(f.add(31, node_id=s.next_id(), centre=[outer * math.cos(a), outer * math.sin(a), fillet],
                           normal=[-math.sin(a), math.cos(a), 0.0], x_axis=[0.0, 0.0, -1.0], radius=fillet))
              for a in cuts or []]
    n = len(angles)
    ring = lambda k: [line(*p) for p in zip(k, k[1:] + k[:1])]
    hole = [(rims[0][i], "-", feet[0][i]) for i in reversed(range(n))]
    s.face(plane(f, s, [0.0, 0.0, -depth], [0.0, 0.0, -1.0]), [ring([(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)])])
    s.face(top, [ring([(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]), hole])
    s.face(plane(f, s, [0.0, -half, 0.0], [0.0, -1.0, 0.0]), [ring([(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)])])
    s.face(plane(f, s, [0.0, half, 0.0], [0.0, 1.0, 0.0]), [ring([(0, 1, 0), (0, 1, 1), (1, 1, 1), (1, 1, 0)])])
    s.face(plane(f, s, [-half, 0.0, 0.0], [-1.0, 0.0, 0.0]), [ring([(0, 0, 0), (0, 0, 1), (0, 1, 1), (0, 1, 0)])])
    s.face(plane(f, s, [half, 0.0, 0.0], [1.0, 0.0, 0.0]), [ring([(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)])])
    if cuts:
        for i in range(n):
            o = (i + 1) % n
            s.face(blend, [[(rims[0][i], "+", feet[0][o]), (across[o], "+", feet[1][o]),
                            (rims[1][i], "-", feet[1][i]), (across[i], "-", feet[0][i])]])
    else:
        s.face(blend, [[(rims[0][0], "+", feet[0][0])], [(rims[1][0], "-", feet[1][0])]])
    s.face(boss, [[(rims[1][i], "+", feet[1][(i + 1) % n]) for i in range(n)], [(lid, "-", crown)]])
    s.face(plane(f, s, [0.0, 0.0, height], [0.0, 0.0, 1.0]), [[(lid, "+", crown)]])
    return s.finish()


def drilled_block(f, size, radius):
    """A box from the origin to size with a hole of the radius along y through its middle: the
    hole's face on a cylinder of sense '-' (its faces look at the axis), its two edges closed
    intersection curves of an end plane and the cylinder without charts, each from and to one
    limit of type H at its one vertex (x + radius, y, z of the axis)."""
    s = Solid(f)
    a, b, c = size
    axis = [a / 2, 0.0, c / 2]
    ring_v = [s.vertex([axis[0] + radius, y, axis[2]]) for y in (0.0, b)]
    cyl = f.add(51, node_id=s.next_id(), pvec=axis, axis=[0.0, 1.0, 0.0], radius=radius, x_axis=[1.0, 0.0, 0.0],
                sense="-")
    rims = []

    def holes(side, normal):
        if normal[1] == 0:
            return []
        y = 0 if normal[1] < 0 else 1
        limit = f.add(41, type="H", hvec=[ring_v[y]["fields"]["point"]["fields"]["pvec"]])
        curve = f.add(38, node_id=s.next_id(), surface=[side, cyl], chart=0, start=limit, end=limit)
        rim = s.edge(curve)
        rims.append(rim)
        return [[(rim, "+", ring_v[y])]]

    def extra():
        s.face(cyl, [[(rim, "-", v)] for rim, v in zip(rims, ring_v)])

    return block(f, size, holes=holes, extra=extra, solid=s)


def spun_side(f, s, radius):
    """The side of a cylinder on the z axis as a line spun about the axis; the line runs down so
    that the spun surface's natural normal (along the line x the turning direction) points out."""
    line = f.add(30, node_id=s.next_id(), pvec=[radius, 0.0, 0.0], direction=[0.0, 0.0, -1.0])
    s.curves.append(line)
    spun = f.add(68, node_id=s.next_id(), profile=line, base=[0.0, 0.0, 0.0], axis=[0.0, 0.0, 1.0],
                 start_param=None, end_param=None, start=[radius, 0.0, 0.0], end=[radius, 0.0, 0.0],
                 x_axis=[1.0, 0.0, 0.0])
    line["fields"]["owner"] = spun
    return spun


def cylinder(f, radius, height, side=None):
    """A solid cylinder on the z axis: two planar ends and the side, bounded by two circles with
    one vertex each; the side on a cylinder, or on what side(f, solid, radius) makes."""
    s = Solid(f)
    bottom_v = s.vertex([radius, 0.0, 0.0])
    top_v = s.vertex([radius, 0.0, height])
    bottom = s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, 0.0], normal=[0.0, 0.0, 1.0],
                          x_axis=[1.0, 0.0, 0.0], radius=radius))
    top = s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, height], normal=[0.0, 0.0, 1.0],
                       x_axis=[1.0, 0.0, 0.0], radius=radius))
    side = side(f, s, radius) if side else f.add(51, node_id=s.next_id(), pvec=[0.0, 0.0, 0.0],
                                                 axis=[0.0, 0.0, 1.0], radius=radius, x_axis=[1.0, 0.0, 0.0])
    s.face(plane(f, s, [0.0, 0.0, 0.0], [0.0, 0.0, -1.0]), [[(bottom, "-", bottom_v)]])
    s.face(plane(f, s, [0.0, 0.0, height], [0.0, 0.0, 1.0]), [[(top, "+", top_v)]])
    s.face(side, [[(bottom, "+", bottom_v)], [(top, "-", top_v)]])
    return s.finish()


def spun_frustum(f, bottom, top, height):
    """A solid frustum on the z axis, radius bottom at z = 0 and top at height: planar ends and
    the side a line from the apex on the axis spun about it, given its start parameter (a cone
    from its apex). The line runs down from the apex so that the natural normal points out."""
    s = Solid(f)
    apex = [0.0, 0.0, height * bottom / (bottom - top)]
    bottom_v = s.vertex([bottom, 0.0, 0.0])
    top_v = s.vertex([top, 0.0, height])
    low = s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, 0.0], normal=[0.0, 0.0, 1.0],
                       x_axis=[1.0, 0.0, 0.0], radius=bottom))
    high = s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, height], normal=[0.0, 0.0, 1.0],
                        x_axis=[1.0, 0.0, 0.0], radius=top))
    line = f.add(30, node_id=s.next_id(), pvec=apex, direction=unit(sub([bottom, 0.0, 0.0], apex)))
    s.curves.append(line)
    side = f.add(68, node_id=s.next_id(), profile=line, base=[0.0, 0.0, 0.0], axis=[0.0, 0.0, 1.0],
                 start_param=0.0, end_param=None, start=apex, end=apex, x_axis=[1.0, 0.0, 0.0])
    line["fields"]["owner"] = side
    s.face(plane(f, s, [0.0, 0.0, 0.0], [0.0, 0.0, -1.0]), [[(low, "-", bottom_v)]])
    s.face(plane(f, s, [0.0, 0.0, height], [0.0, 0.0, 1.0]), [[(high, "+", top_v)]])
    s.face(side, [[(low, "+", bottom_v)], [(high, "-", top_v)]])
    return s.finish()


def spun_dome(f, a, b):
    """The upper half of the solid made by spinning about z an ellipse in the xz plane with
    semi-axes a along x and b along z (a hemisphere when they are equal): a disc at z = 0 and the
    spun face over it, sharing the one circle. The profile is spun between its parameters -pi/2
    and pi/2, the half on the +x side (a circle centred on the axis so given is a sphere). The
    profile's normal is +y, so that it runs down and the natural normal points out."""
    s = Solid(f)
    rim_v = s.vertex([a, 0.0, 0.0])
    rim = s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, 0.0], normal=[0.0, 0.0, 1.0],
                       x_axis=[1.0, 0.0, 0.0], radius=a))
    frame = dict(centre=[0.0, 0.0, 0.0], normal=[0.0, 1.0, 0.0], x_axis=[1.0, 0.0, 0.0])
    if a == b:
        profile = f.add(31, node_id=s.next_id(), radius=a, **frame)
    else:
        profile = f.add(32, node_id=s.next_id(), major_radius=a, minor_radius=b, **frame)
    s.curves.append(profile)
    dome = f.add(68, node_id=s.next_id(), profile=profile, base=[0.0, 0.0, 0.0], axis=[0.0, 0.0, 1.0],
                 start=[0.0, 0.0, b], end=[0.0, 0.0, -b], start_param=-0.5 * math.pi, end_param=0.5 * math.pi,
                 x_axis=[1.0, 0.0, 0.0])
    profile["fields"]["owner"] = dome
    s.face(plane(f, s, [0.0, 0.0, 0.0], [0.0, 0.0, -1.0]), [[(rim, "-", rim_v)]])
    s.face(dome, [[(rim, "+", rim_v)]])
    return s.finish()


def sector(f, radius, height):
    """A quarter of a solid cylinder on the z axis, between the planes x = 0 and y = 0, from
    z = 0 to height. Its two arcs are intersection curves of the side and an end, given only their
    limits (no chart): each runs along the cross product of the side's and the end's natural
    normals, the bottom one from (r, 0, 0) to (0, r, 0), the top one from (0, r, h) to (r, 0, h)."""
    s = Solid(f)
    v = {}
    for name, p in (("o", [0.0, 0.0]), ("a", [radius, 0.0]), ("b", [0.0, radius])):
        for level, z in ((0, 0.0), (1, height)):
            v[name, level] = s.vertex(p + [z])
    pos = lambda key: v[key]["fields"]["point"]["fields"]["pvec"]
    side = f.add(51, node_id=s.next_id(), pvec=[0.0, 0.0, 0.0], axis=[0.0, 0.0, 1.0], radius=radius,
                 x_axis=[1.0, 0.0, 0.0])
    ends = [plane(f, s, [0.0, 0.0, 0.0], [0.0, 0.0, -1.0]), plane(f, s, [0.0, 0.0, height], [0.0, 0.0, 1.0])]
    flat_y = plane(f, s, [0.0, 0.0, 0.0], [0.0, -1.0, 0.0])
    flat_x = plane(f, s, [0.0, 0.0, 0.0], [-1.0, 0.0, 0.0])

    def line(a, b):
        return s.edge(f.add(30, node_id=s.next_id(), pvec=pos(a), direction=unit(sub(pos(b), pos(a)))))

    def arc(level, a, b):
        limits = [f.add(41, type="T", hvec=[pos(k)]) for k in (a, b)]
        return s.edge(f.add(38, node_id=s.next_id(), surface=[side, ends[level]], chart=0, start=limits[0],
                            end=limits[1]))

    oa = [line(("o", k), ("a", k)) for k in range(2)]
    ob = [line(("o", k), ("b", k)) for k in range(2)]
    rise = {name: line((name, 0), (name, 1)) for name in "oab"}
    arcs = [arc(0, ("a", 0), ("b", 0)), arc(1, ("b", 1), ("a", 1))]
    s.face(ends[0], [[(ob[0], "+", v["b", 0]), (arcs[0], "-", v["a", 0]), (oa[0], "-", v["o", 0])]])
    s.face(ends[1], [[(oa[1], "+", v["a", 1]), (arcs[1], "-", v["b", 1]), (ob[1], "-", v["o", 1])]])
    s.face(flat_y, [[(oa[0], "+", v["a", 0]), (rise["a"], "+", v["a", 1]), (oa[1], "-", v["o", 1]),
                     (rise["o"], "-", v["o", 0])]])
    s.face(flat_x, [[(rise["o"], "+", v["o", 1]), (ob[1], "+", v["b", 1]), (rise["b"], "-", v["b", 0]),
                     (ob[0], "-", v["o", 0])]])
    s.face(side, [[(arcs[0], "+", v["b", 0]), (rise["b"], "+", v["b", 1]), (arcs[1], "+", v["a", 1]),
                   (rise["a"], "-", v["a", 0])]])
    return s.finish()


def spun_barrel(f, a, b, h):
    """The part between z = -h and z = h of the solid made by spinning about z an ellipse in the
    xz plane with semi-axes a along x and b along z: two discs and the spun band between their
    circles (radius a sqrt(1 - (h / b)^2)). The ellipse is spun between its parameters -pi/2 and
    pi/2, the half on the +x side; its normal is +y, so that the natural normal points out."""
    s = Solid(f)
    rim = a * math.sqrt(1.0 - (h / b) ** 2)
    low_v = s.vertex([rim, 0.0, -h])
    high_v = s.vertex([rim, 0.0, h])
    low = s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, -h], normal=[0.0, 0.0, 1.0],
                       x_axis=[1.0, 0.0, 0.0], radius=rim))
    high = s.edge(f.add(31, node_id=s.next_id(), centre=[0.0, 0.0, h], normal=[0.0, 0.0, 1.0],
                        x_axis=[1.0, 0.0, 0.0], radius=rim))
    profile = f.add(32, node_id=s.next_id(), centre=[0.0, 0.0, 0.0], normal=[0.0, 1.0, 0.0], x_axis=[1.0, 0.0, 0.0],
                    major_radius=a, minor_radius=b)
    s.curves.append(profile)
    band = f.add(68, node_id=s.next_id(), profile=profile, base=[0.0, 0.0, 0.0], axis=[0.0, 0.0, 1.0],
                 start=[0.0, 0.0, b], end=[0.0, 0.0, -b], start_param=-0.5 * math.pi, end_param=0.5 * math.pi,
                 x_axis=[1.0, 0.0, 0.0])
    profile["fields"]["owner"] = band
    s.face(plane(f, s, [0.0, 0.0, -h], [0.0, 0.0, -1.0]), [[(low, "-", low_v)]])
    s.face(plane(f, s, [0.0, 0.0, h], [0.0, 0.0, 1.0]), [[(high, "+", high_v)]])
    s.face(band, [[(low, "+", low_v)], [(high, "-", high_v)]])
    return s.finish()


def prism(f, a, b, height):
    """A right prism over the triangle (0, 0), (a, 0), (0, b) from z = 0 to height: planar ends,
    and each side a line along the triangle's edge swept along z. The triangle runs
    counter-clockwise seen from above, so each section's direction x z points out of the prism."""
    s = Solid(f)
    base = [[0.0, 0.0], [a, 0.0], [0.0, b]]
    bottom = [s.vertex([x, y, 0.0]) for x, y in base]
    top = [s.vertex([x, y, height]) for x, y in base]
    pos = lambda v: v["fields"]["point"]["fields"]["pvec"]

    def line_edge(u, v):
        return s.edge(f.add(30, node_id=s.next_id(), pvec=pos(u), direction=unit(sub(pos(v), pos(u)))))

    low = [line_edge(bottom[i], bottom[(i + 1) % 3]) for i in range(3)]
    high = [line_edge(top[i], top[(i + 1) % 3]) for i in range(3)]
    rise = [line_edge(bottom[i], top[i]) for i in range(3)]
    s.face(plane(f, s, [0.0, 0.0, 0.0], [0.0, 0.0, -1.0]),
           [[(low[2], "-", bottom[2]), (low[1], "-", bottom[1]), (low[0], "-", bottom[0])]])
    s.face(plane(f, s, [0.0, 0.0, height], [0.0, 0.0, 1.0]),
           [[(high[0], "+", top[1]), (high[1], "+", top[2]), (high[2], "+", top[0])]])
    for i in range(3):
        j = (i + 1) % 3
        section = f.add(30, node_id=s.next_id(), pvec=pos(bottom[i]), direction=unit(sub(pos(bottom[j]), pos(bottom[i]))))
        s.curves.append(section)
        swept = f.add(67, node_id=s.next_id(), section=section, sweep=[0.0, 0.0, 1.0])
        section["fields"]["owner"] = swept
        s.face(swept, [[(low[i], "+", bottom[j]), (rise[j], "+", top[j]), (high[i], "-", top[i]), (rise[i], "-", bottom[i])]])
    return s.finish()


def assembly(f, size, gap):
    """An assembly at index 1 placing one block twice, the second gap metres along x."""
    root = f.add(10, res_size=1000.0, res_linear=1e-8, state=1, type=1)
    instances, moves = [], [0.0, gap]
    for i, dx in enumerate(moves):
        instances.append(f.add(11, node_id=2 * i + 1, type=0, assembly=root))
    body = block(f, size)
    for i, (inst, dx) in enumerate(zip(instances, moves)):
        xform = f.add(100, node_id=2 * i + 2, owner=inst, rotation_matrix=[1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0],
                      translation_vector=[dx, 0.0, 0.0], scale=1.0, flag=1 if dx else 0,
                      perspective_vector=[0.0, 0.0, 0.0])
        inst["fields"].update(part=body, transform=xform)
    chain(instances)
    for a, b in zip(instances, instances[1:]):
        a["fields"]["next_of_part"], b["fields"]["prev_of_part"] = b, a
        a["fields"]["next_in_part"], b["fields"]["prev_in_part"] = b, a
    for inst in instances:
        del inst["fields"]["next"], inst["fields"]["previous"]
    root["fields"].update(sub_instance=instances[0], highest_node_id=2 * len(moves))
    body["fields"]["ref_instance"] = instances[0]
    return root


def many(f, n, gap, nurbs=False, rounded=False):
    """An assembly at index 1 placing n bodies of their own, blocks and cylinders in turn (or
    blocks on bilinear B-surfaces only, or blocks with one edge rounded), each gap metres along x
    from the one before (the benchmarks' scaled-up assembly)."""
    root = f.add(10, res_size=1000.0, res_linear=1e-8, state=1, type=1)
    instances = [f.add(11, node_id=2 * i + 1, type=0, assembly=root) for i in range(n)]
    for i, inst in enumerate(instances):
        if rounded:
            body = rounded_block(f, [0.01, 0.02, 0.03], {(1, 1): 0.002})
        elif nurbs:
            body = block(f, [0.01, 0.02, 0.03], bilinear)
        else:
            body = block(f, [0.01, 0.02, 0.03]) if i % 2 == 0 else cylinder(f, 0.005, 0.01)
        xform = f.add(100, node_id=2 * i + 2, owner=inst, rotation_matrix=[1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0],
                      translation_vector=[gap * i, 0.0, 0.0], scale=1.0, flag=1, perspective_vector=[0.0, 0.0, 0.0])
        inst["fields"].update(part=body, transform=xform)
        body["fields"]["ref_instance"] = inst
    for a, b in zip(instances, instances[1:]):
        a["fields"]["next_in_part"], b["fields"]["prev_in_part"] = b, a
    root["fields"].update(sub_instance=instances[0], highest_node_id=2 * n)
    return root


def write(name, build):
    f = File()
    build(f)
    with open(os.path.join(HERE, name), "w", newline="\n") as out:
        out.write(f.text())


if len(sys.argv) == 4 and sys.argv[1] in ("--many", "--many-nurbs", "--many-rounded"):
    # python3 make_fixtures.py --many N PATH: the scaled-up assembly of N bodies at PATH.
    f = File()
    many(f, int(sys.argv[2]), 0.05, sys.argv[1] == "--many-nurbs", sys.argv[1] == "--many-rounded")
    with open(sys.argv[3], "w", newline="\n") as out:
        out.write(f.text())
else:
    write("block.x_t", lambda f: block(f, [0.01, 0.02, 0.03]))
    write("cylinder.x_t", lambda f: cylinder(f, 0.005, 0.01))
    write("assembly.x_t", lambda f: assembly(f, [0.01, 0.02, 0.03], 0.05))
    write("nurbs-block.x_t", lambda f: block(f, [0.01, 0.02, 0.03], bilinear))
    write("offset-slab.x_t", lambda f: block(f, [0.01, 0.02, 0.005], offset_top))
    write("spun-cylinder.x_t", lambda f: cylinder(f, 0.005, 0.01, spun_side))
    write("swept-prism.x_t", lambda f: prism(f, 0.01, 0.02, 0.03))
    write("fin-curve-block.x_t", lambda f: block(f, [0.01, 0.02, 0.03], fin_curves=True))
    write("spun-frustum.x_t", lambda f: spun_frustum(f, 0.005, 0.0025, 0.01))
    write("spun-hemisphere.x_t", lambda f: spun_dome(f, 0.005, 0.005))
    write("spun-half-spheroid.x_t", lambda f: spun_dome(f, 0.005, 0.003))
    write("intersection-sector.x_t", lambda f: sector(f, 0.005, 0.01))
    write("spun-barrel.x_t", lambda f: spun_barrel(f, 0.005, 0.003, 0.0015))
    write("round-block.x_t", lambda f: rounded_block(f, [0.01, 0.02, 0.03], {(1, 1): 0.002}))
    write("two-round-block.x_t", lambda f: rounded_block(f, [0.01, 0.02, 0.03], {(1, 1): 0.002, (0, 0): 0.001}))
    write("drilled-block.x_t", lambda f: drilled_block(f, [0.01, 0.02, 0.03], 0.003))
    write("round-block-bounds.x_t", lambda f: rounded_block(f, [0.01, 0.02, 0.03], {(1, 1): 0.002}, bounds=True))
    write("filleted-boss.x_t", lambda f: filleted_boss(f, 0.01, 0.005, 0.005, 0.01, 0.001))
    # The short face of the fillet runs from -30 to 30 degrees, over its spine's seam.
    write("split-fillet-boss.x_t", lambda f: filleted_boss(f, 0.01, 0.005, 0.005, 0.01, 0.001,
                                                             [-math.pi / 6, math.pi / 6]))
