// Polygon meshes built by the tessellation: the vertex grid, polygons split through the kernel,
// the vertex-merged copy and facet lists made indexed, checked against hand areas and volumes,
// the corpus figures of admesh, and admesh reading binary STL written here.
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"
#include "support/AsciiStl.h"
#include "tessellation/MeshExport.h"
#include "tessellation/MeshPolygons.h"
#include "tessellation/SpTvtxGRID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void addVertices(SpTpolyMESH& mesh, const std::vector<std::array<double, 3>>& points)
{
    for (const auto& p : points)
        for (double c : p) mesh.coords.append(c);
}

int cornersOf(const SpTpolyMESH& mesh, int32_t start)
{
    return start + 3 < mesh.indices.count && mesh.indices.items[start + 3] != -1 ? 4 : 3;
}

// The facets fanned into triangles from their first corner.
std::vector<std::array<const double*, 3>> fanTriangles(const SpTpolyMESH& mesh)
{
    std::vector<std::array<const double*, 3>> out;
    SpTfacetITER walker(&mesh);
    while (nextFacet(walker) >= 0) {
        const int32_t* run = mesh.indices.items + walker.start;
        for (int k = 1; k + 1 < cornersOf(mesh, walker.start); ++k)
            out.push_back({mesh.vertex(run[0]), mesh.vertex(run[k]), mesh.vertex(run[k + 1])});
    }
    return out;
}

// Area vector sum over the facets (half the cross products of fanned triangles).
std::array<double, 3> areaVector(const SpTpolyMESH& mesh)
{
    std::array<double, 3> a{0, 0, 0};
    for (const auto& [p, q, r] : fanTriangles(mesh)) {
        const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        a[0] += 0.5 * (u[1] * v[2] - u[2] * v[1]);
        a[1] += 0.5 * (u[2] * v[0] - u[0] * v[2]);
        a[2] += 0.5 * (u[0] * v[1] - u[1] * v[0]);
    }
    return a;
}

double meshVolume(const SpTpolyMESH& mesh)
{
    double v = 0.0;
    for (const auto& [a, b, c] : fanTriangles(mesh))
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    return v / 6.0;
}

// Every facet of the mesh turns left at each corner about the normal n (convex, same side).
bool facetsConvexAbout(const SpTpolyMESH& mesh, const double* n)
{
    SpTfacetITER walker(&mesh);
    while (nextFacet(walker) >= 0) {
        const int32_t* run = mesh.indices.items + walker.start;
        const int corners = cornersOf(mesh, walker.start);
        for (int k = 0; k < corners; ++k) {
            const double *p = mesh.vertex(run[k]), *q = mesh.vertex(run[(k + 1) % corners]),
                         *r = mesh.vertex(run[(k + 2) % corners]);
            const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
            const double turn = n[0] * (u[1] * v[2] - u[2] * v[1]) + n[1] * (u[2] * v[0] - u[0] * v[2]) +
                                n[2] * (u[0] * v[1] - u[1] * v[0]);
            if (turn <= 0.0) return false;
        }
    }
    return true;
}

TEST(VertexGrid, MergesWithinTheToleranceOnEveryAxis)
{
    SpTboxREC box(3);
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    const SpTtolREC tol{kTolAbsolute, 1e-3};
    SpTvtxGRID grid;
    initVertexGrid(grid, box, 1000, &tol);
    EXPECT_EQ(grid.cells[0], 200);
    EXPECT_EQ(grid.primary, 0);
    bool found = true;
    const double p[3] = {3, 4, 5};
    EXPECT_EQ(lookupGridVertex(grid, p, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(lookupGridVertex(grid, p, &found), 0);
    EXPECT_TRUE(found);
    const double near[3] = {3 + 0.4e-3, 4 - 0.4e-3, 5 + 0.4e-3};
    EXPECT_EQ(lookupGridVertex(grid, near, &found), 0);
    EXPECT_TRUE(found);
    const double apart[3] = {3 + 1.5e-3, 4, 5}; // same cell, too far on x
    EXPECT_EQ(lookupGridVertex(grid, apart, &found), 1);
    EXPECT_FALSE(found);

    // A point within the merge distance of the border at x = 0.05 is found from either cell.
    const double below[3] = {0.05 - 1e-4, 1, 1}, above[3] = {0.05 + 1e-4, 1, 1};
    const int32_t first = lookupGridVertex(grid, below, &found);
    EXPECT_EQ(lookupGridVertex(grid, above, &found), first);
    EXPECT_TRUE(found);
    const double below2[3] = {0.05 - 1e-4, 2, 2}, above2[3] = {0.05 + 1e-4, 2, 2};
    const int32_t second = lookupGridVertex(grid, above2, &found);
    EXPECT_EQ(lookupGridVertex(grid, below2, &found), second);
    EXPECT_TRUE(found);
}

TEST(VertexGrid, FlatSinglePointAndZeroToleranceBoxes)
{
    const SpTtolREC tol{kTolAbsolute, 1e-3};
    SpTboxREC flat(3);
    const double a[3] = {0, 0, 2}, b[3] = {4, 4, 2};
    extendBoxByPoint(&flat, a);
    extendBoxByPoint(&flat, b);
    SpTvtxGRID grid;
    initVertexGrid(grid, flat, 100, &tol);
    EXPECT_TRUE(grid.thin[2]);
    EXPECT_FALSE(grid.thin[0]);
    bool found = false;
    const double p[3] = {1, 1, 2}, lifted[3] = {1, 1, 7};
    const int32_t i = lookupGridVertex(grid, p, &found);
    EXPECT_EQ(lookupGridVertex(grid, lifted, &found), i) << "z is ignored on a flat box";
    EXPECT_TRUE(found);

    SpTboxREC point(3);
    extendBoxByPoint(&point, a);
    SpTvtxGRID single;
    initVertexGrid(single, point, 10, &tol);
    EXPECT_EQ(single.primary, 3);
    EXPECT_EQ(lookupGridVertex(single, a, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(lookupGridVertex(single, b, &found), 0);
    EXPECT_TRUE(found);

    // A zero merge value keeps the cells finite and merges only coincident points.
    const SpTtolREC zero{kTolAbsolute, 0.0};
    SpTvtxGRID exact;
    initVertexGrid(exact, flat, 100, &zero);
    EXPECT_EQ(exact.cells[0], 20);
    EXPECT_EQ(lookupGridVertex(exact, p, &found), 0);
    const double close[3] = {1 + 1e-12, 1, 2};
    EXPECT_EQ(lookupGridVertex(exact, close, &found), 1);
    EXPECT_EQ(lookupGridVertex(exact, p, &found), 0);
    EXPECT_TRUE(found);
}

// Whether stored coordinate a and c are one under the tolerance, as the grid's rule states it:
// an absolute value bounds the gap; a relative one bounds it by the value times the larger
// magnitude, raised to the computational accuracy.
bool withinTolerance(const SpTtolREC& tol, double a, double c)
{
    const double bound = tol.mode == kTolAbsolute
                             ? tol.value
                             : std::max(tol.value * std::max(std::fabs(a), std::fabs(c)), toleranceSettings.computationalAccuracy);
    return std::fabs(a - c) < bound;
}

// The oldest earlier stored point within the tolerance on every axis, or a new index: what the
// grid must answer, found by comparing with every stored point.
std::vector<int32_t> mergeByScan(const std::vector<std::array<double, 3>>& points, const SpTtolREC& tol)
{
    std::vector<int32_t> answer;
    std::vector<std::array<double, 3>> stored;
    for (const auto& p : points) {
        int32_t match = -1;
        for (size_t v = 0; v < stored.size() && match < 0; ++v)
            if (withinTolerance(tol, stored[v][0], p[0]) && withinTolerance(tol, stored[v][1], p[1]) &&
                withinTolerance(tol, stored[v][2], p[2]))
                match = int32_t(v);
        if (match < 0) {
            match = int32_t(stored.size());
            stored.push_back(p);
        }
        answer.push_back(match);
    }
    return answer;
}

// Lattice points of spacing 0.25 on two levels, from the corner given, which the cells (about
// 0.24 wide) do not line up with, then again moved by up to 0.95 and up to 1.1 of the tolerance
// per axis (a relative tolerance taken at each coordinate's own size).
std::vector<std::array<double, 3>> jitteredLattice(const SpTtolREC& tol, double from)
{
    std::vector<std::array<double, 3>> points;
    uint32_t seed = 12345;
    const auto jitter = [&seed](double scale) {
        seed = seed * 1664525u + 1013904223u;
        return scale * (double(seed >> 8) / double(1u << 24) - 0.5);
    };
    const auto moved = [&](double c, double scale) {
        return c + jitter(scale) * tol.value * (tol.mode == kTolAbsolute ? 1.0 : std::fabs(c));
    };
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
                for (int k = 0; k < 2; ++k) {
                    const double scale = round == 0 ? 0.0 : round == 1 ? 1.9 : 2.2;
                    points.push_back({moved(from + 0.25 * i, scale), moved(from + 0.25 * j, scale),
                                      moved(from + 0.25 * k, scale)});
                }
    return points;
}

void expectScanAnswers(const std::vector<std::array<double, 3>>& points, const SpTtolREC& tol)
{
    SpTboxREC box(3);
    for (const auto& p : points) extendBoxByPoint(&box, p.data());
    SpTvtxGRID grid;
    // Far fewer points expected than come, so the cell table doubles several times.
    initVertexGrid(grid, box, 200, &tol);
    ASSERT_FALSE(grid.thin[2]);
    const std::vector<int32_t> expected = mergeByScan(points, tol);
    int32_t stored = 0;
    for (size_t n = 0; n < points.size(); ++n) {
        bool found = false;
        const int32_t v = lookupGridVertex(grid, points[n].data(), &found);
        ASSERT_EQ(v, expected[n]) << "point " << n;
        EXPECT_EQ(found, v < stored) << "point " << n;
        stored = std::max(stored, v + 1);
    }
    EXPECT_GT(grid.slots.size(), 1024u);
    EXPECT_LT(stored, int32_t(points.size()));
}

TEST(VertexGrid, AnswersAsAScanOfEveryStoredPointWhileTheCellTableGrows)
{
    const SpTtolREC tol{kTolAbsolute, 0.01};
    expectScanAnswers(jitteredLattice(tol, 0.0), tol);
}

TEST(VertexGrid, ARelativeToleranceAnswersAsAScanAboutTheOrigin)
{
    // Coordinates within 5 of the origin in a box 10 wide: a match (at most 5 x 0.002 apart)
    // lies well within the merge distance (2 x 0.002 x 10), so the scan is the answer here too.
    const SpTtolREC tol{kTolRelative, 0.002};
    expectScanAnswers(jitteredLattice(tol, -5.0), tol);
}

TEST(MeshPolygon, FansAndKernelPiecesCoverThePolygon)
{
    SpTpolyMESH mesh;
    // An L of area 3 in the plane z = 1, then a chevron of area 2 beside it.
    addVertices(mesh, {{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}});
    addVertices(mesh, {{5, 0, 1}, {7, 1, 1}, {5, 2, 1}, {6, 1, 1}, {4, 1, 0.999}});
    const int32_t two[2] = {0, 1};
    addMeshPolygon(mesh, two, 2, false);
    EXPECT_EQ(facetCount(mesh), 0);
    const int32_t three[3] = {0, 1, 2};
    addMeshPolygon(mesh, three, 3, false);
    EXPECT_EQ(facetCount(mesh), 1);
    mesh.indices.count = 0;
    mesh.facetCount = -1;
    const int32_t five[5] = {0, 1, 2, 3, 5};
    addMeshPolygon(mesh, five, 5, true);
    EXPECT_EQ(facetCount(mesh), 2);
    EXPECT_EQ(mesh.indices.count, 5 + 4);

    SpTpolyMESH ell;
    addVertices(ell, {{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}});
    const int32_t hexagon[6] = {0, 1, 2, 3, 4, 5};
    addMeshPolygon(ell, hexagon, 6, false);
    const double up[3] = {0, 0, 1};
    EXPECT_GE(facetCount(ell), 2);
    EXPECT_NEAR(areaVector(ell)[2], 3.0, 1e-12);
    EXPECT_TRUE(facetsConvexAbout(ell, up));

    // Clockwise, non-planar (one corner 0.001 low) and not convex: the pieces keep its turn.
    SpTpolyMESH chevron;
    addVertices(chevron, {{5, 0, 1}, {7, 1, 1}, {5, 2, 1}, {6, 1, 1}, {4, 1, 0.999}});
    const int32_t reversed[5] = {4, 3, 2, 1, 0};
    addMeshPolygon(chevron, reversed, 5, false);
    const std::array<double, 3> area = areaVector(chevron);
    EXPECT_NEAR(area[2], -2.0, 2e-3);
    const double down[3] = {0, 0, -1};
    EXPECT_TRUE(facetsConvexAbout(chevron, down));

    const int32_t outside[4] = {0, 1, 2, 40};
    addMeshPolygon(ell, outside, 4, false);
    addMeshPolygon(ell, outside, 4, true);
    EXPECT_NEAR(areaVector(ell)[2], 3.0, 1e-12) << "an index outside the vertices adds nothing";
}

// The pieces of a polygon in a tilted plane: convex, turning as the polygon does, covering its area
// once, every corner used; corners on one line span no plane.
TEST(MeshPolygon, PlanarDecompositionGivesConvexPiecesOfThePolygon)
{
    // The L (2,0) (2,1) (1,1) (1,2) (0,2) (0,0) of area 3, on the plane spanned by
    // e1 = (1, 0, 1) / sqrt 2 and e2 = (0, 1, 0), moved by (5, 5, 5); its normal e1 x e2.
    const double r = 1.0 / std::sqrt(2.0);
    const double plane[6][2] = {{2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}};
    std::vector<double> points;
    for (const auto& q : plane) points.insert(points.end(), {5 + q[0] * r, 5 + q[1], 5 + q[0] * r});
    const double n[3] = {-r, 0, r};
    std::vector<std::vector<int32_t>> pieces;
    ASSERT_TRUE(decomposePlanarPolygon(points.data(), 6, pieces));
    ASSERT_GE(pieces.size(), 2u);
    double area = 0.0;
    std::vector<int> used(6, 0);
    for (const auto& piece : pieces) {
        ASSERT_GE(piece.size(), 3u);
        const auto at = [&](size_t k) { return points.data() + 3 * piece[k % piece.size()]; };
        for (size_t k = 0; k < piece.size(); ++k) {
            ++used[size_t(piece[k])];
            const double *p = at(k), *q = at(k + 1), *s = at(k + 2);
            const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {s[0] - q[0], s[1] - q[1], s[2] - q[2]};
            EXPECT_GT(n[0] * (u[1] * v[2] - u[2] * v[1]) + n[1] * (u[2] * v[0] - u[0] * v[2]) + n[2] * (u[0] * v[1] - u[1] * v[0]), 0.0)
                << "a piece turns left at every corner";
        }
        for (size_t k = 1; k + 1 < piece.size(); ++k) {
            const double *p = at(0), *q = at(k), *s = at(k + 1);
            const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {s[0] - p[0], s[1] - p[1], s[2] - p[2]};
            area += 0.5 * (n[0] * (u[1] * v[2] - u[2] * v[1]) + n[1] * (u[2] * v[0] - u[0] * v[2]) + n[2] * (u[0] * v[1] - u[1] * v[0]));
        }
    }
    EXPECT_NEAR(area, 3.0, 1e-12);
    for (int k = 0; k < 6; ++k) EXPECT_GE(used[size_t(k)], 1) << k;

    const std::vector<double> line = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    EXPECT_FALSE(decomposePlanarPolygon(line.data(), 4, pieces));
    EXPECT_TRUE(pieces.empty());
    EXPECT_FALSE(decomposePlanarPolygon(points.data(), 2, pieces));
}

// A cube of 12 triangles whose every facet has its own three vertices.
SpTpolyMESH looseCube()
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    std::unique_ptr<SpTpolyMESH> box(makeBoxMesh(a, b));
    SpTpolyMESH loose;
    SpTfacetITER walker(box.get());
    while (nextFacet(walker) >= 0) {
        const int32_t* q = box->indices.items + walker.start;
        const int32_t halves[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& corners : halves) {
            const int32_t base = loose.vertexCount();
            for (int32_t c : corners)
                for (int k = 0; k < 3; ++k) loose.coords.append(box->vertex(c)[k]);
            for (int k = 0; k < 3; ++k) loose.indices.append(base + k);
            loose.indices.append(-1);
        }
    }
    return loose;
}

TEST(MeshPolygon, MergedCopiesCloseLooseFacetsAndRefuseFins)
{
    SpTpolyMESH loose = looseCube();
    ASSERT_EQ(loose.vertexCount(), 36);
    EXPECT_EQ(countOpenEdges(loose), 36);
    std::unique_ptr<SpTpolyMESH> merged(mergedMeshCopy(loose, -1));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->vertexCount(), 8);
    EXPECT_EQ(merged->facetCount, 12);
    EXPECT_EQ(countOpenEdges(*merged), 0);
    EXPECT_NEAR(meshVolume(*merged), 1.0, 1e-12);

    // A third triangle on one edge: no manifold copy.
    SpTpolyMESH fin = looseCube();
    for (double c : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.5, -1.0, 0.5}) fin.coords.append(c);
    for (int32_t i : {36, 37, 38, -1}) fin.indices.append(i);
    fin.facetCount = -1;
    EXPECT_EQ(mergedMeshCopy(fin, -1), nullptr);

    SpTpolyMESH empty;
    std::unique_ptr<SpTpolyMESH> none(mergedMeshCopy(empty, -1));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->facetCount, 0);

    // A zero-length edge makes the tolerance 0: only the coincident corners merge.
    SpTpolyMESH pinched = looseCube();
    for (double c : {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.3, 0.0, -1.0}) pinched.coords.append(c);
    for (int32_t i : {36, 37, 38, -1}) pinched.indices.append(i);
    pinched.facetCount = -1;
    std::unique_ptr<SpTpolyMESH> exact(mergedMeshCopy(pinched, -1));
    ASSERT_TRUE(exact);
    // The sliver collapses and everything else merges exactly; its one new corner came last, so it
    // stays as an unused vertex above the highest used index.
    EXPECT_EQ(exact->vertexCount(), 9);
    EXPECT_EQ(exact->facetCount, 12);
}

// ---- facet lists as indexed meshes, against admesh ------------------------------------------

struct AdmeshFigures {
    int facets = 0;
    double volume = 0.0;
    double box[6] = {};
};

std::vector<std::pair<std::string, AdmeshFigures>> corpusFigures(const std::string& corpus)
{
    std::vector<std::pair<std::string, AdmeshFigures>> rows;
    std::ifstream in(corpus + "/admesh-figures.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        AdmeshFigures f;
        fields >> name >> f.facets >> f.volume;
        for (double& c : f.box) fields >> c;
        if (fields) rows.emplace_back(name, f);
    }
    return rows;
}

TEST(FacetListMesh, CorpusStlFilesMergeIntoClosedMeshesWithAdmeshFigures)
{
    const std::string corpus = QVX_CORPUS_DIR;
    const auto rows = corpusFigures(corpus);
    if (rows.empty()) GTEST_SKIP() << "no corpus figures";
    for (const auto& [name, figures] : rows) {
        SpTfacetLIST list;
        ASSERT_TRUE(qvxtest::readAsciiStl(corpus + "/stl/" + name, list)) << name;
        SpTpolyMESH mesh;
        facetListToMesh(mesh, list);
        // admesh's "Degenerate facets" line counts one in propeller.stl, which it drops as we do.
        const int degenerate = name == "propeller.stl" ? 1 : 0;
        EXPECT_EQ(mesh.facetCount, figures.facets - degenerate) << name;
        EXPECT_EQ(countOpenEdges(mesh), 0) << name;
        // admesh sums in single precision, which leaves about 1e-6 of the volume to chance.
        EXPECT_NEAR(meshVolume(mesh), figures.volume, 5e-6 * figures.volume) << name;
        const SpTboxREC* box = meshBoundingBox(mesh);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(box->minCorner[i], figures.box[2 * i], 1e-5) << name;
            EXPECT_NEAR(box->maxCorner[i], figures.box[2 * i + 1], 1e-5) << name;
        }
    }
}

TEST(FacetListMesh, CollapsingQuadsBecomeTrianglesOrGo)
{
    SpTfacetLIST list;
    const double square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    ASSERT_TRUE(addFacet(list, square, 4, nullptr));
    ASSERT_TRUE(addFacet(list, square, 4, nullptr));
    ASSERT_TRUE(addFacet(list, square, 4, nullptr));
    // Corner 1 of facet 1 moves within the list's tolerance of corner 0; facet 2 loses two.
    list.facet(1)->corner[1][0] = 1e-15;
    list.facet(2)->corner[1][0] = 1e-15;
    list.facet(2)->corner[2][0] = 0.0;
    list.facet(2)->corner[2][1] = 1.0;
    SpTpolyMESH mesh;
    facetListToMesh(mesh, list);
    EXPECT_EQ(mesh.facetCount, 2);
    const std::vector<int32_t> runs(mesh.indices.items, mesh.indices.items + mesh.indices.count);
    EXPECT_EQ(runs, (std::vector<int32_t>{0, 1, 2, 3, -1, 0, 3, 2, -1}));
    EXPECT_EQ(mesh.vertexCount(), 4);

    SpTfacetLIST empty;
    facetListToMesh(mesh, empty);
    EXPECT_EQ(mesh.indices.count, 0);
    EXPECT_EQ(mesh.coords.count, 0);
}

// Binary STL of the mesh's facets, fanned into triangles.
void writeBinaryStl(const SpTpolyMESH& mesh, const std::filesystem::path& path)
{
    std::vector<std::array<float, 12>> triangles;
    for (const auto& corners : fanTriangles(mesh)) {
        std::array<float, 12> t{};
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i) t[size_t(3 + 3 * v + i)] = float(corners[size_t(v)][i]);
        triangles.push_back(t);
    }
    std::ofstream out(path, std::ios::binary);
    char header[80] = "binary STL of a test mesh";
    out.write(header, 80);
    const uint32_t n = uint32_t(triangles.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    for (const auto& t : triangles) {
        out.write(reinterpret_cast<const char*>(t.data()), 48);
        out.write("\0\0", 2);
    }
}

// admesh's facet count, volume and disconnected facets for a file; false without admesh.
bool admeshFigures(const std::filesystem::path& path, int& facets, double& volume, int& disconnected)
{
    if (std::system("command -v admesh >/dev/null 2>&1") != 0) return false;
    FILE* pipe = popen(("admesh '" + path.string() + "' 2>&1").c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    auto after = [&](const std::string& key) { return text.find(key) == std::string::npos ? std::string() : text.substr(text.find(key) + key.size()); };
    std::istringstream(after("Number of facets                 :")) >> facets;
    std::istringstream(after("Volume   :")) >> volume;
    std::istringstream(after("Total disconnected facets        :")) >> disconnected;
    return true;
}

TEST(FacetListMesh, AdmeshReadsAPrismOfKernelCapsAsClosed)
{
    // An L-shaped prism of height 2: caps split by the kernel, sides as quads. Volume 6.
    SpTpolyMESH prism;
    const double ell[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (double z : {0.0, 2.0})
        for (const auto& p : ell) addVertices(prism, {{p[0], p[1], z}});
    const int32_t bottom[6] = {5, 4, 3, 2, 1, 0}, top[6] = {6, 7, 8, 9, 10, 11};
    addMeshPolygon(prism, bottom, 6, false);
    addMeshPolygon(prism, top, 6, false);
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t side[4] = {k, (k + 1) % 6, (k + 1) % 6 + 6, k + 6};
        addMeshPolygon(prism, side, 4, true);
    }
    EXPECT_EQ(countOpenEdges(prism), 0);
    EXPECT_NEAR(meshVolume(prism), 6.0, 1e-12);

    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("qvx-prism-" + std::to_string(::getpid()) + ".stl");
    writeBinaryStl(prism, path);
    int facets = 0, disconnected = -1;
    double volume = 0.0;
    const bool ran = admeshFigures(path, facets, volume, disconnected);
    std::filesystem::remove(path);
    if (!ran) GTEST_SKIP() << "admesh is not installed";
    EXPECT_EQ(facets, int(fanTriangles(prism).size()));
    EXPECT_EQ(disconnected, 0);
    EXPECT_NEAR(volume, 6.0, 1e-5);
}

} // namespace
