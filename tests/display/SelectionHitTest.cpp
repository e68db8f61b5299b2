// GL selection: the choice of a hit on hand-made hit buffers (ties, edges and points over faces,
// annotations, overflow, names never loaded), the level cursor through assembly levels, dropping
// picked hits and sorting; then a real pass over an off-screen scene of a body two instances deep
// and a polygon, with the point under the cursor.
#include "display/DisplaySettings.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SelectionHitBuffer.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/PolygonFixtures.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"

#include "OperationFixtures.h"
#include "display/NestedBox.h"
#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// A top-level entity of any type code, an annotation when asked.
class TypedEntity : public SpTdbTOPent {
public:
    TypedEntity(int32_t type, bool annotation = false) : SpTdbTOPent(type, nullptr), note(annotation) {}
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    SpTboxREC* getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*) override { return callerFrees = false, nullptr; }
    void transform(const SpTviewMATRIX&) override {}
    bool isAnnotation() const override { return note; }
    bool note;
};

struct Record {
    uint32_t nearDepth, farDepth;
    std::vector<uint32_t> names;
};

// Item-table indices of the entities below.
enum : uint32_t { kFace = 1, kEdge, kPoint, kCurve, kNote, kOuter, kInner, kVertex, kSecondNote };

class HitChoice : public qvxtest::OperationTest {
protected:
    HitChoice()
    {
        for (SpTdbENTITY* e : std::initializer_list<SpTdbENTITY*>{
                 face.get(), edge.get(), point.get(), curve.get(), note.get(), outer.get(), inner.get(), vertex.get(),
                 secondNote.get()})
            hits.items.items.append(e);
    }
    // Writes the records into the buffer; their starts.
    std::vector<int32_t> fill(const std::vector<Record>& records)
    {
        std::vector<int32_t> starts;
        int32_t at = 0;
        for (const Record& r : records) {
            starts.push_back(at);
            hits.buffer[at] = uint32_t(r.names.size());
            hits.buffer[at + 1] = r.nearDepth;
            hits.buffer[at + 2] = r.farDepth;
            for (size_t i = 0; i < r.names.size(); ++i) hits.buffer[at + 3 + int32_t(i)] = r.names[i];
            at += 3 + int32_t(r.names.size());
        }
        return starts;
    }
    // A running operation whose entity argument takes the kinds.
    void startPicking(std::initializer_list<int32_t> kinds)
    {
        operationManager.cancelAll();
        auto* operation = new qvxtest::TestOperation(qvxtest::kPlainTitle, false);
        auto* method = operation->add(new SpTpickMETHOD(1, u"to test"));
        for (int32_t k : kinds) method->allowedTypes.appendToList(k);
        operationManager.start(operation);
    }

    SpTrefHOLDER<SpTdbENTITY> face{new SpTdbENTITY(kTypeFace)}, edge{new SpTdbENTITY(kTypeEdge)},
        vertex{new SpTdbENTITY(kTypeVertex)};
    SpTrefHOLDER<TypedEntity> point{new TypedEntity(kTypePoint)}, curve{new TypedEntity(kTypeCurve)},
        note{new TypedEntity(kTypeNoteSym, true)}, secondNote{new TypedEntity(kTypeDimension, true)},
        outer{new TypedEntity(kTypeAssembly)}, inner{new TypedEntity(kTypeAssembly)};
    SelectionHitBuffer hits;
};

TEST_F(HitChoice, NearestThenEdgesAndPointsOverFacesThenAnnotations)
{
    const int32_t savedFlags = displaySettings.flags;
    constexpr uint32_t kPlaceholder = 0x40000000;
    const struct Case {
        const char* name;
        std::vector<Record> records;
        bool prefer;
        bool annotationsInFront;
        int32_t chosen; // ordinal of the chosen record, -1 for none
    } cases[] = {
        {"equal depths: the first in the buffer", {{10, 20, {kCurve}}, {10, 20, {kCurve}}}, true, false, 0},
        {"strictly nearer wins", {{10, 20, {kFace}}, {9, 20, {kFace}}}, true, false, 1},
        {"an edge at a face's depth", {{10, 20, {kFace}}, {10, 20, {kEdge}}}, true, false, 1},
        {"the same without preference", {{10, 20, {kFace}}, {10, 20, {kEdge}}}, false, false, 0},
        {"a face in front of an edge it overlaps", {{8, 9, {kEdge}}, {5, 30, {kFace}}}, true, false, 0},
        {"a face wholly in front of an edge", {{8, 9, {kEdge}}, {5, 7, {kFace}}}, true, false, 1},
        {"a point at a curve's depth", {{10, 20, {kCurve}}, {10, 20, {kPoint}}}, true, false, 1},
        {"a curve does not beat a point", {{10, 20, {kPoint}}, {10, 20, {kCurve}}}, true, false, 0},
        {"a vertex at a face's depth inside an instance", {{10, 20, {kOuter, kFace}}, {10, 20, {kOuter, kVertex}}},
         true, false, 1},
        {"an annotation far behind, shown in front", {{1, 2, {kFace}}, {50, 60, {kNote}}}, true, true, 1},
        {"the last of two annotations", {{40, 60, {kNote}}, {1, 2, {kFace}}, {50, 60, {kSecondNote}}}, true, true, 2},
        {"annotations not in front", {{1, 2, {kFace}}, {50, 60, {kNote}}}, true, false, 0},
        {"a name never loaded is no candidate", {{1, 2, {kPlaceholder}}, {5, 6, {kCurve}}}, true, false, 1},
        {"a level never loaded above a face", {{1, 2, {kPlaceholder, kFace}}, {5, 6, {kCurve}}}, true, false, 1},
        {"only names never loaded", {{1, 2, {kPlaceholder}}}, true, false, -1},
        {"a stray index beyond the table", {{1, 2, {kFace + 500}}, {5, 6, {kFace}}}, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        displaySettings.flags = c.annotationsInFront ? (savedFlags | kAnnotationsInFront) : (savedFlags & ~kAnnotationsInFront);
        const std::vector<int32_t> starts = fill(c.records);
        chooseSelectionHit(hits, int32_t(c.records.size()), c.prefer);
        EXPECT_EQ(hits.current, c.chosen < 0 ? -1 : starts[size_t(c.chosen)]);
        int32_t end = 0;
        for (const Record& r : c.records) end += 3 + int32_t(r.names.size());
        EXPECT_EQ(hits.end, end);
    }
    displaySettings.flags = savedFlags;

    // The edge behind the face it won over takes the face's depth; the face keeps its range.
    fill({{8, 9, {kEdge}}, {5, 30, {kFace}}});
    chooseSelectionHit(hits, 2, true);
    EXPECT_EQ(hits.buffer[1], 5u);
    EXPECT_EQ(hits.buffer[5], 8u);
    EXPECT_EQ(hits.buffer[6], 30u);
}

TEST_F(HitChoice, AnOverflowedBufferKeepsTheRecordsThatFit)
{
    // Records of 5 ints start at 0, 5, 10 and 15; with room for 12 the first two are whole.
    fill({{30, 40, {kFace, 0}}, {20, 40, {kFace, 0}}, {1, 2, {kCurve, 0}}, {1, 2, {kCurve, 0}}});
    hits.capacity = 12;
    chooseSelectionHit(hits, -1, true);
    EXPECT_EQ(hits.end, 10);
    EXPECT_EQ(hits.current, 5);
}

TEST_F(HitChoice, SubEntityIdsAndPaths)
{
    fill({{1, 2, {kOuter, kInner, kFace, 0, 2, 7}}, {1, 2, {kCurve, 0, 3}}, {1, 2, {kPoint}}});
    const struct Case {
        int32_t start;
        int32_t lastName, first, second, pathLength;
    } cases[] = {
        {0, 5, 2, 7, 2},
        {9, 12, 3, -1, 0},
        {15, 18, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        hits.current = c.start;
        EXPECT_EQ(hits.lastEntityName(c.start), c.lastName);
        int32_t first = 0, second = 0;
        hits.subEntityIds(first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        SpTrefHOLDER<SpTdrawPATH> path(hits.buildHitPath());
        ASSERT_TRUE(path);
        EXPECT_EQ(path->length(), c.pathLength);
    }
    hits.current = 0;
    SpTrefHOLDER<SpTdrawPATH> path(hits.buildHitPath());
    EXPECT_EQ(path->at(0), outer.get());
    EXPECT_EQ(path->at(1), inner.get());
    EXPECT_FALSE(SpTrefHOLDER<SpTdrawPATH>(hits.pathAboveName(kOuter)));
    SpTrefHOLDER<SpTdrawPATH> aboveInner(hits.pathAboveName(kInner));
    ASSERT_TRUE(aboveInner);
    ASSERT_EQ(aboveInner->length(), 1);
    EXPECT_EQ(aboveInner->at(0), outer.get());
}

TEST_F(HitChoice, TheLevelCursorByTheArgumentsKinds)
{
    // A face two instances deep, then a point on its own.
    const std::vector<int32_t> starts = fill({{1, 2, {kOuter, kInner, kFace}}, {3, 4, {kPoint}}});
    const int32_t faceLevel = 5, innerLevel = 4, outerLevel = 3, pointLevel = 9;
    const struct Case {
        const char* name;
        std::initializer_list<int32_t> kinds;
        std::vector<int32_t> visits;
        bool alternatives;
    } cases[] = {
        {"faces: the leaf, then the next record", {22}, {faceLevel, pointLevel, faceLevel}, true},
        {"any kind with instances: leaf, up to the top, then on", {22, 12}, {faceLevel, innerLevel, outerLevel, pointLevel, faceLevel}, true},
        {"instances: above the leaf", {12}, {innerLevel, outerLevel, pointLevel, innerLevel}, true},
        {"whole objects: the top", {28}, {outerLevel, pointLevel, outerLevel}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPicking(c.kinds);
        hits.end = 10;
        hits.current = starts[0];
        HitLevelCursor cursor(hits);
        for (size_t i = 0; i < c.visits.size(); ++i) {
            EXPECT_EQ(cursor.level(), c.visits[i]) << i;
            cursor.advance();
        }
        hits.current = starts[0];
        EXPECT_EQ(hits.hasAlternatives(), c.alternatives);
    }
    // One record alone: a leaf rule has nothing else to show; levels above are alternatives.
    hits.end = 6;
    hits.current = 0;
    const struct Alone {
        std::initializer_list<int32_t> kinds;
        bool alternatives;
    } alone[] = {{{22}, false}, {{28}, false}, {{22, 12}, true}, {{12}, true}};
    for (const Alone& a : alone) {
        startPicking(a.kinds);
        EXPECT_EQ(hits.hasAlternatives(), a.alternatives) << *a.kinds.begin();
    }
    // The cursor's path above: null at the top, the outer instance above the inner one.
    startPicking({22, 12});
    HitLevelCursor cursor(hits);
    cursor.advance();
    EXPECT_EQ(cursor.currentName(), uint32_t(kInner));
    SpTrefHOLDER<SpTdrawPATH> above(cursor.pathAbove());
    ASSERT_TRUE(above);
    EXPECT_EQ(above->at(0), outer.get());
    cursor.advance();
    EXPECT_FALSE(SpTrefHOLDER<SpTdrawPATH>(cursor.pathAbove()));
}

TEST_F(HitChoice, APickedInstanceStartsTheCursorAboveIt)
{
    fill({{1, 2, {kOuter, kInner, kFace}}});
    hits.end = 6;
    hits.current = 0;
    startPicking({22, 12});
    SpTrefHOLDER<SpTdrawPATH> onOuter(new SpTdrawPATH());
    onOuter->push(outer.get());
    inner->pick(onOuter.get(), 4, -1, -1);
    EXPECT_EQ(hits.firstHighlightedLevel(), 4);
    EXPECT_EQ(hits.initialLevel(), 3);
    inner->unpick(-1, -1);
    EXPECT_EQ(hits.firstHighlightedLevel(), -1);
    EXPECT_EQ(hits.initialLevel(), 5);
}

TEST_F(HitChoice, DroppingPickedHitsAndSorting)
{
    startPicking({1, 3});
    point->pick(nullptr, 2, -1, -1);
    // The curve twice in a row (the nearer stays), the picked point dropped, then the curve again
    // after a face: not neighbours of the first two.
    fill({{30, 31, {kCurve}}, {20, 21, {kCurve}}, {5, 6, {kPoint}}, {25, 26, {kCurve}}, {40, 41, {kFace}},
          {10, 11, {kCurve}}});
    hits.end = 24;
    hits.dropPickedHits(2);
    point->unpick(-1, -1);
    // Left: curve 20 (for 30, 20 and 25: the point between them does not part them), face 40,
    // curve 10.
    const std::vector<uint32_t> expected = {1, 20, 21, kCurve, 1, 40, 41, kFace, 1, 10, 11, kCurve};
    ASSERT_EQ(hits.end, 12);
    EXPECT_EQ(std::vector<uint32_t>(hits.buffer.get(), hits.buffer.get() + 12), expected);
    EXPECT_EQ(hits.current, 8);

    fill({{30, 31, {kCurve}}, {20, 21, {kFace, 0, 2, 1}}, {20, 22, {kPoint}}, {5, 6, {kEdge}}});
    hits.end = 19;
    hits.current = 15;
    hits.sortByDepth();
    const std::vector<uint32_t> sorted = {1, 5, 6, kEdge, 4, 20, 21, kFace, 0, 2, 1, 1, 20, 22, kPoint, 1, 30, 31, kCurve};
    ASSERT_EQ(std::vector<uint32_t>(hits.buffer.get(), hits.buffer.get() + 19), sorted);
    EXPECT_EQ(hits.current, 0);
}

// 96 pixels over 20 units at half-height 10, seen down z about the origin.
constexpr int kSize = 96;
double modelCoordinate(int pixel) { return pixel * 20.0 / kSize - 10.0; }

class SelectionPass : public qvxtest::OffscreenDrawing {
protected:
    SelectionPass() : OffscreenDrawing(kSize) {}
    void TearDown() override
    {
        pickFilterHooks = SpTpickFILTERhooks{};
        OffscreenDrawing::TearDown();
    }
};

TEST_F(SelectionPass, RecordsUnderTheCursorAndThePointOnTheNearestFace)
{
    // The 2 x 2 x 2 cube placed by an inner instance at x + 2 and an outer one at y + 3 (x 2 to 4,
    // y 3 to 5); the triangles (0, 0), (2, 0), (0, 2) and (2, 0), (2, 2), (0, 2) of a polygon.
    const qvxtest::NestedBox scene(*model);
    const qvxtest::Polyhedron& cube = scene.cube;
    SpTdbINSTANCE* const inner = scene.inner;
    SpTdbINSTANCE* const outer = scene.outer;
    auto* polygon = new SpTdbPOLYGON(model, nullptr);
    SpTpolyMESH mesh = qvxtest::twoTriangles();
    polygon->setIndexedMesh(mesh);
    qvxtest::renderDownZ(*model, kDrawShaded);
    pickFilterHooks.bodySelectionMode = [](SpTdrawPATH*, int32_t& mode, int32_t& naming) { mode = 2, naming = 1; };

    // Cursors in client pixels (y down): window y is 96 less the client y.
    const struct Case {
        int x, y;
        int32_t records;
        std::vector<SpTdbTOPent*> path;
        SpTdbENTITY* entity;
        int32_t first, second;
        double z;
    } cases[] = {
        // x 2.92, y 3.75: the cube's top (z 2) and bottom faces; looking down z the top is nearer.
        {62, 30, 2, {outer, inner}, cube.faces[1], -1, -1, 2.0},
        // x 0.42, y 0.42: facet 0 of the polygon.
        {50, 46, 1, {}, polygon, 2, 0, 0.0},
        // x 1.67, y 1.67: facet 1.
        // x 1.67, y 1.67: facet 1, on the plane z = (x + y - 2) / 2 through (2, 0, 0), (2, 2, 1) and
        // (0, 2, 0).
        {56, 40, 1, {}, polygon, 2, 1, (1.6666666666666667 * 2 - 2) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        SelectionHitBuffer hits;
        const int32_t count = runGLSelection(c.x, c.y, hits, 3, nullptr, -1);
        PickMatrices matrices;
        matrices.capture();
        ASSERT_EQ(count, c.records);
        chooseSelectionHit(hits, count, true);
        ASSERT_GE(hits.current, 0);
        EXPECT_EQ(hits.entityOf(hits.buffer[hits.lastEntityName(hits.current)]), c.entity);
        int32_t first = 0, second = 0;
        hits.subEntityIds(first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        SpTrefHOLDER<SpTdrawPATH> path(hits.buildHitPath());
        ASSERT_TRUE(path);
        ASSERT_EQ(path->length(), int32_t(c.path.size()));
        for (size_t i = 0; i < c.path.size(); ++i) EXPECT_EQ(path->at(int32_t(i)), c.path[i]);
        double at[3], direction[3];
        ASSERT_TRUE(unprojectHitPoint(c.x, c.y, matrices, hits, at, direction));
        EXPECT_NEAR(at[0], modelCoordinate(c.x), 1e-6);
        EXPECT_NEAR(at[1], modelCoordinate(kSize - c.y), 1e-6);
        // Halfway through the record's depths: the plane's depth at the middle of the window, to
        // two steps of the context's 16-bit depth over the view's 200 units of depth.
        EXPECT_NEAR(at[2], c.z, 2 * 200.0 / 65536);
        EXPECT_NEAR(std::fabs(direction[2]), 1.0, 1e-12);
    }
    // Off everything: no record. The projection the pass pushed is gone again.
    SelectionHitBuffer hits;
    EXPECT_EQ(runGLSelection(20, 20, hits, 3, nullptr, -1), 0);
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

} // namespace
