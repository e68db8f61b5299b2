// Direction reversal through its commands: a cubic curve, a composite curve and a bicubic-by-
// quadratic surface held against Bernstein sums worked here at the mirrored parameters; a box's
// face normals and a tetrahedron's signed volume turned over and back; the pick types each
// command offers.
#include "DriveFixture.h"

#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "operations/edit/SpTchangeDIR.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/PolygonFixtures.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = std::array<double, 3>;

double bernstein(int degree, int i, double t)
{
    double binomial = 1;
    for (int k = 1; k <= i; ++k) binomial = binomial * (degree - k + 1) / k;
    return binomial * std::pow(t, i) * std::pow(1 - t, degree - i);
}

Point bezierPoint(const std::vector<Point>& control, double t)
{
    const int degree = int(control.size()) - 1;
    Point p{0, 0, 0};
    for (int i = 0; i <= degree; ++i)
        for (int k = 0; k < 3; ++k) p[k] += bernstein(degree, i, t) * control[size_t(i)][size_t(k)];
    return p;
}

// One Bezier segment on [0, 1] as a clamped B-spline.
SpTgeomBSPLcrv* bezierCurve(const std::vector<Point>& control)
{
    const int degree = int(control.size()) - 1;
    auto* curve = new SpTgeomBSPLcrv(degree, degree, 1, 0);
    for (int i = 0; i < 2 * degree + 2; ++i) curve->knots()[i] = i <= degree ? 0.0 : 1.0;
    for (int i = 0; i <= degree; ++i)
        for (int k = 0; k < 3; ++k) curve->controlPoint(i)[k] = control[size_t(i)][size_t(k)];
    return curve;
}

Point curveAt(SpTgeomBSPLcrv* curve, double t)
{
    Point p;
    curve->evalDerivs(t, 0, p.data(), false, false);
    return p;
}

// Degree 3 in u, 2 in v: net[j][i], i along u.
const std::vector<std::vector<Point>> kNet = {
    {{0, 0, 0}, {1, 0, 1}, {2, 0, -1}, {3, 0, 0.5}},
    {{0, 1, 0.2}, {1, 1.2, 2}, {2, 1, 0}, {3, 1, 1}},
    {{0, 2, 0}, {1, 2, 0.3}, {2, 2.5, 1}, {3, 2, -0.4}},
};

Point patchPoint(double u, double v)
{
    std::vector<Point> column;
    for (const auto& row : kNet) column.push_back(bezierPoint(row, u));
    return bezierPoint(column, v);
}

SpTgeomBSPLsrf* patchSurface()
{
    auto* s = new SpTgeomBSPLsrf(3, 2, 3, 2, 1, nullptr, 0, 0, 0);
    for (int i = 0; i < 8; ++i) s->uKnots.knots[i] = i < 4 ? 0.0 : 1.0;
    for (int i = 0; i < 6; ++i) s->vKnots.knots[i] = i < 3 ? 0.0 : 1.0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) s->netPoint(i, j)[k] = kNet[size_t(j)][size_t(i)][size_t(k)];
    return s;
}

Point surfaceAt(SpTgeomBSPLsrf* s, double u, double v)
{
    Point p;
    s->evalDerivs(u, v, 0, p.data(), nullptr, false);
    return p;
}

void expectNear(const Point& got, const Point& want, const std::string& what)
{
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-12) << what << " axis " << k;
}

const double kParameters[] = {0.0, 0.1, 0.35, 0.5, 0.8, 1.0};

class DirectionReversal : public qvxtest::DriveTest {};

TEST_F(DirectionReversal, CurveAndCompositeRunFromTheirOldEnds)
{
    const std::vector<Point> control = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 5}};
    auto* curve = new SpTdbTOPbsplCRV(bezierCurve(control), model, u"Arc");
    drive({"command 32772", "pick Arc"});
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    for (double t : kParameters) expectNear(curveAt(curve->curve, t), bezierPoint(control, 1 - t), "curve");
    drive({"command 32772", "pick Arc"});
    for (double t : kParameters) expectNear(curveAt(curve->curve, t), bezierPoint(control, t), "twice");

    // Two segments end to end: the composite now starts with the reversed second one.
    const std::vector<Point> first = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    const std::vector<Point> second = {{2, 0, 0}, {3, -1, 1}, {4, 0, 2}, {5, 3, 2}};
    auto* composite = new SpTdbCOMPOSITE(model, u"Chain");
    auto* a = new SpTdbBSPLcrv(bezierCurve(first), &model->names, u"A");
    auto* b = new SpTdbBSPLcrv(bezierCurve(second), &model->names, u"B");
    composite->appendSegment(a);
    composite->appendSegment(b);
    drive({"command 32772", "pick Chain"});
    ASSERT_EQ(composite->segments.count, 2);
    EXPECT_EQ(composite->segments.items[0], b);
    EXPECT_EQ(composite->segments.items[1], a);
    for (double t : kParameters) {
        expectNear(curveAt(b->curve, t), bezierPoint(second, 1 - t), "second segment");
        expectNear(curveAt(a->curve, t), bezierPoint(first, 1 - t), "first segment");
    }

    // One segment: only its curve turns.
    auto* single = new SpTdbCOMPOSITE(model, u"Single");
    auto* c = new SpTdbBSPLcrv(bezierCurve(control), &model->names, u"C");
    single->appendSegment(c);
    reverseEntityDirection(single, kReverseUTitle);
    EXPECT_EQ(single->segments.items[0], c);
    for (double t : kParameters) expectNear(curveAt(c->curve, t), bezierPoint(control, 1 - t), "single");
}

TEST_F(DirectionReversal, SurfaceDirectionsAgainstThePatchWorkedHere)
{
    auto* patch = new SpTdbTOPbsplSRF(patchSurface(), model, u"Patch");
    const struct Case {
        const char* command;
        Point (*expected)(double u, double v);
    } cases[] = {
        {"command 32772", [](double u, double v) { return patchPoint(1 - u, v); }},
        {"command 32773", [](double u, double v) { return patchPoint(u, 1 - v); }},
        {"command 32774", [](double u, double v) { return patchPoint(v, u); }},
    };
    for (const Case& c : cases) {
        patch->setSurface(patchSurface());
        drive({c.command, "pick Patch"});
        for (double u : kParameters)
            for (double v : kParameters) expectNear(surfaceAt(patch->surface, u, v), c.expected(u, v), c.command);
        // Twice gives the patch back.
        drive({c.command, "pick Patch"});
        for (double u : kParameters)
            for (double v : kParameters) expectNear(surfaceAt(patch->surface, u, v), patchPoint(u, v), c.command);
    }
}

TEST_F(DirectionReversal, BodyAndPolygonTurnInsideOut)
{
    const qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    // The outward normals of the box's faces, in fixture order.
    const Point outward[] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    addAttribute(box.body->attributes, "mshIf", kAttriDouble, SpTattriVALUE::ofDouble(1.0));
    for (double sign : {-1.0, 1.0}) {
        drive({"command 32780", "pick #1"});
        EXPECT_FALSE(findAttribute(box.body->attributes, "mshIf").present());
        for (size_t i = 0; i < box.faces.size(); ++i) {
            double normal[3];
            qvxtest::midNormal(box.faces[i]->surface, normal);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(normal[k], sign * outward[i][size_t(k)], 1e-12) << i;
        }
    }

    auto* tetra = new SpTdbPOLYGON(model, u"Tetra");
    SpTpolyMESH mesh = qvxtest::tetrahedron();
    tetra->setIndexedMesh(mesh);
    auto* listed = new SpTdbPOLYGON(model, u"Listed");
    SpTfacetLIST facets;
    qvxtest::fillNumberedTriangles(facets, 3);
    listed->setFacetList(facets);
    for (double sign : {-1.0, 1.0}) {
        drive({"command 32780", "pick Tetra", "command 32780", "pick Listed"});
        EXPECT_NEAR(qvxtest::meshVolume(tetra->indexedMesh()), sign / 6, 1e-15);
        for (int n = 0; n < 3; ++n) {
            const SpTfacetREC f = listed->getFacet(n);
            EXPECT_EQ(f.normal[2], sign) << n;
            // The corners' turn still agrees with the stored normal.
            const double turn = (f.corner[1][0] - f.corner[0][0]) * (f.corner[2][1] - f.corner[0][1]) -
                                (f.corner[1][1] - f.corner[0][1]) * (f.corner[2][0] - f.corner[0][0]);
            EXPECT_GT(turn * f.normal[2], 0) << n;
        }
    }
}

TEST_F(DirectionReversal, EachCommandOffersItsTypes)
{
    const struct Case {
        int32_t command;
        std::vector<int32_t> types;
    } cases[] = {
        {32780, {kTypeBody, kTypePolygon}},
        {32772, {kTypeCompCrv, kTypeCurve, kTypeSurface}},
        {32773, {kTypeSurface}},
        {32774, {kTypeSurface}},
    };
    for (const Case& c : cases) {
        drive({"command " + std::to_string(c.command)});
        const SpTgenLIST<int32_t>* allowed = operationManager.allowedTypeList();
        ASSERT_NE(allowed, nullptr) << c.command;
        std::vector<int32_t> got;
        for (SpTtLiter<int32_t> it(*allowed); it.advance();) got.push_back(*it.value());
        EXPECT_EQ(got, c.types) << c.command;
        drive({"cancel"});
    }
}

} // namespace
