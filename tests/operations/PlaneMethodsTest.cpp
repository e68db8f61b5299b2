// The plane and normal arguments fed pick records as the view would give them: planes from a
// circle, two lines (parallel, skew, identical), a line and a point, three points, each refusal
// once, and face normals on a reversed face and in a moved instance, all worked by hand.
#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/SpTdrawITEM.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "display/pick/SpToper.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/picks/PlaneMethods.h"
#include "support/LogCapture.h"
#include "tests/geometry/CurveFixtures.h"
#include "tests/geometry/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// An operation of one argument: the method under test.
class PlaneProbe : public SpToper {
public:
    explicit PlaneProbe(SpTargMETHOD* method) : SpToper(0, 1) { addArg(method); }
    bool execute() override { return false; }
};

// A pick: a point entity at p, or a point on a line or curve at parameter t.
struct Pick {
    enum Kind { Point, Line, Circle } kind;
    Vec a, b; // the point; the line's ends; the circle's centre and normal
    double t;
};

class PlaneMethods : public ::testing::Test {
protected:
    void SetUp() override { clearCosmetics(); }
    void TearDown() override { clearCosmetics(); }

    SpTpickENTpt* make(const Pick& p)
    {
        if (p.kind == Pick::Point) {
            auto* point = new SpTdbTOPpt(p.a[0], p.a[1], p.a[2], &model, nullptr);
            auto* pick = hold(new SpTpickENTpt(point, -1, -1, kPickPointEntity, nullptr));
            std::copy(p.a.begin(), p.a.end(), pick->point);
            return pick;
        }
        SpTgeomBSPLcrv* curve = nullptr;
        if (p.kind == Pick::Line) {
            curve = qvxtest::makeCurve(1, {0, 0, 1, 1}, {p.a[0], p.a[1], p.a[2], p.b[0], p.b[1], p.b[2]}, false, false);
        } else {
            const double start[3] = {p.a[0] + 2, p.a[1], p.a[2]};
            curve = makeCircularArc(p.a.data(), start, p.b.data(), 2 * std::numbers::pi);
        }
        auto* entity = new SpTdbTOPbsplCRV(curve, &model, nullptr);
        auto* pick = hold(new SpTpickENTpt(entity, -1, -1, kPickCurve, nullptr));
        const double t = curve->rangeStart() + p.t * (curve->rangeEnd() - curve->rangeStart());
        curve->evalDerivs(t, 0, pick->point, false, false);
        pick->parameters[0] = t;
        return pick;
    }
    // Offers the pick as the manager does: accepted picks are recorded (and may complete it).
    bool offer(SpToper& operation, SpTpickpntMETHOD& method, SpTpickENTpt* pick)
    {
        if (!method.acceptPoint(pick, &operation)) return false;
        operation.addResult(pick, nullptr, false, false);
        return true;
    }
    SpTpickENTpt* hold(SpTpickENTpt* pick)
    {
        held.emplace_back(pick);
        return pick;
    }

    SpTdbMODEL model;
    std::vector<SpTrefHOLDER<SpTpickENTpt>> held;
};

void expectVec(const double* got, const Vec& want, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[size_t(i)], tol) << "coordinate " << i;
}

} // namespace

TEST_F(PlaneMethods, PlanesFromPicks)
{
    const Vec x0{0, 0, 0}, x10{10, 0, 0};
    struct Case {
        const char* name;
        std::vector<Pick> picks;
        int refused;            // index of the refused pick, -1 for none
        std::string line;       // a line the log must hold
        Vec point, normal;
    };
    const Case cases[] = {
        {"a circle gives its plane at once", {{Pick::Circle, {1, 2, 3}, {0, 0, 1}, 0.3}}, -1,
         "[Info]:Plane of the picked curve/edge is used.", {}, {0, 0, 1}},
        // P0 = (6, 5, 0) along x, P1 = (3, 0, 0): n = x * unit(3, 5, 0) = z.
        {"two parallel lines", {{Pick::Line, x0, x10, 0.3}, {Pick::Line, {0, 5, 0}, {10, 5, 0}, 0.6}}, -1, "",
         {3, 0, 0}, {0, 0, 1}},
        {"one line picked twice", {{Pick::Line, x0, x10, 0.3}, {Pick::Line, x0, x10, 0.6}}, 1,
         "[Error]:The two curve/edge points and/or directions are identical.\nA plane cannot be defined.", {}, {}},
        // Newest along y, first along x: n = y x x = -z, through the first line's pick.
        {"skew lines", {{Pick::Line, x0, x10, 0.3}, {Pick::Line, {0, 0, 4}, {0, 10, 4}, 0.5}}, -1,
         "The two curve/edge directions do not intersect.\nPlane through the first curve/edge point is used.",
         {3, 0, 0}, {0, 0, -1}},
        {"a point on the line", {{Pick::Line, x0, x10, 0.3}, {Pick::Point, {5, 0, 0}, {}, 0}}, 1,
         "[Error]:Picked point/vertex is on the tangent line of the picked curve/edge.", {}, {}},
        // T x (Q - C) = x x (0, 4, 0) = 4z, through the earlier pick (the line's).
        {"a line, then a point", {{Pick::Line, x0, x10, 0.3}, {Pick::Point, {3, 4, 0}, {}, 0}}, -1, "", {3, 0, 0},
         {0, 0, 1}},
        // The same normal, through the point (the earlier pick now).
        {"a point, then a line", {{Pick::Point, {3, 4, 0}, {}, 0}, {Pick::Line, x0, x10, 0.3}}, -1, "", {3, 4, 0},
         {0, 0, 1}},
        // (S0 - S2) x (S1 - S2) = (-1, 1, 0) x (-1, 0, 0) = z, through the first point.
        {"three points", {{Pick::Point, x0, {}, 0}, {Pick::Point, {1, 0, 0}, {}, 0}, {Pick::Point, {0, 1, 0}, {}, 0}},
         -1, "", {0, 0, 0}, {0, 0, 1}},
        {"three points on a line", {{Pick::Point, x0, {}, 0}, {Pick::Point, {1, 0, 0}, {}, 0}, {Pick::Point, {3, 0, 0}, {}, 0}},
         2, "[Error]:Picked points/vertices are either coincidental or colinear", {}, {}},
        {"the same point twice", {{Pick::Point, {1, 1, 1}, {}, 0}, {Pick::Point, {1, 1, 1}, {}, 0}}, 1,
         "[Error]:Picked points/vertices are either coincidental or colinear", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        SpTrefHOLDER<SpTplaneMETHOD> method(new SpTplaneMETHOD(false, nullptr));
        PlaneProbe operation(method.get());
        for (size_t i = 0; i < c.picks.size(); ++i)
            EXPECT_EQ(offer(operation, *method, make(c.picks[i])), int(i) != c.refused) << "pick " << i;
        if (!c.line.empty()) {
            EXPECT_NE(log.str().find(c.line + "\n"), std::string::npos) << log.str();
        }
        if (c.refused >= 0) {
            EXPECT_FALSE(operation.isComplete());
            // Each refusal is logged once.
            EXPECT_EQ(log.str().find(c.line, log.str().find(c.line) + 1), std::string::npos);
            continue;
        }
        ASSERT_TRUE(operation.isComplete()) << log.str();
        double point[3], normal[3];
        ASSERT_TRUE(planeArgumentResult(operation, 0, point, normal));
        if (c.picks.size() > 1) {
            expectVec(point, c.point);
        } else {
            expectVec(point, {held[0]->point[0], held[0]->point[1], held[0]->point[2]});
        }
        expectVec(normal, c.normal, 1e-9);
        EXPECT_NE(log.str().find("Plane's normal is ("), std::string::npos) << log.str();
        // The result arrow.
        EXPECT_EQ(method->arrowIndex, cosmeticCount() - 1);
    }
}

TEST_F(PlaneMethods, TwoPointsAdmitOnlyPointsUntilUndone)
{
    SpTrefHOLDER<SpTplaneMETHOD> method(new SpTplaneMETHOD(false, nullptr));
    PlaneProbe operation(method.get());
    const std::vector<int32_t> all{kTypeCurve, kTypeEdge, kTypePoint, kTypeVertex};
    const auto types = [&] {
        std::vector<int32_t> out;
        for (SpTbLiter<int32_t> it(method->allowedTypes); it.advance();) out.push_back(it.current->value);
        return out;
    };
    EXPECT_EQ(types(), all);
    ASSERT_TRUE(offer(operation, *method, make({Pick::Point, {0, 0, 0}, {}, 0})));
    ASSERT_TRUE(offer(operation, *method, make({Pick::Point, {1, 0, 0}, {}, 0})));
    EXPECT_EQ(types(), (std::vector<int32_t>{kTypePoint, kTypeVertex}));
    operation.undoLastInput();
    EXPECT_EQ(types(), (std::vector<int32_t>{kTypePoint, kTypeVertex, kTypeCurve, kTypeEdge}));
    EXPECT_EQ(operation.inputCount(0), 1);
}

TEST_F(PlaneMethods, FaceNormalsTurnWithTheFaceAndItsInstance)
{
    // The patch z = 0 has the normal +z; the instance turns (x, y, z) into (x, -z, y) and lifts it.
    SpTviewMATRIX turn;
    const double rows[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 7, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) turn.m[i][j] = rows[i][j];
    auto* group = new SpTdbINSTgroup(&model.names, u"Part");
    auto* placed = new SpTdbINSTANCE(group, &model, u"Placed");
    placed->setTransform(new SpTviewMATRIX(turn));
    SpTrefHOLDER<SpTdrawPATH> path(new SpTdrawPATH);
    path->push(placed);
    struct Case {
        const char* name;
        bool reversed, moved;
        Vec normal;
    };
    const Case cases[] = {
        {"as it lies", false, false, {0, 0, 1}},
        {"reversed", true, false, {0, 0, -1}},
        {"in the turned instance", false, true, {0, -1, 0}},
        {"reversed in the turned instance", true, true, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        SpTrefHOLDER<SpTdbFACE> face(new SpTdbFACE(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1},
                                                                       {0, 0, 0, 4, 0, 0, 0, 4, 0, 4, 4, 0}),
                                                   nullptr, nullptr));
        face->reversedSense = c.reversed ? 1 : 0;
        SpTrefHOLDER<SpTsrfNRMmethod> method(new SpTsrfNRMmethod(true, u"to get the normal"));
        PlaneProbe operation(method.get());
        auto* pick = hold(new SpTpickENTpt(face.get(), -1, -1, kPickFace, c.moved ? path.get() : nullptr));
        pick->parameters[0] = 0.25;
        pick->parameters[1] = 0.5;
        const double where[3] = {1, 2, 3};
        std::copy(where, where + 3, pick->point);
        ASSERT_TRUE(offer(operation, *method, pick));
        ASSERT_TRUE(operation.isComplete());
        double point[3], normal[3];
        ASSERT_TRUE(planeArgumentResult(operation, 0, point, normal));
        expectVec(point, {1, 2, 3});
        expectVec(normal, c.normal);
        EXPECT_NE(log.str().find("Face/Surface normal is ("), std::string::npos) << log.str();
    }
    // A pick off any surface is refused with one error line.
    qvxtest::LogToString log;
    SpTrefHOLDER<SpTsrfNRMmethod> method(new SpTsrfNRMmethod(false, nullptr));
    PlaneProbe operation(method.get());
    EXPECT_FALSE(offer(operation, *method, make({Pick::Point, {0, 0, 0}, {}, 0})));
    EXPECT_EQ(log.str(), "[Error]:Surface/Face at the picked point is degenerated\n");
}

TEST_F(PlaneMethods, CurvePointsFinishThroughTheirCallback)
{
    SpTrefHOLDER<SpTpickALL1DptsMETHOD> method(new SpTpickALL1DptsMETHOD(2, u"to pick", false));
    std::vector<int32_t> types;
    for (SpTbLiter<int32_t> it(method->allowedTypes); it.advance();) types.push_back(it.current->value);
    EXPECT_EQ(types, (std::vector<int32_t>{kTypeCurve, kTypeEdge, kTypePoint, kTypeVertex}));
    static bool allow = false;
    method->finishCallback = [](SpToper*) { return allow; };
    PlaneProbe operation(method.get());
    ASSERT_TRUE(offer(operation, *method, make({Pick::Line, {0, 0, 0}, {10, 0, 0}, 0.3})));
    ASSERT_TRUE(offer(operation, *method, make({Pick::Point, {1, 1, 1}, {}, 0})));
    // Refused: the argument stays current with both picks.
    EXPECT_FALSE(operation.isComplete());
    EXPECT_EQ(operation.inputCount(0), 2);
    operation.undoLastInput();
    allow = true;
    ASSERT_TRUE(offer(operation, *method, make({Pick::Point, {1, 1, 1}, {}, 0})));
    EXPECT_TRUE(operation.isComplete());
}

// Vertex markers are pickable while a plane or curve-point argument waits; a plane takes them away
// when it is found, a curve-point argument keeps them drawn only when asked to.
TEST_F(PlaneMethods, VertexMarkersShowWhileTheArgumentWaits)
{
    const auto markers = [](SpTdrawITEMlist& list) {
        int32_t n = 0;
        for (int32_t i = 0; i < list.count; ++i) n += list.items[i] && list.items[i]->kind == kItemPickVertices;
        return n;
    };
    struct Case {
        const char* what;
        SpTpickpntMETHOD* method;
        int32_t drawnAfter;
    };
    const Case cases[] = {
        {"plane", new SpTplaneMETHOD(false, nullptr), 0},
        {"curve points", new SpTpickALL1DptsMETHOD(2, u"to pick", false), 0},
        {"curve points, markers kept", new SpTpickALL1DptsMETHOD(2, u"to pick", true), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTrefHOLDER<SpTpickpntMETHOD> method(c.method);
        PlaneProbe operation(method.get());
        method->activate(&operation);
        EXPECT_EQ(markers(displaySettings.overlayDrawItems), 1);
        EXPECT_EQ(markers(displaySettings.overlayPickItems), 1);
        EXPECT_TRUE(method->finish(&operation));
        EXPECT_EQ(markers(displaySettings.overlayDrawItems), c.drawnAfter);
        EXPECT_EQ(markers(displaySettings.overlayPickItems), 0);
        dropVertexMarkers();
    }
}
