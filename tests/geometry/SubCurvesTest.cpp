// Sub-curves and sub-surfaces, seam-wrapping pieces, clamped forms, local pieces and trimming.
#include "geometry/SubCurves.h"

#include "CurveFixtures.h"
#include "SurfaceFixtures.h"
#include "TrimFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using qvxtest::makeCurve;

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLcrv>;

Holder spatialCubic()
{
    return Holder(makeCurve(3, {0, 0, 0, 0, 0.3, 0.5, 0.5, 1, 1, 1, 1},
                            {0, 0, 0, 1, 2, 0.5, 3, 3, -1, 4, 0, 2, 6, 1, 1, 7, 3, 0, 8, 2, 1}, false, false));
}

// A full circle of radius 2 (rational quadratic, four quarters on [0, 4]) in the xy plane.
Holder circle()
{
    const double w = std::sqrt(0.5);
    std::vector<double> xyz = {2, 0, 0, 2, 2, 0, 0, 2, 0, -2, 2, 0, -2, 0, 0, -2, -2, 0, 0, -2, 0, 2, -2, 0, 2, 0, 0};
    return Holder(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4},
                            qvxtest::homogeneous(xyz, {1, w, 1, w, 1, w, 1, w, 1}), true, false, kFormCircularArc));
}

void point(SpTgeomBSPLcrv& c, double t, double* out) { c.evalDerivs(t, 0, out, false, false); }

// The piece equals the source at the mapped parameters (map(s) gives the source parameter).
template <class Map>
void expectSameShape(SpTgeomBSPLcrv& piece, SpTgeomBSPLcrv& source, Map map, double tol = 1e-12)
{
    for (int i = 0; i <= 40; ++i) {
        const double s = piece.rangeStart() + (piece.rangeEnd() - piece.rangeStart()) * i / 40.0;
        double a[3], b[3];
        point(piece, s, a);
        point(source, map(s), b);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tol) << "s=" << s;
    }
}

void expectClampedEnds(const SpTgeomBSPLcrv& c, double a, double b)
{
    const int p = c.degree();
    for (int i = 0; i <= p; ++i) {
        EXPECT_EQ(c.knots()[i], a);
        EXPECT_EQ(c.knots()[c.n() + 1 + i], b);
    }
}

TEST(SubCurve, CutsExactlyWithClampedEnds)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    Holder piece(subCurve(*c, 0.15, 0.8, tol));
    ASSERT_TRUE(piece);
    expectClampedEnds(*piece, 0.15, 0.8);
    expectSameShape(*piece, *c, [](double s) { return s; });
    EXPECT_EQ(piece->degree(), 3);

    auto q = circle();
    Holder arc(subCurve(*q, 0.5, 2.7, tol));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->form, kFormCircularArc);
    EXPECT_FALSE(arc->nonRational);
    expectSameShape(*arc, *q, [](double s) { return s; });

    auto planar = Holder(makeCurve(2, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 3, 0, 4, 1}, false, true));
    Holder flat(subCurve(*planar, 0.5, 1.5, tol));
    ASSERT_TRUE(flat);
    EXPECT_TRUE(flat->is2D);
    expectSameShape(*flat, *planar, [](double s) { return s; });
}

TEST(SubCurve, IntervalWithoutKnotsIsOneBezierSpan)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    Holder piece(subCurve(*c, 0.55, 0.9, tol));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->n(), 3);
    expectClampedEnds(*piece, 0.55, 0.9);
    expectSameShape(*piece, *c, [](double s) { return s; });
}

TEST(SubCurve, SnapsToNearbyKnotsAndKeepsTheirMultiplicity)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    // 0.5 is a double knot: the piece needs one insertion there, 0.3 + 5e-8 snaps to 0.3.
    Holder piece(subCurve(*c, 0.3 + 5e-8, 0.5 - 5e-8, tol));
    ASSERT_TRUE(piece);
    expectClampedEnds(*piece, 0.3, 0.5);
    EXPECT_EQ(piece->n(), 3);
    expectSameShape(*piece, *c, [](double s) { return s; });
}

TEST(SubCurve, KnotClusterLongerThanTheOrderStaysInsideTheWindow)
{
    // Five copies of 0.5 in a cubic (as a damaged file may hold): the piece after it is cut cleanly.
    SpTtolerances tol;
    std::vector<double> pts;
    for (int i = 0; i < 9; ++i) pts.insert(pts.end(), {double(i), double(i % 3), 0.0});
    auto c = Holder(makeCurve(3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}, pts, false, false));
    Holder piece(subCurve(*c, 0.5, 0.9, tol));
    ASSERT_TRUE(piece);
    expectClampedEnds(*piece, 0.5, 0.9);
    expectSameShape(*piece, *c, [](double s) { return s; });
}

TEST(SubCurve, MarginBeyondTheKnotsAndDegenerateIntervals)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    Holder clamped(subCurve(*c, -0.005, 0.4, tol));
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->rangeStart(), 0.0);
    EXPECT_EQ(subCurve(*c, -0.02, 0.4, tol), nullptr);
    EXPECT_EQ(subCurve(*c, 1.2, 1.4, tol), nullptr);

    Holder dot(subCurve(*c, 0.4, 0.4 + 1e-9, tol));
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->form, kFormPoint);
    EXPECT_EQ(dot->degree(), 1);
    EXPECT_EQ(dot->knots()[0], 0.4);
    EXPECT_NEAR(dot->knots()[3], 0.4 + 5e-8, 1e-15);
    double p[3], q[3];
    point(*c, 0.4, p);
    dot->getStartPoint(q);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-12);
}

TEST(SubCurve, BetweenKnotsClampsAnUnclampedCurve)
{
    // Uniform knots: the range is [3, 5].
    auto c = Holder(makeCurve(3, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                              {0, 0, 0, 1, 2, 0, 3, 1, 0, 4, 3, 1, 5, 0, 0}, false, false));
    Holder piece(subCurveBetweenKnots(*c, 3, 5));
    ASSERT_TRUE(piece);
    expectClampedEnds(*piece, 3.0, 5.0);
    expectSameShape(*piece, *c, [](double s) { return s; });
    SpTtolerances tol;
    SpTgeomBSPLcrv* same = asClamped(*piece, tol);
    EXPECT_EQ(same, piece.get());
    EXPECT_EQ(piece->count, 1); // no reference added
    Holder other(asClamped(*c, tol));
    ASSERT_NE(other.get(), c.get());
    expectClampedEnds(*other, 3.0, 5.0);
}

TEST(SubCurveWrapping, RunsAcrossTheSeam)
{
    SpTtolerances tol;
    auto c = circle();
    Holder piece(subCurveWrapping(*c, 3.2, 0.7, tol));
    ASSERT_TRUE(piece);
    EXPECT_DOUBLE_EQ(piece->rangeStart(), 3.2);
    EXPECT_DOUBLE_EQ(piece->rangeEnd(), 4.7);
    expectSameShape(*piece, *c, [](double s) { return s <= 4.0 ? s : s - 4.0; });

    Holder whole(subCurveWrapping(*c, 1.5, 1.5, tol));
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(whole->rangeEnd() - whole->rangeStart(), 4.0);
    expectSameShape(*whole, *c, [](double s) { return s <= 4.0 ? s : s - 4.0; });

    Holder copy(subCurveWrapping(*c, 0.0, 4.0, tol));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), c.get());
    EXPECT_EQ(copy->n(), c->n());
}

TEST(LocalPiece, WidensSmallIntervalsAndKeepsLongOnes)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    double t0 = 0.1, t1 = 0.9;
    EXPECT_EQ(localPiece(*c, &t0, &t1, tol), c.get());
    t0 = 0.40;
    t1 = 0.42;
    Holder piece(localPiece(*c, &t0, &t1, tol));
    ASSERT_TRUE(piece);
    EXPECT_NEAR(t0, 0.398, 1e-15);
    EXPECT_NEAR(t1, 0.422, 1e-15);
    EXPECT_NEAR(piece->rangeStart(), 0.398, 1e-15);
    expectSameShape(*piece, *c, [](double s) { return s; });
}

TEST(SubSurface, CutsEitherDirectionAndKeepsTheOffsetClass)
{
    SpTtolerances tol;
    SpTrefHOLDER<SpTgeomBSPLsrf> cyl(qvxtest::makeCylinder(2.0, 3.0, 4));
    for (int d = 0; d < 2; ++d) {
        const double a = d == 0 ? 0.7 : 0.2, b = d == 0 ? 2.6 : 0.9;
        SpTrefHOLDER<SpTgeomBSPLsrf> piece(subSurface(*cyl, a, b, d, tol));
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->rangeStart(d), a);
        EXPECT_EQ(piece->rangeEnd(d), b);
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j) {
                double uv[2] = {piece->rangeStart(0) + (piece->rangeEnd(0) - piece->rangeStart(0)) * i / 10,
                                piece->rangeStart(1) + (piece->rangeEnd(1) - piece->rangeStart(1)) * j / 10};
                double p[3], q[3];
                piece->evalDerivs(uv[0], uv[1], 0, p, nullptr, false);
                cyl->evalDerivs(uv[0], uv[1], 0, q, nullptr, false);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-12);
            }
    }
    EXPECT_EQ(subSurface(*cyl, 1.0, 1.0 + 1e-7, 0, tol), nullptr);
    EXPECT_EQ(subSurface(*cyl, 4.0, 5.0, 0, tol), nullptr);

    SpTrefHOLDER<SpTgeomBSPLsrf> offset(new SpTbsplOFFSET(*cyl, 0.5));
    SpTrefHOLDER<SpTgeomBSPLsrf> piece(subSurface(*offset, 1.0, 3.0, 0, tol));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->kind(), kSrfOffset);
    EXPECT_EQ(offsetDistanceOf(*piece), 0.5);
}

TEST(SubSurface, ClampedFormCutsOnlyUnclampedDirectionsAndKeepsTheForm)
{
    SpTtolerances tol;
    // Quadratic in u on uniform knots (range [2, 3]); linear in v, unclamped (range [1, 2]) or clamped.
    const std::vector<double> xyz = {0, 0, 0, 1, 0, 1, 2, 0.5, 0, 0, 1, 1, 1, 1.5, 0, 2, 1, 2};
    const std::vector<double> ku = {0, 1, 2, 3, 4, 5};
    struct Case {
        std::vector<double> kv;
        double vStart, vEnd;
    } cases[] = {{{0, 1, 2, 3}, 1, 2}, {{1, 1, 2, 2}, 1, 2}};
    for (const Case& k : cases) {
        SpTrefHOLDER<SpTgeomBSPLsrf> s(qvxtest::makeSurface(2, 1, ku, k.kv, xyz));
        const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
        s->setAnalyticForm(new SpTcirCYLINDER(origin, z, 1.0, 0), true);
        SpTgeomBSPLsrf* clamped = asClamped(*s, tol);
        ASSERT_NE(clamped, s.get());
        SpTrefHOLDER<SpTgeomBSPLsrf> held(clamped);
        for (int d = 0; d < 2; ++d) {
            const SpTknotVEC& kn = clamped->knotVec(d);
            EXPECT_EQ(kn.knots[0], d == 0 ? 2.0 : k.vStart);
            EXPECT_EQ(kn.knots[kn.lastIndex()], d == 0 ? 3.0 : k.vEnd);
        }
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) {
                const double u = 2.0 + i / 6.0, v = k.vStart + j / 6.0;
                double p[3], q[3];
                clamped->evalDerivs(u, v, 0, p, nullptr, false);
                s->evalDerivs(u, v, 0, q, nullptr, false);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 1e-14);
            }
        // The cut carries its own copy of the recognised cylinder; a clamped surface is itself.
        ASSERT_TRUE(clamped->analyticForm);
        EXPECT_NE(clamped->analyticForm, s->analyticForm);
        EXPECT_EQ(clamped->analyticForm->type, kAnalyCirCylinder);
        EXPECT_EQ(clamped->analyticTried, 1);
        EXPECT_EQ(asClamped(*clamped, tol), clamped);
        EXPECT_EQ(clamped->count, 1);
    }
}

class TrimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = curveClosestPoint;
        curveClosestPoint = qvxtest::sampledClosestPoint;
    }
    void TearDown() override { curveClosestPoint = saved; }
    decltype(curveClosestPoint) saved = nullptr;
    SpTtolerances tol;
};

void expectEnds(SpTgeomBSPLcrv& c, const double* a, const double* b)
{
    double s[3], e[3];
    c.getStartPoint(s);
    c.getEndPoint(e);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s[k], a[k]);
        EXPECT_EQ(e[k], b[k]);
    }
}

TEST_F(TrimTest, OpenCurveBetweenItsEndsAndInside)
{
    auto c = spatialCubic();
    double S[3], E[3];
    c->getStartPoint(S);
    c->getEndPoint(E);
    const double P1[3] = {S[0] + 1e-9, S[1], S[2]};
    Holder copy(trimToEndPoints(*c, P1, E, tol, 0.0, false));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->n(), c->n());
    expectEnds(*copy, P1, E);

    // Reversed vertices give the copy with its ends swapped back into curve order.
    Holder swapped(trimToEndPoints(*c, E, S, tol, 0.0, false));
    expectEnds(*swapped, S, E);

    double A[3], B[3];
    point(*c, 0.25, A);
    point(*c, 0.7, B);
    Holder piece(trimToEndPoints(*c, B, A, tol, 0.0, false));
    ASSERT_TRUE(piece);
    EXPECT_NEAR(piece->rangeStart(), 0.25, 1e-9);
    EXPECT_NEAR(piece->rangeEnd(), 0.7, 1e-9);
    expectEnds(*piece, A, B);
}

TEST_F(TrimTest, ClosedCurveThroughTheSeamAndWholeLoops)
{
    auto c = circle();
    double A[3], B[3];
    point(*c, 3.0, A);
    point(*c, 1.0, B);
    Holder piece(trimToEndPoints(*c, A, B, tol, 0.0, false));
    ASSERT_TRUE(piece);
    expectEnds(*piece, A, B);
    EXPECT_NEAR(piece->rangeEnd() - piece->rangeStart(), 2.0, 1e-9);
    double mid[3];
    point(*piece, 0.5 * (piece->rangeStart() + piece->rangeEnd()), mid);
    EXPECT_NEAR(mid[0], 2.0, 1e-9); // the seam point (2, 0) lies halfway
    EXPECT_NEAR(mid[1], 0.0, 1e-9);

    Holder dot(trimToEndPoints(*c, A, A, tol, 0.0, false));
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->form, kFormPoint);

    Holder loop(trimToEndPoints(*c, A, A, tol, 0.0, true));
    ASSERT_TRUE(loop);
    EXPECT_NEAR(loop->rangeEnd() - loop->rangeStart(), 4.0, 1e-9);
    expectEnds(*loop, A, A);
    point(*loop, loop->rangeStart() + 1.0, mid);
    EXPECT_NEAR(mid[0], 2.0, 1e-9); // a quarter after (0, -2) comes (2, 0)
    EXPECT_NEAR(mid[1], 0.0, 1e-9);
}

// Damaged knot vectors of a cubic with 7 control points (as a file may hold them): every cut fails
// with its failure answer and reads nothing outside the curve or the net.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<std::vector<double>> kDamagedKnots = {
    {0, 0, 0, 0, 0.6, 0.3, 0.5, 1, 1, 1, 1},          // decreasing inside the range
    {0, 0, 0, 0, 0.3, kNaN, 0.6, 1, 1, 1, 1},         // NaN inside the range
    {0, 0, 0, 0.2, 0.5, 0.5, 0.5, 0.5, kNaN, 1, 1},   // run longer than the order, NaN after it
    {0, 0, 0, 0.2, 0.5, 0.5, 0.5, 0.5, 0.5, 0.4, 1},  // run longer than the order, decreasing after it
    {0.2, 0.1, 0, 0, 0.3, 0.5, 0.6, 1, 1, 1, 1},      // decreasing below the range
    {0, 0, 0, 0, 0.3, 0.5, 0.6, kNaN, 2, 3, 4},       // NaN at the range end
    {0, 0, 0, 0, 0.3, 0.5, 0.6, 1, 1.2, 0.9, 1.1},    // decreasing above the range
};

std::vector<double> line(int count)
{
    std::vector<double> xyz;
    for (int i = 0; i < count; ++i) xyz.insert(xyz.end(), {double(i), double(i % 2), 0.5 * i});
    return xyz;
}

TEST(DamagedKnots, CurveCutsAndClampsFail)
{
    SpTtolerances tol;
    for (const auto& knots : kDamagedKnots) {
        SCOPED_TRACE(::testing::PrintToString(knots));
        auto c = Holder(makeCurve(3, knots, line(7), false, false));
        EXPECT_EQ(subCurve(*c, 0.25, 0.55, tol), nullptr);
        EXPECT_EQ(subCurveBetweenKnots(*c, 3, 7), nullptr);
        SpTgeomBSPLcrv* clamped = asClamped(*c, tol);
        EXPECT_TRUE(clamped == nullptr || clamped == c.get());
        EXPECT_EQ(c->clampEnds(tol), -1);
        EXPECT_EQ(c->n(), 6);
        auto d = Holder(makeCurve(3, knots, line(7), false, false));
        d->reparametrize(0.0, 2.0, tol);
        EXPECT_GE(d->n(), 3);
    }
}

TEST(DamagedKnots, SurfaceCutsAndClampsFail)
{
    SpTtolerances tol;
    for (const auto& knots : kDamagedKnots)
        for (int d = 0; d < 2; ++d) {
            SCOPED_TRACE(::testing::PrintToString(knots) + " direction " + std::to_string(d));
            const std::vector<double> plain = {0, 0, 1, 1};
            auto make = [&] {
                return SpTrefHOLDER<SpTgeomBSPLsrf>(d == 0 ? qvxtest::makeSurface(3, 1, knots, plain, line(14))
                                                           : qvxtest::makeSurface(1, 3, plain, knots, line(14)));
            };
            auto s = make();
            EXPECT_EQ(subSurface(*s, 0.25, 0.55, d, tol), nullptr);
            EXPECT_EQ(asClamped(*s, tol), s.get());
            EXPECT_LT(s->clampEnds(d, tol), 0);
            EXPECT_LT(s->clampEnds(2, tol), 0);
            EXPECT_EQ(s->n(d), 6);
            auto r = make();
            if (d == 0) r->reparametrize(0.0, 2.0, 0.0, 1.0);
            else r->reparametrize(0.0, 1.0, 0.0, 2.0);
            EXPECT_GE(r->n(d), 3);
        }
}

} // namespace
