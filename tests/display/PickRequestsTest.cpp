// The view's pick requests over an off-screen scene: a click takes the nearest face and, clicked
// again, the one behind it; Shift holds a pending pick and cycles up the assembly levels and on to
// the next hit; de-selection; a box over eleven curves and its log line; a screen position's ray; a
// polygon vertex picked exactly; points on curves, composite curves and surfaces (a sphere's pole
// included) under the cursor.
#include "display/pick/PickRequests.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/paths/PickFilters.h"
#include "display/pick/PickPoints.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/ViewNavigation.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolutionPatches.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/PolygonFixtures.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"

#include "OperationFixtures.h"
#include "display/NestedBox.h"
#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// 96 pixels over 20 units at half-height 10, seen down z about the origin.
constexpr int kSize = 96;
double modelCoordinate(int pixel) { return pixel * 20.0 / kSize - 10.0; }

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A screen-position argument: its prompt sets the mouse mode for points and screen positions.
class ScreenMETHOD : public SpTargMETHOD {
public:
    ScreenMETHOD() : SpTargMETHOD(kArgScreenPosition, u"", 1) {}
    void showPrompt() override
    {
        viewState.clearMouse(0xe00);
        viewState.setMouse(kMousePointPick | kMouseScreenPosition);
    }
};

class PickRequests : public qvxtest::OffscreenDrawing {
protected:
    PickRequests() : OffscreenDrawing(kSize) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped()) return;
        connectOperationManager();
        connectPickFilters();
        qvxtest::resetOperationState();
    }
    void TearDown() override
    {
        qvxtest::resetOperationState();
        disconnectPickFilters();
        OffscreenDrawing::TearDown();
    }
    // An operation whose one argument picks any number of entities of the kinds.
    qvxtest::TestOperation* startPicking(std::initializer_list<int32_t> kinds, int32_t maximum = kAnyNumber)
    {
        auto* operation = new qvxtest::TestOperation(qvxtest::kPlainTitle, false);
        auto* method = operation->add(new SpTpickMETHOD(maximum, u"to test"));
        for (int32_t k : kinds) method->allowedTypes.appendToList(k);
        operationManager.start(operation);
        return operation;
    }
    SpTdbENTITY* input(int32_t i) const
    {
        const SpTargLIST* list = operationManager.currentOperation()->results(0);
        return list && i < list->count ? static_cast<SpTentARGitem*>(list->items[i])->entity() : nullptr;
    }
    int32_t inputs() const { return operationManager.currentOperation()->inputCount(0); }
    // Client pixels (y down) of a model point seen down z.
    static int pixelX(double x) { return int((x + 10.0) * kSize / 20.0); }
    static int pixelY(double y) { return kSize - int((y + 10.0) * kSize / 20.0); }
    void render() { qvxtest::renderDownZ(*model, kDrawShaded); }
};

TEST_F(PickRequests, AClickTakesTheNearestFaceThenTheOneBehindIt)
{
    // A 2 x 2 x 2 box, z 0 to 2: looking down z the top face is in front of the bottom one.
    qvxtest::Polyhedron box = qvxtest::boxBody(*model, 2, 2, 2);
    render();
    startPicking({kTypeFace});
    qvxtest::LogToString log;
    const int x = pixelX(1.1), y = pixelY(0.9);
    dispatchPickRelease(kButtonLeft, x, y);
    ASSERT_EQ(inputs(), 1);
    EXPECT_EQ(input(0), box.faces[1]);
    dispatchPickRelease(kButtonLeft, x, y);
    ASSERT_EQ(inputs(), 2);
    EXPECT_EQ(input(1), box.faces[0]);
    // Both picked: a third click finds nothing new.
    dispatchPickRelease(kButtonLeft, x, y);
    EXPECT_EQ(inputs(), 2);
    EXPECT_EQ(occurrences(log.str(), "[Info]:"), 2u) << log.str();
    // Off the box: nothing.
    dispatchPickRelease(kButtonLeft, pixelX(-5), pixelY(-5));
    EXPECT_EQ(inputs(), 2);

    // De-selecting at the same place takes the nearer picked face out again.
    viewState.clearMouse(kMouseSelectionModes);
    viewState.setMouse(kMouseDeselect);
    dispatchPickRelease(kButtonLeft, x, y);
    ASSERT_EQ(inputs(), 1);
    EXPECT_EQ(input(0), box.faces[0]);
}

TEST_F(PickRequests, ShiftHoldsAPendingPickAndCyclesThroughTheCandidates)
{
    // The box placed by an inner instance at x + 2, held by an outer one at y + 3.
    const qvxtest::NestedBox scene(*model);
    const qvxtest::Polyhedron& cube = scene.cube;
    SpTdbINSTANCE* const inner = scene.inner;
    SpTdbINSTANCE* const outer = scene.outer;
    render();
    const int x = pixelX(2.9), y = pixelY(3.8);
    const struct Case {
        const char* name;
        std::initializer_list<int32_t> kinds;
        std::vector<const SpTdbENTITY*> visits;
    } cases[] = {
        // The bottom face's record stands for the same whole occurrence of Outer as the nearer top
        // face's: only the nearer is kept, and the walk wraps round to it.
        {"faces and instances: up the levels", {kTypeFace, kTypeAssembly}, {cube.faces[1], inner, outer, cube.faces[1]}},
        {"faces: on to the face behind", {kTypeFace}, {cube.faces[1], cube.faces[0], cube.faces[1], cube.faces[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPicking(c.kinds);
        qvxtest::LogToString log;
        dispatchPickRelease(kButtonLeft | kButtonShift, x, y);
        ASSERT_TRUE(operationManager.pendingPick());
        EXPECT_EQ(inputs(), 0);
        for (size_t i = 0; i < c.visits.size(); ++i) {
            EXPECT_EQ(operationManager.pendingPick()->entity(), c.visits[i]) << i;
            if (i + 1 < c.visits.size()) dispatchPickRelease(kButtonLeft | kButtonShift, 0, 0);
        }
        EXPECT_EQ(occurrences(log.str(), "[Info]:"), c.visits.size()) << log.str();
        // Releasing Shift hands the pending pick over, with the instances above it.
        operationManager.acceptPending();
        ASSERT_EQ(inputs(), 1);
        EXPECT_EQ(input(0), c.visits.back());
        auto* method = static_cast<SpTpickMETHOD*>(operationManager.currentOperation()->currentMethod());
        ASSERT_TRUE(method->pickedPath(0));
        EXPECT_EQ(method->pickedPath(0)->length(), 2);
        operationManager.cancelAll();
    }
}

TEST_F(PickRequests, OneCandidateOnlyIsSaid)
{
    const double a[3] = {-5, 0, 0}, b[3] = {5, 0, 0};
    auto* line = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"L");
    render();
    startPicking({kTypeCurve});
    qvxtest::LogToString log;
    dispatchPickRelease(kButtonLeft | kButtonShift, pixelX(1), pixelY(0));
    ASSERT_TRUE(operationManager.pendingPick());
    EXPECT_EQ(operationManager.pendingPick()->entity(), line);
    dispatchPickRelease(kButtonLeft | kButtonShift, 0, 0);
    EXPECT_NE(log.str().find("[Info]:Only one object in the last pick.\n"), std::string::npos) << log.str();
    EXPECT_EQ(operationManager.pendingPick()->entity(), line);
}

TEST_F(PickRequests, ABoxOverElevenCurvesNamesThreeAndDotsSeven)
{
    for (int i = 0; i < 11; ++i) {
        const double a[3] = {-5, i - 5.0, 0}, b[3] = {5, i - 5.0, 0};
        new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, nullptr);
    }
    render();
    startPicking({kTypeCurve});
    qvxtest::LogToString log;
    operationManager.boxSelectEntities(pixelX(-7), pixelY(-7), pixelX(7), pixelY(7), operationManager.pickSetCounter);
    EXPECT_EQ(inputs(), 11);
    const std::string text = log.str();
    ASSERT_EQ(occurrences(text, "\n"), 1u) << text;
    EXPECT_EQ(text.rfind("[Info]:", 0), 0u) << text;
    EXPECT_EQ(occurrences(text, ", "), 2u) << text;
    EXPECT_EQ(occurrences(text, " ."), 7u) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " .\n") << text;
    // A second box over them adds nothing: every one is picked already.
    operationManager.boxSelectEntities(pixelX(-7), pixelY(-7), pixelX(7), pixelY(7), operationManager.pickSetCounter);
    EXPECT_EQ(inputs(), 11);
}

TEST_F(PickRequests, AScreenPositionIsTheRayUnderTheCursor)
{
    render();
    auto* operation = new qvxtest::TestOperation(qvxtest::kPlainTitle, false, 2);
    operation->add(new ScreenMETHOD);
    operation->add(new SpTpickMETHOD(1, u"to keep the operation running"));
    operationManager.start(operation);
    ASSERT_TRUE(viewState.hasMouse(kMousePointPick));
    dispatchPickRelease(kButtonLeft, 30, 70);
    ASSERT_EQ(operation->inputCount(0), 1);
    const auto* item = static_cast<SpTdblaryARGitem*>(operation->results(0)->items[0]);
    ASSERT_EQ(item->values.count, 11);
    const double* v = item->values.items;
    // The middle of the ray inside the depth range -100 to 100 is at z 0; down z, y up the screen.
    const double expected[11] = {modelCoordinate(30), modelCoordinate(kSize - 70), 0, 0, 0, 0, 0, 1, 0, 30, 70};
    for (int i = 0; i < 11; ++i) {
        if (i == 5) continue;
        // GL keeps the matrices in single precision.
        EXPECT_NEAR(v[i], expected[i], 1e-6) << i;
    }
    EXPECT_NEAR(std::fabs(v[5]), 1.0, 1e-12);
}

// A drag argument: its prompt turns drag mode on; the face picked at the press becomes the
// active drag from that position, moves reach its callback, the release ends it as a screen
// position and the operation runs. Cancelled during a drag, the manager lets go of the method
// that went with its operation.
TEST_F(PickRequests, ADragArgumentDragsThePickedEntityUntilTheRelease)
{
    qvxtest::Polyhedron box = qvxtest::boxBody(*model, 2, 2, 2);
    render();
    static std::vector<std::pair<int32_t, int32_t>> moves;
    static SpToper* movedFor = nullptr;
    moves.clear();
    const auto startDragging = [&]() {
        auto* operation = new qvxtest::TestOperation(qvxtest::kPlainTitle, false, 2);
        auto* drag = operation->add(new SpTdragMETHOD(1, u"to drag", [](int32_t x, int32_t y, SpToper* on) {
            moves.emplace_back(x, y);
            movedFor = on;
        }));
        drag->allowedTypes.appendToList(kTypeFace);
        operation->add(new ScreenMETHOD);
        operationManager.start(operation);
        return std::make_pair(operation, drag);
    };
    const int x = pixelX(1.1), y = pixelY(0.9);
    startDragging();
    dispatchPickRelease(kButtonLeft, x, y);
    ASSERT_NE(operationManager.dragMethod, nullptr);
    operationManager.cancelAll();
    EXPECT_EQ(operationManager.dragMethod, nullptr);
    operationManager.dragTo(1, 1);
    EXPECT_TRUE(moves.empty());
    box.faces[1]->unpick(-1, -1);

    auto [operation, drag] = startDragging();
    ASSERT_TRUE(viewState.hasMouse(kMouseDrag));
    EXPECT_EQ(operationManager.dragMethod, nullptr);
    // A press off the box picks nothing and starts no drag.
    dispatchPickRelease(kButtonLeft, pixelX(-5), pixelY(-5));
    EXPECT_EQ(operationManager.dragMethod, nullptr);
    dispatchPickRelease(kButtonLeft, x, y);
    ASSERT_EQ(operationManager.dragMethod, drag);
    EXPECT_EQ(static_cast<SpTentARGitem*>(operation->results(0)->items[0])->entity(), box.faces[1]);
    EXPECT_EQ(std::make_pair(drag->startX, drag->startY), std::make_pair(x, y));
    operationManager.dragTo(x + 3, y - 4);
    operationManager.dragTo(x + 6, y - 8);
    EXPECT_EQ(moves, (std::vector<std::pair<int32_t, int32_t>>{{x + 3, y - 4}, {x + 6, y - 8}}));
    EXPECT_EQ(movedFor, operation);
    bool deleted = false;
    operation->deleted = &deleted;
    operationManager.addScreenPoint(x + 6, y - 8);
    EXPECT_EQ(operationManager.dragMethod, nullptr);
    EXPECT_TRUE(deleted) << "the operation ran and ended";
    EXPECT_FALSE(viewState.hasMouse(kMouseDrag));
}

TEST_F(PickRequests, PolygonVerticesAndFacetsArePickedThroughTheirInstance)
{
    // The mesh's vertex 3 at (2, 2, 1), placed by an instance at x + 3.
    auto* polygon = new SpTdbPOLYGON(model, nullptr);
    SpTpolyMESH mesh = qvxtest::twoTriangles();
    polygon->setIndexedMesh(mesh);
    auto* part = new SpTdbINSTgroup(&model->names, u"Part");
    qvxtest::putInto(*model, part, polygon);
    auto* placed = new SpTdbINSTANCE(part, model, u"Placed");
    placed->setTransform(qvxtest::moveBy(3, 0, 0));
    render();
    {
        // Marked while a point-or-vertex argument waits: a click on the marker takes vertex 3.
        auto* marking = new qvxtest::TestOperation(qvxtest::kPlainTitle, false);
        marking->add(new SpTpickALLptVTXmethod(2, u"to test", false));
        operationManager.start(marking);
        render();
        dispatchPickRelease(kButtonLeft, pixelX(5), pixelY(2));
        ASSERT_EQ(inputs(), 1);
        const auto* marked = static_cast<SpTentARGitem*>(operationManager.currentOperation()->results(0)->items[0]);
        EXPECT_EQ(marked->entity(), polygon);
        EXPECT_EQ(marked->subId, 1);
        EXPECT_EQ(marked->subNumber, 3);
        qvxtest::resetOperationState();
        render();
    }
    SpTrefHOLDER<SpTdrawPATH> path(new SpTdrawPATH());
    path->push(placed);
    SpTrefHOLDER<SpTpickENTpt> pick(makePickPoint(polygon, path.get(), 1, 3));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->pickKind, kPickPolygonVertex);
    ASSERT_TRUE(pick->locatePickedPoint());
    EXPECT_EQ(pick->point[0], 5.0);
    EXPECT_EQ(pick->point[1], 2.0);
    EXPECT_EQ(pick->point[2], 1.0);
    // Facet 1 (2, 0, 0), (2, 2, 1), (0, 2, 0) on the plane z = (x + y - 2) / 2, moved by x + 3:
    // under the cursor at (x, y) the point is (x, y, (x - 3 + y - 2) / 2).
    viewState.cursorX = pixelX(4.6), viewState.cursorY = pixelY(1.5);
    SpTrefHOLDER<SpTpickENTpt> facet(makePickPoint(polygon, path.get(), 2, 1));
    ASSERT_TRUE(facet);
    EXPECT_EQ(facet->pickKind, kPickPolygonFacet);
    ASSERT_TRUE(facet->locatePickedPoint());
    const double fx = modelCoordinate(viewState.cursorX), fy = modelCoordinate(kSize - viewState.cursorY);
    // GL keeps the matrices in single precision.
    EXPECT_NEAR(facet->point[0], fx, 1e-6);
    EXPECT_NEAR(facet->point[1], fy, 1e-6);
    EXPECT_NEAR(facet->point[2], (fx - 3 + fy - 2) / 2, 1e-6);
    EXPECT_FALSE(SpTrefHOLDER<SpTpickENTpt>(makePickPoint(polygon, nullptr, 2, 9))->locatePickedPoint());
    // A vertex number the polygon does not hold places nothing; a body has no pick point.
    SpTrefHOLDER<SpTpickENTpt> beyond(makePickPoint(polygon, nullptr, 1, 40));
    EXPECT_FALSE(beyond->locatePickedPoint());
    qvxtest::Polyhedron box = qvxtest::boxBody(*model, 1, 1, 1);
    EXPECT_FALSE(SpTrefHOLDER<SpTpickENTpt>(makePickPoint(box.body, nullptr, -1, -1)));
}

TEST_F(PickRequests, CurvePointsLieOnTheCurveUnderTheCursor)
{
    // A line along x at y 0, a circle of radius 4 about (0, -6) in the view plane (picked near its
    // top), and a line
    // along z at (7, 7) seen end-on.
    const double a[3] = {-5, 0, 0}, b[3] = {5, 0, 0};
    auto* line = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"L");
    const double centre[3] = {0, -6, 0}, start[3] = {4, -6, 0}, normal[3] = {0, 0, 1};
    auto* circle = new SpTdbTOPbsplCRV(makeCircularArc(centre, start, normal, 2 * M_PI), model, u"C");
    const double low[3] = {7, 7, -3}, high[3] = {7, 7, 3};
    auto* endOn = new SpTdbTOPbsplCRV(makeLineBspline(low, high, 1, 3, false), model, u"Z");
    render();
    const struct Case {
        const char* name;
        SpTdbENTITY* curve;
        int x, y;
        // The point: down z under the cursor on the line; the circle's point at radius 4 within
        // a pixel of the cursor; the end-on line's end nearer the viewer, who looks down z.
        double expected[3];
        double tolerance;
    } cases[] = {
        // GL keeps the matrices in single precision.
        {"line", line, 58, 48, {modelCoordinate(58), 0, 0}, 1e-6},
        {"circle", circle, 53, 58, {modelCoordinate(53), -6 + std::sqrt(16 - std::pow(modelCoordinate(53), 2)), 0},
         20.0 / kSize},
        {"line seen end-on", endOn, pixelX(7), pixelY(7), {7, 7, 3}, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewState.cursorX = c.x, viewState.cursorY = c.y;
        SpTrefHOLDER<SpTpickENTpt> pick(makePickPoint(c.curve, nullptr, -1, -1));
        ASSERT_TRUE(pick);
        EXPECT_EQ(pick->pickKind, kPickCurve);
        ASSERT_TRUE(pick->locatePickedPoint());
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pick->point[i], c.expected[i], c.tolerance) << i;
    }
    // On the circle itself, not on a chord of its samples.
    viewState.cursorX = 53, viewState.cursorY = 58;
    SpTrefHOLDER<SpTpickENTpt> pick(makePickPoint(circle, nullptr, -1, -1));
    ASSERT_TRUE(pick->locatePickedPoint());
    EXPECT_NEAR(std::hypot(pick->point[0], pick->point[1] + 6), 4.0, 1e-9);
    // Away from the curve: no point.
    viewState.cursorX = 10, viewState.cursorY = 10;
    EXPECT_FALSE(SpTrefHOLDER<SpTpickENTpt>(makePickPoint(line, nullptr, -1, -1))->locatePickedPoint());
}

TEST_F(PickRequests, AVertexIsPickedThroughItsMarker)
{
    // A 2 x 2 x 2 box seen down z: its corner (2, 2, 2) is marked while a point-or-vertex argument
    // waits, and a click there takes that vertex.
    qvxtest::Polyhedron box = qvxtest::boxBody(*model, 2, 2, 2);
    render();
    auto* operation = new qvxtest::TestOperation(qvxtest::kPlainTitle, false);
    operation->add(new SpTpickALLptVTXmethod(2, u"to test", false));
    operationManager.start(operation);
    ASSERT_TRUE(findOverlayPickItem(kItemPickVertices));
    render();
    dispatchPickRelease(kButtonLeft, pixelX(2), pixelY(2));
    ASSERT_EQ(inputs(), 1);
    SpTdbENTITY* picked = input(0);
    ASSERT_EQ(picked->type, kTypeVertex);
    const double* at = static_cast<SpTdbVERTEX*>(picked)->position;
    EXPECT_EQ(at[0], 2);
    EXPECT_EQ(at[1], 2);
    EXPECT_EQ(at[2], 2);
    EXPECT_TRUE(findOverlayDrawItem(kItemPickVertices));
    // Cancelled, the operation takes the markers that draw from its point model with it.
    qvxtest::resetOperationState();
    EXPECT_FALSE(findOverlayDrawItem(kItemPickVertices));
    EXPECT_FALSE(findOverlayPickItem(kItemPickVertices));
}

TEST_F(PickRequests, CompositeCurvePointsLieOnThePickedMember)
{
    // Member 0: the line y = 2 from x -6 to 0; member 1: the half circle of radius 2 about the
    // origin from (0, 2) through (2, 0) to (0, -2).
    auto* composite = new SpTdbCOMPOSITE(model, u"K");
    const double a[3] = {-6, 2, 0}, b[3] = {0, 2, 0}, centre[3] = {0, 0, 0}, down[3] = {0, 0, -1};
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(a, b, 1, 3, false), &model->names, nullptr));
    composite->appendSegment(new SpTdbBSPLcrv(makeCircularArc(centre, b, down, M_PI), &model->names, nullptr));
    render();
    const struct Case {
        const char* name;
        int x, y;
        int32_t member;
    } cases[] = {
        {"the line", 34, 39, 0},
        {"the half circle below its middle", 55, 55, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewState.cursorX = c.x, viewState.cursorY = c.y;
        auto pick = SpTrefHOLDER<SpTpickENTpt>::adopt(makePickPoint(composite, nullptr, -1, -1));
        ASSERT_TRUE(pick);
        EXPECT_EQ(pick->pickKind, kPickSegment);
        ASSERT_TRUE(pick->locatePickedPoint());
        auto* picked = static_cast<SpTpickCOMPpt*>(pick.get());
        EXPECT_EQ(picked->member, c.member);
        EXPECT_EQ(pick->segmentCurve, composite->segments.items[c.member]->curve);
        const double* p = pick->point;
        if (c.member == 0) {
            // Straight under the cursor on the line.
            EXPECT_NEAR(p[0], modelCoordinate(c.x), 1e-6);
            EXPECT_NEAR(p[1], 2, 1e-9);
        } else {
            // On the circle, within a pixel of the cursor.
            EXPECT_NEAR(std::hypot(p[0], p[1]), 2, 1e-9);
            EXPECT_NEAR(p[0], modelCoordinate(c.x), 20.0 / kSize);
            EXPECT_NEAR(p[1], modelCoordinate(kSize - c.y), 20.0 / kSize);
        }
        EXPECT_NEAR(p[2], 0, 1e-9);
    }
    viewState.cursorX = 10, viewState.cursorY = 10;
    EXPECT_FALSE(SpTrefHOLDER<SpTpickENTpt>(makePickPoint(composite, nullptr, -1, -1))->locatePickedPoint());
}

TEST_F(PickRequests, SurfacePointsLieOnTheSurfaceUnderTheCursor)
{
    // A sphere of radius 8 about the origin as a free surface: seen down z, the point under the
    // cursor at (x, y) is (x, y, sqrt(64 - x^2 - y^2)) on the near half.
    SpTtolerances tol;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    auto* sphere = new SpTdbTOPbsplSRF(makeFullSphereSurface(O, z, x, 8.0, tol), model, u"S");
    render();
    // The last exactly over the near pole.
    for (const auto& [cx, cy] : {std::pair{60, 30}, std::pair{20, 70}, std::pair{35, 40}, std::pair{48, 48}}) {
        SCOPED_TRACE(cx);
        viewState.cursorX = cx, viewState.cursorY = cy;
        SpTrefHOLDER<SpTpickENTpt> pick(makePickPoint(sphere, nullptr, -1, -1));
        ASSERT_TRUE(pick);
        EXPECT_EQ(pick->pickKind, kPickSurface);
        ASSERT_TRUE(pick->locatePickedPoint());
        const double px = modelCoordinate(cx), py = modelCoordinate(kSize - cy);
        // GL keeps the matrices in single precision.
        EXPECT_NEAR(pick->point[0], px, 1e-6);
        EXPECT_NEAR(pick->point[1], py, 1e-6);
        EXPECT_NEAR(pick->point[2], std::sqrt(64 - px * px - py * py), 1e-6);
    }
}

} // namespace
