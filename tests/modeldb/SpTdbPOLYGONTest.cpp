// The polygon entity: both representations and the switch, counts and open edges, facet and
// vertex queries across blocks, ray hits, reversal, copies, transforms and the native record.
#include "NativeBodyIo.h"
#include "PolygonFixtures.h"

#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace qvxtest;

// Declared outside the unnamed namespace, because inside it the name would have internal linkage
// and could not refer to a definition in another source file.
void restoreProgramState();

namespace {

// Walks the slots from 1, since slot 0 holds no entity, and skips empty ones. The type code is
// checked before the cast, and null means that no polygon was found.
SpTdbPOLYGON* firstPolygon(SpTdbMODEL& model)
{
    for (int32_t i = 1; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entityAt(i); e && e->type == kTypePolygon) return static_cast<SpTdbPOLYGON*>(e);
    return nullptr;
}

// Facet i has its first corner at x = i and its second at x = i + 1, so a test can tell from a
// coordinate which facet it got. The model's slot owns the polygon that is returned.
SpTdbPOLYGON* listPolygon(SpTdbMODEL& model, int facets)
{
    auto* polygon = new SpTdbPOLYGON(&model, u"list");
    SpTfacetLIST list;
    fillNumberedTriangles(list, facets);
    polygon->setFacetList(list);
    EXPECT_EQ(list.facetCount, 0) << "the given list is left empty";
    return polygon;
}

TEST(SpTdbPOLYGON, NewPolygonAndBothRepresentationsOfATetrahedron)
{
    SpTdbMODEL model;
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    EXPECT_TRUE(polygon->holdsIndexedMesh());
    EXPECT_EQ(polygon->facetCount(), 0);
    EXPECT_FALSE(polygon->hasOpenEdges());
    // The flag comes in as true, so the false afterwards was written by the call.
    bool frees = true;
    EXPECT_TRUE(polygon->getBoundingBox(frees, false, nullptr)->isEmpty());
    EXPECT_FALSE(frees);

    SpTpolyMESH tet = tetrahedron();
    polygon->setIndexedMesh(tet);
    EXPECT_EQ(tet.indices.count, 0);
    // The mesh handed over is left empty, with its facet count at -1 and not at 0.
    EXPECT_EQ(tet.facetCount, -1);
    EXPECT_EQ(polygon->facetCount(), 4);
    EXPECT_FALSE(polygon->hasOpenEdges());
    EXPECT_EQ(polygon->getBoundingBox(frees, false, nullptr)->maxCorner[2], 1.0);

    SpTpolyMESH open = tetrahedron(true);
    polygon->setIndexedMesh(open);
    EXPECT_TRUE(polygon->hasOpenEdges());

    // The same facets as a loose list are open.
    SpTfacetLIST list;
    // The walker reads the polygon's own mesh, so the list must be complete before it is set,
    // because setting it empties that mesh.
    SpTpolyFACETwalker walker = polygon->beginFacets();
    while (const SpTfacetREC* f = nextPolygonFacet(walker)) addFacet(list, &f->corner[0][0], facetCornerCount(*f), f->normal);
    polygon->setFacetList(list);
    EXPECT_FALSE(polygon->holdsIndexedMesh());
    EXPECT_EQ(polygon->indexedMesh().indices.count, 0);
    // The open tetrahedron has three facets, one fewer than the closed one.
    EXPECT_EQ(polygon->facetCount(), 3);
    EXPECT_TRUE(polygon->hasOpenEdges());
}

TEST(SpTdbPOLYGON, FacetsAndVerticesAcrossBlocks)
{
    SpTdbMODEL model;
    SpTdbPOLYGON* polygon = listPolygon(model, 25);
    const SpTfacetREC f = polygon->getFacet(23);
    EXPECT_EQ(f.corner[0][0], 23.0);
    // Blocks hold ten facets, so facet 23 is entry 3 of block 2. The whole record is compared, not
    // just its corners.
    EXPECT_EQ(std::memcmp(&f, polygon->facetList().blocks.items[2] + 3, sizeof f), 0);
    double corner[3];
    // Triangles have three corners each, so 7 = 3 * 2 + 1 is corner 1 of facet 2.
    ASSERT_TRUE(polygon->getVertex(7, corner));
    EXPECT_EQ(corner[0], 3.0) << "corner 1 of facet 2";
    // 25 triangles have vertices 0 to 74, which makes 75 the first index past the end.
    EXPECT_FALSE(polygon->getVertex(75, corner));

    SpTpolyVERTEXwalker vertices = polygon->beginVertices();
    int n = 0;
    while (const double* v = nextPolygonVertex(vertices)) {
        ASSERT_TRUE(polygon->getVertex(n, corner));
        EXPECT_EQ(std::memcmp(v, corner, sizeof corner), 0) << n;
        // The index is that of the vertex just handed out. EXPECT_EQ evaluates its arguments once,
        // so the counter moves on by one per pass.
        EXPECT_EQ(polygonVertexIndex(vertices), n++);
    }
    EXPECT_EQ(n, 75);
    SpTpolyFACETwalker facets = polygon->beginFacets();
    n = 0;
    while (nextPolygonFacet(facets)) EXPECT_EQ(polygonFacetIndex(facets), n++);
    EXPECT_EQ(n, 25);
    // A walker that has run out reports -1 and not the last index.
    EXPECT_EQ(polygonFacetIndex(facets), -1);

    SpTdbPOLYGON* two = listPolygon(model, 2);
    // Two triangles end at vertex 5. The limit is the number of facets in use, not the room in
    // their block.
    EXPECT_FALSE(two->getVertex(6, corner));
    ASSERT_TRUE(two->getVertex(5, corner));
    EXPECT_EQ(corner[1], 1.0);
}

TEST(SpTdbPOLYGON, RaysReversalAndCountedItems)
{
    SpTdbMODEL model;
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    SpTpolyMESH* cube = makeBoxMesh(a, b);
    polygon->setIndexedMesh(*cube);
    // The polygon takes the contents and not the object, so the emptied mesh must still be deleted
    // here.
    delete cube;
    SpTvecARRAY hits;
    const double P[3] = {0.5, 0.5, -3}, up[3] = {0, 0, 1};
    polygon->intersectRay(P, up, hits);
    // Starting below the cube, the ray enters at z = 0 and leaves at z = 1.
    EXPECT_EQ(hits.vectorCount(), 2);

    const std::vector<int32_t> before(polygon->mesh.indices.items, polygon->mesh.indices.items + polygon->mesh.indices.count);
    polygon->reverseNormals();
    // Volume carries a sign: the unit cube gives 1 with its facets facing outwards and -1 once
    // they are turned.
    EXPECT_NEAR(meshVolume(polygon->mesh), -1.0, 1e-12);
    polygon->reverseNormals();
    // Two reversals must restore the very same index sequence, not merely a mesh of the same
    // shape.
    EXPECT_EQ(std::vector<int32_t>(polygon->mesh.indices.items, polygon->mesh.indices.items + polygon->mesh.indices.count), before);

    SpTdbPOLYGON* list = listPolygon(model, 3);
    SpTfacetREC first = list->getFacet(0);
    list->reverseNormals();
    list->reverseNormals();
    const SpTfacetREC again = list->getFacet(0);
    EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
    SpTvecARRAY listHits;
    // The ray comes down over facet 1, whose first two corners are at x = 1 and x = 2, and misses
    // facets 0 and 2.
    const double Q[3] = {1.25, 0.25, 5}, down[3] = {0, 0, -1};
    list->intersectRay(Q, down, listHits);
    EXPECT_EQ(listHits.vectorCount(), 1);

    SpTdbPOLYGON* big = listPolygon(model, 20000);
    // The count stops at the cap for a polygon of 20000 facets, while a small one reports its true
    // number.
    EXPECT_EQ(big->countItems(), SpTdbPOLYGON::kMaxCountedItems);
    EXPECT_EQ(list->countItems(), 3);
}

TEST(SpTdbPOLYGON, CopiesKeepTheirFacetsAndTransformsTurnNormals)
{
    SpTdbMODEL model;
    SpTdbPOLYGON* list = listPolygon(model, 12);
    // Set to chosen values, so the checks below show that the copy takes the tolerance along with
    // the facets.
    list->facetList().tolerance = {kTolAbsolute, 0.25};
    auto* copy = static_cast<SpTdbPOLYGON*>(list->cloneInto(&model));
    ASSERT_FALSE(copy->holdsIndexedMesh());
    EXPECT_EQ(copy->facetCount(), 12) << "a copy of a facet list shows its facets";
    EXPECT_EQ(copy->facetList().tolerance.mode, kTolAbsolute);
    EXPECT_EQ(copy->facetList().tolerance.value, 0.25);
    // Facet storage must be separate, or a change to one polygon would show in the other.
    EXPECT_NE(copy->facetList().facet(11), list->facetList().facet(11));
    EXPECT_EQ(copy->getFacet(11).corner[0][0], 11.0);

    auto* meshPolygon = new SpTdbPOLYGON(&model, nullptr);
    SpTpolyMESH tet = tetrahedron();
    meshPolygon->setIndexedMesh(tet);
    auto* meshCopy = static_cast<SpTdbPOLYGON*>(meshPolygon->cloneInto(&model));
    EXPECT_EQ(meshCopy->facetCount(), 4);
    EXPECT_NE(meshCopy->mesh.coords.items, meshPolygon->mesh.coords.items);

    // A quarter turn about x takes the +z facet normals to -y, corners and box with them.
    list->transform(SpTviewMATRIX(std::acos(-1.0) / 2, 0));
    EXPECT_NEAR(list->getFacet(5).normal[1], -1.0, 1e-15);
    bool frees = false;
    // The same turn takes +y to +z, so the corners at y = 1 end up at z = 1.
    EXPECT_NEAR(list->getBoundingBox(frees, false, nullptr)->maxCorner[2], 1.0, 1e-15);
    meshPolygon->transform(SpTviewMATRIX::makeTranslation(0, 0, 5));
    // The lowest corner was at z = 0, so the box must have followed the shift and not kept an
    // earlier result.
    EXPECT_EQ(meshPolygon->getBoundingBox(frees, false, nullptr)->minCorner[2], 5.0);
}

TEST(SpTdbPOLYGON, NativeRecordKeepsRepresentationFacetsAndColours)
{
    registerNativeRecords();
    SpTdbMODEL model;
    SpTdbPOLYGON* list = listPolygon(model, 13);
    // With blocks of ten, 13 facets fill one block and put three into a second.
    list->facetList().blockSize = 10;
    list->colors.append(colorTable.predefinedColor(3));
    auto* meshPolygon = new SpTdbPOLYGON(&model, u"mesh");
    SpTpolyMESH tet = tetrahedron();
    meshPolygon->setIndexedMesh(tet);

    const Bytes bytes = writeBody(model);
    SpTdbMODEL copy;
    Held held;
    ASSERT_TRUE(readBody(bytes, copy, held));
    // Writing the model that was read and comparing the bytes also catches a lost field that none
    // of the checks below asks for.
    const Bytes again = writeBody(copy);
    // Equal sizes are asserted first, since the loop indexes both arrays by the length of one.
    ASSERT_EQ(again.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(again[i], bytes[i]) << "byte " << i;
    // The list polygon was made first, so it is the first one found in slot order.
    SpTdbPOLYGON* back = firstPolygon(copy);
    ASSERT_NE(back, nullptr);
    ASSERT_FALSE(back->holdsIndexedMesh());
    EXPECT_EQ(back->facetCount(), 13);
    EXPECT_EQ(back->facetList().blockSize, 10);
    EXPECT_EQ(back->facetList().blocks.count, 2);
    EXPECT_EQ(back->indexedMesh().indices.count, 0);
    ASSERT_EQ(back->colors.count, 1);
    // Predefined colours are compared by pointer: the read must lead back to the same table entry
    // and not to an equal copy.
    EXPECT_EQ(back->colors.items[0], colorTable.predefinedColor(3));
    EXPECT_EQ(back->getFacet(12).corner[1][0], 13.0);
}

TEST(SpTdbPOLYGON, DamagedPolygonRecordsFailTheRead)
{
    registerNativeRecords();
    SpTdbMODEL model;
    auto* meshPolygon = new SpTdbPOLYGON(&model, u"mesh");
    SpTpolyMESH tet = tetrahedron();
    meshPolygon->setIndexedMesh(tet);
    const Bytes bytes = writeBody(model);
    // Cuts the record at every fifth length, from no bytes up to just under the full size. Each
    // cut gets a fresh model, so nothing left by one failed read can affect the next.
    for (size_t n = 0; n < bytes.size(); n += 5) {
        SpTdbMODEL copy;
        Held held;
        EXPECT_FALSE(readBody(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), copy, held)) << n;
    }
}

} // namespace

namespace {

// Files laid out byte by byte by make_native_fixtures.py, apart from the writer.
TEST(SpTdbPOLYGON, SeedFilesReadAsTheirLayoutSaysOrFail)
{
    registerNativeRecords();
    // The facet count and the open flag are compared only for files that are expected to read.
    struct Case {
        const char* file;
        bool reads;
        int facets;
        bool open;
    };
    const Case cases[] = {
        {"v230-polygon-mesh.qvx", true, 4, false},
        {"v230-polygon-list.qvx", true, 2, true},
        {"v230-polygon-mesh-index-beyond.qvx", false, 0, false},
        {"v230-polygon-mesh-run-of-five.qvx", false, 0, false},
        {"v230-polygon-list-count-beyond.qvx", false, 0, false},
        {"v230-polygon-list-bad-block.qvx", false, 0, false},
    };
    for (const Case& c : cases) {
        // Each file starts from an empty current model, so a polygon found afterwards cannot stem
        // from the file before.
        newModel();
        std::ifstream file(std::string(QVX_TEST_SOURCE_DIR) + "/native-seeds/" + c.file, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(file), {}};
        // A file that cannot be opened gives no bytes. Without this check the damaged cases would
        // pass for that reason alone.
        ASSERT_FALSE(bytes.empty()) << c.file;
        SpTdbREADstream in(bytes.data(), bytes.size());
        EXPECT_EQ(docData.readNativeFile(in, u"polygon.qvx"), c.reads) << c.file;
        SpTdbPOLYGON* polygon = firstPolygon(*docData.currentModel);
        if (!c.reads) {
            // A failed read must not leave a partly built polygon in the current model.
            EXPECT_EQ(polygon, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(polygon, nullptr) << c.file;
        EXPECT_EQ(polygon->facetCount(), c.facets) << c.file;
        EXPECT_EQ(polygon->hasOpenEdges(), c.open) << c.file;
        // The remaining checks concern the facet list, whose two facets lie in two blocks and are
        // a triangle and a quadrilateral.
        if (polygon->holdsIndexedMesh()) continue;
        EXPECT_EQ(polygon->facetList().blocks.count, 2);
        EXPECT_EQ(facetCornerCount(polygon->getFacet(0)), 3);
        EXPECT_EQ(facetCornerCount(polygon->getFacet(1)), 4);
        EXPECT_EQ(polygon->getFacet(1).normal[0], DBL_MAX);
        ASSERT_EQ(polygon->colors.count, 1);
        EXPECT_EQ(polygon->colors.items[0], colorTable.predefinedColor(3));
    }
    // The files were read into the program-wide document data, so the active coordinate system,
    // the current model and the program state are set back for the tests that follow.
    setActiveLcs(nullptr);
    newModel();
    restoreProgramState();
}

} // namespace
