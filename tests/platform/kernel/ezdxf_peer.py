"""The independent peer of the kernel's file tests: ezdxf writes and reads SAT and SAB.

  write box|prism sat700|sat21800|sab <path>   a polyhedral body through body_from_mesh
  read <path>                                   "bodies N vertices N faces N volume V" of each body
  names <path>                                  the record type names of a SAT file, sorted, one a line
  topology <path>                               "faces N edges N" of the bodies ezdxf loads
  pointers <path>                               "record -> target fields" of each pointer inside a subtype
  tokens <path>                                 each record's name and fields, one record a line
  facesurfaces <path>                           "faces N" from load, then each face's surface record name
  records <path>                                "body N face N edge N vertex N": records of each kind in a SAT or SAB file
  labels <path>                                 each "SpT_" record of a SAT or SAB file: its name, then its
                                                fields, a pointer as "$" and the name of the record it names
"""
import sys

from ezdxf.acis import api as acis
from ezdxf.render import MeshBuilder, forms


def prism():
    # A right triangle with legs 3 and 4, 5 high: 6 vertices, 5 faces, 9 edges, volume 30.
    m = MeshBuilder()
    m.vertices = [(0, 0, 0), (3, 0, 0), (0, 4, 0), (0, 0, 5), (3, 0, 5), (0, 4, 5)]
    m.faces = [(0, 2, 1), (3, 4, 5), (0, 1, 4, 3), (1, 2, 5, 4), (2, 0, 3, 5)]
    return m


def write(kind, form, path):
    mesh = forms.cube().scale(10, 20, 30) if kind == "box" else prism()
    body = acis.body_from_mesh(mesh)
    if form == "sab":
        with open(path, "wb") as f:
            f.write(acis.export_sab([body]))
        return
    version = 700 if form == "sat700" else 21800
    with open(path, "w") as f:
        f.write("\n".join(acis.export_sat([body], version=version)) + "\n")


def volume(mesh):
    total = 0.0
    v = mesh.vertices
    for face in mesh.faces:
        a = v[face[0]]
        for i in range(1, len(face) - 1):
            b, c = v[face[i]], v[face[i + 1]]
            total += a.dot(b.cross(c))
    return total / 6.0


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith((b"ACIS BinaryFile", b"ASM BinaryFile")):
        data = data.decode("latin-1")
    bodies = acis.load(data)
    for body in bodies:
        for mesh in acis.mesh_from_body(body):
            print(f"bodies {len(bodies)} vertices {len(mesh.vertices)} faces {len(mesh.faces)} volume {volume(mesh):.9g}")


def names(path):
    from ezdxf.acis import sat
    with open(path, encoding="latin-1") as f:
        builder = sat.parse_sat(f.read())
    for name in sorted({e.name for e in builder.entities}):
        print(name)


def topology(path):
    # Walks the entity tree ezdxf's load builds, whatever the surfaces and curves are.
    with open(path, encoding="latin-1") as f:
        bodies = acis.load(f.read())
    faces, edges = 0, set()
    for body in bodies:
        for lump in body.lumps():
            for shell in lump.shells():
                for face in shell.faces():
                    faces += 1
                    for loop in face.loops():
                        for coedge in loop.coedges():
                            edges.add(id(coedge.edge))
    print(f"faces {faces} edges {len(edges)}")


def pointers(path):
    # ezdxf resolves every "$n" of a record to the record it names; within braces they are a
    # subtype's own pointers.
    from ezdxf.acis import sat
    with open(path, encoding="latin-1") as f:
        builder = sat.parse_sat(f.read())
    for e in builder.entities:
        depth = 0
        for token in e.data:
            if token == "{":
                depth += 1
            elif token == "}":
                depth -= 1
            elif depth > 0 and isinstance(token, sat.SatEntity):
                fields = " ".join(t for t in token.data if isinstance(t, str))
                print(f"{e.name} -> {token.name} {fields}".rstrip())


def tokens(path):
    from ezdxf.acis import sat
    with open(path, encoding="latin-1") as f:
        builder = sat.parse_sat(f.read())
    for e in builder.entities:
        print(" ".join([e.name] + [t if isinstance(t, str) else "$" for t in e.data]))


def facesurfaces(path):
    # The face count ezdxf's load builds, and the name of the record each raw face record points
    # at as its surface: the last pointer before the face's sense.
    from ezdxf.acis import sat
    with open(path, encoding="latin-1") as f:
        text = f.read()
    bodies = acis.load(text)
    faces = sum(1 for b in bodies for lump in b.lumps() for shell in lump.shells() for _ in shell.faces())
    print(f"faces {faces}")
    for e in sat.parse_sat(text).entities:
        if e.name == "face":
            sense = next(i for i, t in enumerate(e.data) if t in ("forward", "reversed"))
            target = e.data[sense - 1]
            print(target.name if isinstance(target, sat.SatEntity) else "none")


def records(path):
    from ezdxf.acis import sab, sat
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith((b"ACIS BinaryFile", b"ASM BinaryFile")):
        names = [e.name for e in sab.parse_sab(data).entities]
    else:
        names = [e.name for e in sat.parse_sat(data.decode("latin-1")).entities]
    print(" ".join(f"{kind} {names.count(kind)}" for kind in ("body", "face", "edge", "vertex")))


def labels(path):
    from ezdxf.acis import sab, sat
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith((b"ACIS BinaryFile", b"ASM BinaryFile")):
        entities = sab.parse_sab(data).entities
        values = lambda e: [t.value for t in e.data]
    else:
        entities = sat.parse_sat(data.decode("latin-1")).entities
        values = lambda e: e.data
    for e in entities:
        if not e.name.startswith("SpT_"):
            continue
        fields = []
        for v in values(e):
            if isinstance(v, (sab.SabEntity, sat.SatEntity)):
                fields.append("$" + v.name)
            elif isinstance(v, (tuple, list)):
                fields.extend(f"{c:g}" for c in v)
            else:
                fields.append(f"{v:g}" if isinstance(v, float) else str(v))
        print(" ".join([e.name] + fields))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "names":
        names(sys.argv[2])
    elif sys.argv[1] == "topology":
        topology(sys.argv[2])
    elif sys.argv[1] == "pointers":
        pointers(sys.argv[2])
    elif sys.argv[1] == "tokens":
        tokens(sys.argv[2])
    elif sys.argv[1] == "records":
        records(sys.argv[2])
    elif sys.argv[1] == "labels":
        labels(sys.argv[2])
    elif sys.argv[1] == "facesurfaces":
        facesurfaces(sys.argv[2])
    else:
        read(sys.argv[2])
