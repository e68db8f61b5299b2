// Polygon stitching: meshes whose corners meet within the tolerance become one indexed mesh, with
// the default tolerance worked by hand and the closed result checked by admesh.
#include "repair/SpTstitchPOLYGONS.h"

#include "formats/stl/SpTstlLN.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTfacetLIST.h"
#include "support/AdmeshReport.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Tri = std::vector<std::vector<double>>;

// A polygon of the model held as an indexed mesh of the given triangles, equal corners sharing
// one vertex.
SpTdbPOLYGON* meshPolygon(SpTdbMODEL& model, const std::vector<Tri>& triangles)
{
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    SpTpolyMESH mesh;
    mesh.facetCount = 0;
    for (const Tri& t : triangles) {
        for (const auto& p : t) {
            int32_t at = 0;
            while (at < mesh.vertexCount() && !(mesh.vertex(at)[0] == p[0] && mesh.vertex(at)[1] == p[1] &&
                                                mesh.vertex(at)[2] == p[2]))
                ++at;
            if (at == mesh.vertexCount())
                for (double c : p) mesh.coords.append(c);
            mesh.indices.append(at);
        }
        mesh.indices.append(-1);
        ++mesh.facetCount;
    }
    polygon->setIndexedMesh(mesh);
    return polygon;
}

SpTdbPOLYGON* listPolygon(SpTdbMODEL& model, const std::vector<Tri>& triangles, double precision)
{
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    SpTfacetLIST list;
    list.tolerance = {kTolRelative, 1e-12};
    for (const Tri& t : triangles) {
        const double corners[9] = {t[0][0], t[0][1], t[0][2], t[1][0], t[1][1], t[1][2], t[2][0], t[2][1], t[2][2]};
        EXPECT_TRUE(addFacet(list, corners, 3, nullptr));
    }
    // The precision the list was made at, which may be coarser than its facets.
    list.tolerance.value = precision;
    polygon->setFacetList(list);
    return polygon;
}

// Splits an ASCII STL by each facet's centroid against the middle of the x range, keeping the
// vertex lines as the file writes them (or their single-precision values in binary halves when
// the fourth argument says "binary"): the two halves share the cut's vertices exactly.
const char* kSplitScript = R"(
import struct, sys
lines = open(sys.argv[1]).read().split('\n')
facets, cur = [], None
for l in lines:
    s = l.strip()
    if s.startswith('facet'): cur = [l]
    elif cur is not None:
        cur.append(l)
        if s.startswith('endfacet'): facets.append(cur); cur = None
def cx(f): return sum(float(l.split()[1]) for l in f if l.strip().startswith('vertex')) / 3
xs = [cx(f) for f in facets]
mid = (min(xs) + max(xs)) / 2
def values(f, word): return [float(v) for l in f if l.split()[:1] == [word] for v in l.split()[-3:]]
for name, keep in ((sys.argv[2], lambda x: x < mid), (sys.argv[3], lambda x: x >= mid)):
    kept = [f for f, x in zip(facets, xs) if keep(x)]
    if sys.argv[4] == 'binary':
        with open(name, 'wb') as out:
            out.write(b'\0' * 80 + struct.pack('<I', len(kept)))
            for f in kept: out.write(struct.pack('<12fH', *(values(f, 'facet') + values(f, 'vertex')), 0))
        continue
    with open(name, 'w') as out:
        out.write('solid half\n')
        for f in kept: out.write('\n'.join(f) + '\n')
        out.write('endsolid half\n')
print(len(facets))
)";

// The enclosed volume of an ASCII or binary STL file in double precision (the divergence theorem
// over its triangles); admesh sums in single precision.
const char* kVolumeScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
tris = []
if data[:5] == b'solid' and b'facet' in data[:400]:
    v = [tuple(map(float, l.split()[1:4])) for l in data.decode().split('\n') if l.strip().startswith('vertex')]
    tris = [v[i:i + 3] for i in range(0, len(v), 3)]
else:
    n = struct.unpack('<I', data[80:84])[0]
    for i in range(n):
        f = struct.unpack('<12f', data[84 + 50 * i:84 + 50 * i + 48])
        tris.append([f[3:6], f[6:9], f[9:12]])
vol = 0.0
for a, b, c in tris:
    vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6
print(repr(vol))
)";

double stlVolume(const fs::path& dir, const fs::path& file)
{
    std::ofstream(dir / "volume.py") << kVolumeScript;
    return std::stod(qvxtest::runShell("python3 '" + (dir / "volume.py").string() + "' '" + file.string() + "'"));
}

} // namespace

TEST(PolygonStitch, DefaultToleranceIsATenthOfTheShortestEdge)
{
    const Tri small = {{0, 0, 0}, {0.5, 0, 0}, {0, 2, 0}};
    const Tri large = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    const Tri farAway = {{1000, 0, 0}, {1000.001, 0, 0}, {1000, 1, 0}};
    struct Case {
        const char* what;
        std::vector<Tri> mesh;
        std::vector<Tri> list;
        double precision;
        double expected;
    };
    const Case cases[] = {
        {"one mesh", {small}, {}, 1e-12, 0.05},
        {"the smaller of a mesh and a list", {large}, {small}, 1e-12, 0.05},
        {"a list alone", {}, {large}, 1e-12, 0.3},
        // 1000.001 x 1e-5 is above the 0.001 edge: the precision bounds it.
        {"a list whose precision exceeds its shortest edge", {}, {farAway}, 1e-5, 0.1 * 1000.001 * 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbMODEL model;
        std::vector<SpTdbPOLYGON*> polygons;
        if (!c.mesh.empty()) polygons.push_back(meshPolygon(model, c.mesh));
        if (!c.list.empty()) polygons.push_back(listPolygon(model, c.list, c.precision));
        SpTstitchPOLYGONS record;
        initPolygonStitch(record, polygons, nullptr);
        EXPECT_NEAR(defaultPolygonTolerance(record), c.expected, c.expected * 1e-9);
    }
}

TEST(PolygonStitch, TwoSquaresMeetAndAThirdFacetOnTheirEdgeFails)
{
    // Two unit squares of two triangles each, the second's corners moved 1e-4 off the shared
    // side; within 1e-3 they become one mesh of 6 vertices with 6 open edges (of 10 before).
    const double d = 1e-4;
    const std::vector<Tri> left = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    const std::vector<Tri> right = {{{1 + d, 0, 0}, {2, 0, 0}, {2, 1, 0}}, {{1 + d, d, 0}, {2, 1, 0}, {1, 1 - d, 0}}};
    SpTdbMODEL model;
    SpTdbPOLYGON* a = meshPolygon(model, left);
    SpTdbPOLYGON* b = listPolygon(model, right, 1e-12);
    SpTstitchPOLYGONS record;
    initPolygonStitch(record, {a, b}, nullptr);
    EXPECT_EQ(countOpenPolygonEdges(record), 10);
    ASSERT_TRUE(stitchPolygons(record, 1e-3));
    EXPECT_EQ(record.merged.vertexCount(), 6);
    EXPECT_EQ(facetCount(record.merged), 4);
    EXPECT_EQ(countOpenPolygonEdges(record), 6);
    // Below the gap nothing merges across the cut: 4 vertices on the left, 5 on the right.
    ASSERT_TRUE(stitchPolygons(record, 1e-5));
    EXPECT_EQ(record.merged.vertexCount(), 9);

    // A third polygon standing on the shared side makes that edge one of three facets.
    SpTdbPOLYGON* fin = meshPolygon(model, {{{1, 0, 0}, {1, 1, 0}, {1, 0.5, 1}}});
    initPolygonStitch(record, {a, b, fin}, nullptr);
    EXPECT_FALSE(stitchPolygons(record, 1e-3));
}

namespace {

// The corpus shape cut in two halves of the form, stitched, written and read back by admesh.
void stitchShapeHalves(const fs::path& shape, const std::string& form)
{
    const fs::path dir = fs::temp_directory_path() / ("qvx-polystitch-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "split.py") << kSplitScript;
    const std::string facets =
        qvxtest::runShell("python3 '" + (dir / "split.py").string() + "' '" + shape.string() + "' '" + (dir / "a.stl").string() +
                          "' '" + (dir / "b.stl").string() + "' " + form);
    ASSERT_EQ(std::stoi(facets), 494) << facets;

    qvxtest::LogToString log;
    SpTdbMODEL model;
    bool empty = false;
    SpTdbPOLYGON* a = readStlFile(&model, (dir / "a.stl").u16string().c_str(), empty);
    SpTdbPOLYGON* b = readStlFile(&model, (dir / "b.stl").u16string().c_str(), empty);
    ASSERT_TRUE(a && b) << log.str();
    EXPECT_EQ(a->facets.packed, form == "binary");
    SpTstitchPOLYGONS record;
    initPolygonStitch(record, {a, b}, nullptr);
    EXPECT_GT(countOpenPolygonEdges(record), 0);
    ASSERT_TRUE(stitchPolygons(record, defaultPolygonTolerance(record)));
    EXPECT_EQ(countOpenPolygonEdges(record), 0);
    applyPolygonStitch(record);
    EXPECT_TRUE(a->isRegisteredInModel());
    EXPECT_FALSE(b->isRegisteredInModel());
    EXPECT_TRUE(a->holdsIndexedMesh());
    EXPECT_FALSE(a->hasOpenEdges());

    SpTtolerances tol;
    ASSERT_TRUE(writeStlFile(&model, (dir / "stitched.stl").u16string().c_str(), false, tol));
    const qvxtest::Admesh original = qvxtest::admesh(shape);
    const qvxtest::Admesh stitched = qvxtest::admesh(dir / "stitched.stl");
    EXPECT_EQ(stitched.facets, 494) << stitched.text;
    EXPECT_EQ(stitched.parts, 1) << stitched.text;
    EXPECT_EQ(stitched.disconnected, 0) << stitched.text;
    EXPECT_EQ(stitched.edgesFixed, 0) << stitched.text;
    const double volume = stlVolume(dir, shape);
    EXPECT_NEAR(stlVolume(dir, dir / "stitched.stl"), volume, std::fabs(volume) * 1e-6);
    EXPECT_NEAR(stitched.volume, original.volume, std::fabs(original.volume) * 1e-5);
    fs::remove_all(dir);
}

} // namespace

TEST(PolygonStitch, ShapeCutInTwoClosesIntoOneMesh)
{
    const fs::path shape = qvxtest::corpusFile("stl/shape.stl");
    if (shape.empty()) GTEST_SKIP() << "corpus file missing";
    if (qvxtest::runShell("command -v admesh").empty()) GTEST_SKIP() << "admesh absent";
    // Text halves are read as full facet records, binary ones as packed single-precision
    // triangles: both must stitch alike.
    for (const std::string form : {"ascii", "binary"}) {
        SCOPED_TRACE(form);
        stitchShapeHalves(shape, form);
    }
}

