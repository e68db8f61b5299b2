// The indexed mesh, the facet list and the polygon walkers over hand-built meshes whose counts,
// edges, volumes and boxes are known.
#include "PolygonFixtures.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/PolygonWalkers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qvxtest;

namespace {

std::vector<int32_t> indicesOf(const SpTpolyMESH& mesh)
{
    return std::vector<int32_t>(mesh.indices.items, mesh.indices.items + mesh.indices.count);
}

std::vector<uint8_t> bytesOf(const SpTdbWRITEstream& out) { return {out.buffer().begin(), out.buffer().end()}; }

void putInt(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

TEST(PolyMesh, CollapseFacetIndicesTable)
{
    struct Case {
        std::array<int32_t, 4> in;
        bool accepted;
        std::array<int32_t, 4> out;
    };
    const Case cases[] = {
        {{5, 5, 7, 9}, true, {5, 9, 7, -1}},  {{5, 7, 7, -1}, false, {}},         {{5, 5, 7, 7}, false, {}},
        {{1, 2, 3, -1}, true, {1, 2, 3, -1}}, {{1, 2, 3, 4}, true, {1, 2, 3, 4}}, {{1, 2, 3, 1}, true, {1, 2, 3, -1}},
        {{4, 4, 4, 9}, false, {}},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 4> slots = c.in;
        EXPECT_EQ(collapseFacetIndices(slots.data()), c.accepted) << c.in[0] << c.in[1] << c.in[2] << c.in[3];
        if (c.accepted) EXPECT_EQ(slots, c.out);
    }
}

TEST(PolyMesh, BoxMeshIsAClosedOutwardCube)
{
    const double a[3] = {1, 2, 3}, b[3] = {3, 5, 7};
    std::unique_ptr<SpTpolyMESH> cube(makeBoxMesh(a, b));
    EXPECT_EQ(cube->facetCount, 6);
    EXPECT_EQ(cube->vertexCount(), 8);
    EXPECT_NEAR(meshVolume(*cube), 2.0 * 3.0 * 4.0, 1e-12);
    EXPECT_EQ(countOpenEdges(*cube), 0);
    EXPECT_FALSE(meshHasOpenEdges(*cube));

    SpTmeshEDGEpair pair(cube.get());
    const double* end = nullptr;
    int32_t uses = 0, edges = 0;
    while (findMeshEdgeKey(pair, &end, &uses)) {
        ++edges;
        EXPECT_EQ(uses, 2);
    }
    EXPECT_EQ(edges, 12);

    // Without its last quad the cube has the four edges of the hole open.
    cube->indices.count -= 5;
    cube->facetCount = -1;
    EXPECT_EQ(facetCount(*cube), 5);
    EXPECT_EQ(countOpenEdges(*cube), 4);
    EXPECT_TRUE(meshHasOpenEdges(*cube));

    const SpTboxREC* box = meshBoundingBox(*cube);
    EXPECT_EQ(box->minCorner[2], 3.0);
    EXPECT_EQ(box->maxCorner[1], 5.0);
}

TEST(PolyMesh, EdgeUseCountsAcrossFacets)
{
    SpTpolyMESH closed = tetrahedron();
    EXPECT_FALSE(meshHasOpenEdges(closed));
    EXPECT_NEAR(meshVolume(closed), 1.0 / 6.0, 1e-15);
    EXPECT_TRUE(meshHasOpenEdges(tetrahedron(true)));
    EXPECT_EQ(countOpenEdges(tetrahedron(true)), 3);

    // A third facet on edge 1-2 makes it non-manifold.
    SpTpolyMESH fin = tetrahedron();
    appendVertices(fin, {1, 1, 1});
    appendRuns(fin, {1, 2, 4, -1});
    EXPECT_TRUE(meshHasOpenEdges(fin));

    // Two facets using one edge the same way still count it twice.
    SpTpolyMESH same;
    appendVertices(same, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0});
    appendRuns(same, {0, 1, 2, -1, 0, 1, 3, -1});
    SpTmeshEDGEpair pair(&same);
    const double* end = nullptr;
    int32_t uses = 0;
    ASSERT_TRUE(findMeshEdgeKey(pair, &end, &uses));
    EXPECT_EQ(pair.first.key, makeOrderedPair(1, 0));
    EXPECT_EQ(uses, 2);
}

TEST(PolyMesh, AddedQuadsAndTrianglesAreChecked)
{
    SpTpolyMESH mesh;
    // a, b coincide with each other's neighbours only at b = a: corner 1 is dropped.
    appendVertices(mesh, {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0});
    addMeshQuad(mesh, 0, 1, 2, 3, nullptr);
    EXPECT_EQ(indicesOf(mesh), (std::vector<int32_t>{0, 2, 3, -1}));
    const double down[3] = {0, 0, -1};
    addMeshQuad(mesh, 0, 1, 2, 3, down);
    EXPECT_EQ(indicesOf(mesh), (std::vector<int32_t>{0, 2, 3, -1, 3, 2, 0, -1}));
    EXPECT_EQ(facetCount(mesh), 2);
    addMeshTriangle(mesh, 0, 1, 2); // two corners at one point
    addMeshTriangle(mesh, 0, 4, 1); // collinear
    addMeshTriangle(mesh, 0, 4, 9); // no vertex 9
    addMeshQuad(mesh, 0, 2, 4, 9, nullptr);
    EXPECT_EQ(facetCount(mesh), 2);
    addMeshTriangle(mesh, 0, 4, 2);
    EXPECT_EQ(facetCount(mesh), 3);
}

TEST(PolyMesh, WalkersOverAnEmptyAndAMixedMesh)
{
    SpTpolyMESH empty;
    SpTfacetITER none(&empty);
    EXPECT_EQ(nextFacet(none), -1);
    EXPECT_EQ(facetCount(empty), 0);
    EXPECT_EQ(shortestEdgeSquared(empty), DBL_MAX);
    SpTfacetREC record = emptyFacetRecord();
    EXPECT_FALSE(meshFacetByNumber(empty, 0, record));

    SpTpolyMESH mesh;
    appendVertices(mesh, {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 3, 1, 0});
    appendRuns(mesh, {0, 1, 2, 3, -1, 1, 4, 2, -1});
    SpTfacetEDGEiter edges(&mesh);
    startFacetEdges(edges);
    const double* end = nullptr;
    std::vector<std::pair<int32_t, int32_t>> sides;
    while (nextFacetEdge(edges, &end)) sides.emplace_back(edges.startVertex, edges.endVertex);
    EXPECT_EQ(sides, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 4}, {4, 2}, {2, 1}}));
    EXPECT_NEAR(shortestEdgeSquared(mesh), 2.0, 1e-15);
    ASSERT_TRUE(meshFacetByNumber(mesh, 1, record));
    EXPECT_EQ(facetCornerCount(record), 3);
    EXPECT_EQ(record.corner[1][0], 3.0);
    EXPECT_FALSE(meshFacetByNumber(mesh, 2, record)) << "no facet beyond the count";
    double n[3];
    EXPECT_EQ(meshFacetNormal(mesh, 0, n), 1);
    EXPECT_NEAR(n[2], 1.0, 1e-15);

    reverseMeshFacets(mesh);
    EXPECT_EQ(indicesOf(mesh), (std::vector<int32_t>{3, 2, 1, 0, -1, 2, 4, 1, -1}));
    reverseMeshFacets(mesh);
    EXPECT_EQ(indicesOf(mesh), (std::vector<int32_t>{0, 1, 2, 3, -1, 1, 4, 2, -1}));
}

TEST(PolyMesh, RemoveUnusedVerticesKeepsTheOnesAboveTheHighestUsed)
{
    SpTpolyMESH mesh;
    appendVertices(mesh, {0, 0, 0, 9, 9, 9, 1, 0, 0, 0, 1, 0, 8, 8, 8});
    appendRuns(mesh, {0, 2, 3, -1});
    SpTvecARRAY normals;
    for (int v = 0; v < 5; ++v) {
        const double n[3] = {double(v), 0, 0};
        setVectorAt(normals, n, v);
    }
    meshBoundingBox(mesh);
    removeUnusedVertices(mesh, &normals);
    EXPECT_EQ(indicesOf(mesh), (std::vector<int32_t>{0, 1, 2, -1}));
    ASSERT_EQ(mesh.vertexCount(), 4) << "the unused last vertex stays";
    EXPECT_EQ(mesh.vertex(1)[0], 1.0);
    EXPECT_EQ(mesh.vertex(3)[0], 8.0);
    ASSERT_EQ(normals.vectorCount(), 4);
    EXPECT_EQ(normals.vectorAt(1)[0], 2.0);
    EXPECT_EQ(normals.vectorAt(3)[0], 4.0);
    EXPECT_TRUE(mesh.box.isEmpty());
}

TEST(PolyMesh, LineHitsOnACubeEachOnce)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 2, 2};
    std::unique_ptr<SpTpolyMESH> cube(makeBoxMesh(a, b));
    SpTvecARRAY hits;
    const double P[3] = {-5, 1, 1}, d[3] = {1, 0, 0};
    intersectLineMesh(*cube, P, d, hits);
    ASSERT_EQ(hits.vectorCount(), 2);
    EXPECT_NEAR(std::min(hits.vectorAt(0)[0], hits.vectorAt(1)[0]), 0.0, 1e-12);
    EXPECT_NEAR(std::max(hits.vectorAt(0)[0], hits.vectorAt(1)[0]), 2.0, 1e-12);
    // Through two edges: the two facets meeting at each give one point.
    SpTvecARRAY edgeHits;
    const double Q[3] = {-1, -1, 1}, diagonal[3] = {1, 1, 0};
    intersectLineMesh(*cube, Q, diagonal, edgeHits);
    EXPECT_EQ(edgeHits.vectorCount(), 2);
}

TEST(PolyMesh, StoredFormRoundTripsAndRefusesDamage)
{
    SpTpolyMESH mesh = tetrahedron();
    meshBoundingBox(mesh);
    facetCount(mesh);
    SpTdbWRITEstream out(nullptr);
    ASSERT_TRUE(writeMeshNative(mesh, out));
    const std::vector<uint8_t> good = bytesOf(out);
    {
        SpTdbREADstream in(good.data(), good.size());
        SpTpolyMESH back;
        ASSERT_TRUE(readMeshNative(back, in));
        EXPECT_EQ(in.offset(), good.size());
        EXPECT_EQ(indicesOf(back), indicesOf(mesh));
        ASSERT_EQ(back.coords.count, 12);
        EXPECT_EQ(std::memcmp(back.coords.items, mesh.coords.items, 12 * sizeof(double)), 0);
        EXPECT_EQ(back.facetCount, -1);
        EXPECT_TRUE(back.box.isEmpty());
    }
    // Index header at 0 (13 bytes), 16 indices, vertex header at 77.
    const size_t firstIndex = 13, vertexHeader = 13 + 16 * 4;
    struct Damage {
        const char* what;
        size_t at;
        int32_t value;
    };
    const Damage damages[] = {
        {"count beyond the allocated size", 4, 1000},
        {"negative count", 4, -1},
        {"index beyond the vertices", firstIndex + 4, 4},
        {"negative index", firstIndex + 4, -7},
        {"run of two", firstIndex + 8, -1},
        {"run of four joined into five", firstIndex + 12, 3},
        {"last run not closed", firstIndex + 15 * 4, 2},
        {"vertex count beyond the data", vertexHeader + 4, 12 + 3},
        {"coordinates not in threes", vertexHeader + 4, 11},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = good;
        putInt(bytes, d.at, d.value);
        if (std::string(d.what) == "coordinates not in threes") bytes.resize(bytes.size() - 8);
        SpTdbREADstream in(bytes.data(), bytes.size());
        SpTpolyMESH back;
        EXPECT_FALSE(readMeshNative(back, in)) << d.what;
        EXPECT_EQ(back.indices.count, 0) << d.what;
        EXPECT_EQ(back.coords.count, 0) << d.what;
    }
    for (size_t n = 0; n < good.size(); n += 7) {
        SpTdbREADstream in(good.data(), n);
        SpTpolyMESH back;
        EXPECT_FALSE(readMeshNative(back, in)) << "cut at " << n;
    }
}

TEST(FacetList, BlocksAddressingAndRefusals)
{
    SpTfacetLIST list;
    fillNumberedTriangles(list, 25);
    EXPECT_EQ(list.facetCount, 25);
    EXPECT_EQ(list.capacity, 30);
    EXPECT_EQ(list.blocks.count, 3);
    EXPECT_EQ(list.facet(23), list.blocks.items[2] + 3);
    EXPECT_EQ(list.facet(10), list.blocks.items[1]);
    EXPECT_EQ(list.facet(23)->corner[0][0], 23.0);
    EXPECT_EQ(list.facet(26)->corner[3][0], DBL_MAX) << "fresh slots are marked";
    EXPECT_EQ(list.facet(26)->normal[0], DBL_MAX);

    // Slots taken many at a time for a writer that fills them: across two new blocks, the ones
    // past them are fresh, and a later single slot continues after them.
    SpTfacetLIST taken;
    EXPECT_EQ(takeFacetSlots(taken, 0), 0);
    EXPECT_EQ(taken.blocks.count, 0);
    fillNumberedTriangles(taken, 3);
    EXPECT_EQ(takeFacetSlots(taken, 12), 3);
    EXPECT_EQ(taken.facetCount, 15);
    EXPECT_EQ(taken.capacity, 20);
    for (int32_t n = 15; n < 20; ++n) EXPECT_EQ(taken.facet(n)->corner[3][0], DBL_MAX) << n;
    EXPECT_EQ(taken.facet(2)->corner[0][0], 2.0) << "facets before the taken slots stay";
    EXPECT_EQ(nextFacetSlot(taken), taken.facet(15));
    EXPECT_EQ(taken.facetCount, 16);

    SpTfacetLIST other;
    const double five[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 2, 0};
    EXPECT_FALSE(addFacet(other, five, 2, nullptr));
    EXPECT_FALSE(addFacet(other, five, 5, nullptr));
    EXPECT_EQ(other.facetCount, 0);
    // Corners 1 and 2 within the computational accuracy: stored as a triangle.
    const double close[12] = {0, 0, 0, 1, 0, 0, 1, 1e-12, 0, 0, 1, 0};
    ASSERT_TRUE(addFacet(other, close, 4, nullptr));
    EXPECT_EQ(facetCornerCount(*other.facet(0)), 3);
    const double down[3] = {0, 0, -1};
    ASSERT_TRUE(addFacet(other, five, 4, down));
    const SpTfacetREC& turned = *other.facet(1);
    EXPECT_EQ(turned.corner[1][1], 1.0) << "corners 1 and 3 swapped";
    EXPECT_EQ(turned.corner[3][0], 1.0);
    EXPECT_EQ(turned.normal[2], -1.0) << "the given normal is kept";
    EXPECT_EQ(facetListVertexCount(other), 7);
}

// Packed facet n from a table of awkward single-precision values (signed zeros, a value below
// the normal range, the largest, infinity, a NaN, a zero normal), each facet told apart by n.
SpTpackedFACET packedSample(int n)
{
    const float odd[] = {-0.0f, 1e-40f, 3.4e38f, INFINITY, NAN, 0.0f, -2.5f};
    SpTpackedFACET p{};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) p.corner[k][j] = float(n) + float(k) + 0.25f * float(j);
    p.corner[n % 3][n % 2] = odd[n % 7];
    for (int j = 0; j < 3; ++j) p.normal[j] = n % 5 == 0 ? 0.0f : odd[(n + j) % 7];
    return p;
}

// The full record of a packed facet, written out value by value.
SpTfacetREC widenedByHand(const SpTpackedFACET& p)
{
    SpTfacetREC f = emptyFacetRecord();
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) f.corner[k][j] = p.corner[k][j];
    for (int j = 0; j < 3; ++j) f.normal[j] = p.normal[j];
    return f;
}

TEST(FacetList, PackedTrianglesServeEveryUseAsTheirFullRecords)
{
    constexpr int kFacets = 150;
    // Blocks of 64 packed facets: three of them.
    SpTfacetLIST packed, full;
    packed.blockSize = full.blockSize = 16;
    ASSERT_EQ(takePackedFacetSlots(packed, 100, 10), 0);
    ASSERT_EQ(takePackedFacetSlots(packed, kFacets - 100, 10), 100);
    ASSERT_EQ(packed.packedBlocks.count, 3);
    for (int n = 0; n < kFacets; ++n) {
        *packedFacetSlot(packed, n) = packedSample(n);
        *nextFacetSlot(full) = widenedByHand(packedSample(n));
    }
    ASSERT_TRUE(packed.packed);
    EXPECT_EQ(takePackedFacetSlots(full, 1, 10), -1) << "a list of full records takes no packed slots";

    auto sameRecord = [](const SpTfacetREC& a, const SpTfacetREC& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto sameAsFull = [&](const SpTfacetLIST& list, const char* what) {
        ASSERT_EQ(list.facetCount, kFacets) << what;
        SpTlistFACETiter walker(&list);
        for (int n = 0; n < kFacets; ++n) {
            EXPECT_TRUE(sameRecord(list.facetAt(n), *full.facet(n))) << what << " facet " << n;
            const SpTfacetREC* walked = nextListFacet(walker);
            ASSERT_NE(walked, nullptr) << what;
            EXPECT_TRUE(sameRecord(*walked, *full.facet(n))) << what << " walked " << n;
        }
        EXPECT_EQ(nextListFacet(walker), nullptr) << what;
    };
    sameAsFull(packed, "packed");
    EXPECT_EQ(facetListVertexCount(packed), 3 * kFacets);
    double a[3], b[3];
    ASSERT_TRUE(facetListVertex(packed, 3 * 77 + 2, a));
    ASSERT_TRUE(facetListVertex(full, 3 * 77 + 2, b));
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(shortestFacetListEdgeSquared(packed), shortestFacetListEdgeSquared(full));
    SpTboxREC packedBox(3), fullBox(3);
    facetListBox(packed, &packedBox);
    facetListBox(full, &fullBox);
    EXPECT_EQ(std::memcmp(packedBox.minCorner, fullBox.minCorner, 3 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(packedBox.maxCorner, fullBox.maxCorner, 3 * sizeof(double)), 0);

    // The stored form is the full records' byte for byte, and reads back as full records.
    SpTdbWRITEstream packedOut(nullptr), fullOut(nullptr);
    ASSERT_TRUE(writeFacetListNative(packed, packedOut));
    ASSERT_TRUE(writeFacetListNative(full, fullOut));
    EXPECT_EQ(bytesOf(packedOut), bytesOf(fullOut));

    // Copies and moves stay packed; an edit, or a full record appended, unpacks first.
    SpTfacetLIST copy(packed);
    EXPECT_TRUE(copy.packed);
    sameAsFull(copy, "copy");
    SpTfacetLIST moved;
    moveFacetList(copy, moved);
    EXPECT_TRUE(moved.packed);
    EXPECT_FALSE(copy.packed);
    sameAsFull(moved, "moved");
    unpackFacetList(moved);
    EXPECT_FALSE(moved.packed);
    EXPECT_EQ(moved.packedBlocks.count, 0);
    EXPECT_EQ(moved.capacity, full.capacity);
    sameAsFull(moved, "unpacked");
    EXPECT_EQ(moved.facet(kFacets)->corner[3][0], DBL_MAX) << "slots past the facets are fresh";

    SpTfacetLIST turned(packed);
    reverseFacetList(turned);
    reverseFacetList(full);
    EXPECT_FALSE(turned.packed);
    sameAsFull(turned, "reversed");
    reverseFacetList(full);
    SpTfacetLIST grown(packed);
    fillNumberedTriangles(grown, 1);
    EXPECT_EQ(grown.facetCount, kFacets + 1);
    EXPECT_TRUE(sameRecord(*grown.facet(kFacets - 1), *full.facet(kFacets - 1)));
    EXPECT_EQ(grown.facet(kFacets)->corner[1][0], 1.0);
}

TEST(FacetList, EmptyListAndBoxAfterTransforms)
{
    SpTfacetLIST empty;
    EXPECT_TRUE(polygonMeshWithBox(empty)->isEmpty());
    EXPECT_EQ(shortestFacetListEdgeSquared(empty), DBL_MAX);
    double corner[3] = {-1.0, -1.0, -1.0};
    EXPECT_FALSE(facetListVertex(empty, 0, corner));

    SpTfacetLIST list;
    fillNumberedTriangles(list, 2);
    EXPECT_FALSE(facetListVertex(list, 6, corner));
    ASSERT_TRUE(facetListVertex(list, 4, corner));
    EXPECT_EQ(corner[0], 2.0);
    EXPECT_EQ(polygonMeshWithBox(list)->maxCorner[0], 2.0);
    EXPECT_NEAR(shortestFacetListEdgeSquared(list), 1.0, 1e-15);

    transformFacetList(list, SpTviewMATRIX::makeTranslation(10, 20, 30));
    const SpTboxREC* box = polygonMeshWithBox(list);
    EXPECT_EQ(box->minCorner[0], 10.0);
    EXPECT_EQ(box->maxCorner[1], 21.0);
    EXPECT_EQ(box->minCorner[2], 30.0);

    // A quarter turn about x: the stored normals turn with the corners.
    transformFacetList(list, SpTviewMATRIX(std::acos(-1.0) / 2, 0));
    EXPECT_NEAR(list.facet(1)->normal[1], -1.0, 1e-15);
    EXPECT_NEAR(list.facet(1)->normal[2], 0.0, 1e-15);
    reverseFacetList(list);
    EXPECT_NEAR(list.facet(1)->normal[1], 1.0, 1e-15);
}

TEST(FacetList, StoredFormRoundTripsAndRefusesDamage)
{
    SpTfacetLIST list;
    list.blockSize = 4;
    fillNumberedTriangles(list, 5);
    const double quadCorners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    addFacet(list, quadCorners, 4, nullptr);
    list.facet(0)->normal[0] = DBL_MAX;
    SpTdbWRITEstream out(nullptr);
    ASSERT_TRUE(writeFacetListNative(list, out));
    const std::vector<uint8_t> good = bytesOf(out);
    ASSERT_EQ(good.size(), 20u + 6 * 120);
    {
        SpTdbREADstream in(good.data(), good.size());
        SpTfacetLIST back;
        ASSERT_TRUE(readFacetListNative(back, in));
        EXPECT_EQ(back.facetCount, 6);
        EXPECT_EQ(back.blockSize, 4);
        for (int n = 0; n < 6; ++n) EXPECT_EQ(std::memcmp(back.facet(n), list.facet(n), sizeof(SpTfacetREC)), 0) << n;
    }
    struct Damage {
        const char* what;
        size_t at;
        int32_t value;
    };
    const Damage damages[] = {
        {"unknown mode", 0, 7}, {"count beyond the data", 12, 7}, {"negative count", 12, -2},
        {"negative block size", 16, -1}, {"huge block size", 16, 1 << 30},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = good;
        putInt(bytes, d.at, d.value);
        SpTdbREADstream in(bytes.data(), bytes.size());
        SpTfacetLIST back;
        EXPECT_FALSE(readFacetListNative(back, in)) << d.what;
        EXPECT_EQ(back.facetCount, 0) << d.what;
    }
    std::vector<uint8_t> nan = good;
    const double notANumber = std::nan("");
    std::memcpy(nan.data() + 4, &notANumber, 8);
    SpTdbREADstream nanIn(nan.data(), nan.size());
    SpTfacetLIST back;
    EXPECT_FALSE(readFacetListNative(back, nanIn));
    SpTdbREADstream cut(good.data(), good.size() - 1);
    EXPECT_FALSE(readFacetListNative(back, cut));
}

TEST(PolygonWalkers, BothFormsGiveFacetsAndVertices)
{
    SpTpolyMESH empty;
    SpTpolyFACETwalker facets;
    initMeshFacetWalker(facets, &empty);
    EXPECT_EQ(nextPolygonFacet(facets), nullptr);
    SpTpolyVERTEXwalker vertices;
    initMeshVertexWalker(vertices, &empty);
    EXPECT_EQ(nextPolygonVertex(vertices), nullptr);

    SpTpolyMESH tet = tetrahedron();
    initMeshFacetWalker(facets, &tet);
    int n = 0;
    while (const SpTfacetREC* f = nextPolygonFacet(facets)) {
        EXPECT_EQ(polygonFacetIndex(facets), n++);
        EXPECT_TRUE(facetHasNormal(*f));
    }
    EXPECT_EQ(n, 4);
    initMeshVertexWalker(vertices, &tet);
    n = 0;
    while (nextPolygonVertex(vertices)) EXPECT_EQ(polygonVertexIndex(vertices), n++);
    EXPECT_EQ(n, 4);
}

} // namespace
