// Clamping with knot removal, kinks and splitting, creases along knot lines, polylines fitted by
// curves, and the polyline corner and long-span breaks.
#include "geometry/CurveClamping.h"

#include "CurveFixtures.h"
#include "TrimFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/KnotRefinement.h"
#include "geometry/PolylineHelpers.h"
#include "geometry/SendingSystem.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using qvxtest::makeCurve;

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLcrv>;

Holder bezierCubic()
{
    return Holder(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 2, 1, 3, 2, -1, 4, 0, 0}, false, false));
}

Holder withKnots(const SpTgeomBSPLcrv& c, std::vector<double> values)
{
    return Holder(insertKnots(c, static_cast<int>(values.size()), values.data()));
}

// Points of the curve at 50 parameters over its range.
std::vector<double> samples(SpTgeomBSPLcrv& c)
{
    std::vector<double> out;
    for (int i = 0; i <= 50; ++i) {
        double p[3];
        c.evalDerivs(c.rangeStart() + (c.rangeEnd() - c.rangeStart()) * i / 50, 0, p, false, false);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

void expectSameSamples(const std::vector<double>& a, const std::vector<double>& b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(ClampEnds, RemovesOnlyRedundantCopiesOfAKnot)
{
    SpTtolerances tol;
    auto base = bezierCubic();
    struct Case {
        std::vector<double> inserted;
        int removed;
    } cases[] = {
        {{0.5}, 0},
        {{0.5, 0.5}, 1},
        {{0.5, 0.5, 0.5}, 2},
        {{0.5, 0.5 + 1e-7}, 1},
        {{0.5, 0.5 + 5e-6}, 1},
        {{0.5, 0.5 + 2e-5}, 0},
    };
    auto once = withKnots(*base, {0.5});
    for (const Case& k : cases) {
        auto c = withKnots(*base, k.inserted);
        const auto before = samples(*c);
        EXPECT_EQ(c->clampEnds(tol), k.removed);
        EXPECT_EQ(c->n(), 3 + static_cast<int>(k.inserted.size()) - k.removed);
        expectSameSamples(samples(*c), before, 1e-6);
        if (k.inserted.size() - k.removed == 1 && k.inserted[1 % k.inserted.size()] == 0.5) {
            for (int i = 0; i < 5 * 3; ++i) EXPECT_NEAR(c->points[i], once->points[i], 1e-12);
        }
        // A copy reads the repacked block as a whole.
        Holder copy(new SpTgeomBSPLcrv(*c));
        expectSameSamples(samples(*copy), before, 1e-6);
    }
    EXPECT_EQ(tol.scaleStack.count, 0);
}

TEST(ClampEnds, RationalCurveKeepsItsShape)
{
    SpTtolerances tol;
    const double w = std::sqrt(0.5);
    auto arc = Holder(makeCurve(2, {0, 0, 0, 1, 1, 1}, qvxtest::homogeneous({2, 0, 0, 2, 2, 0, 0, 2, 0}, {1, w, 1}),
                                true, false));
    auto c = withKnots(*arc, {0.3, 0.3, 0.7});
    const auto before = samples(*c);
    EXPECT_EQ(c->clampEnds(tol), 1);
    expectSameSamples(samples(*c), before, 1e-9);
}

TEST(ClampEnds, BreakOfFullMultiplicityMeetsAtTheMidpoint)
{
    SpTtolerances tol;
    auto c = Holder(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2},
                              {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 3, 0.5, 0, 4, 1, 0, 5, 1, 0, 6, 0, 0}, false,
                              false));
    EXPECT_EQ(c->clampEnds(tol), 1);
    EXPECT_EQ(c->n(), 6);
    double joint[3];
    c->getControlPoint(3, joint);
    EXPECT_NEAR(joint[0], 3.0, 1e-15);
    EXPECT_NEAR(joint[1], 0.25, 1e-15);
}

TEST(ClampEnds, UnclampedCurveIsClampedWithoutMovingAndOneRunRefused)
{
    SpTtolerances tol;
    auto c = Holder(
        makeCurve(3, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 1, 2, 0, 3, 1, 0, 4, 3, 1, 5, 0, 0}, false, false));
    const auto before = samples(*c);
    EXPECT_EQ(c->clampEnds(tol), 0);
    EXPECT_EQ(c->knots()[0], 3.0);
    EXPECT_EQ(c->knots()[c->knotVector.lastIndex()], 5.0);
    expectSameSamples(samples(*c), before, 1e-12);

    auto flat = Holder(makeCurve(1, {2, 2, 2, 2}, {0, 0, 0, 1, 0, 0}, false, false));
    EXPECT_EQ(flat->clampEnds(tol), -1);
}

TEST(ClampEnds, SurfaceLosesRepeatedKnotsInBothDirections)
{
    SpTtolerances tol;
    SpTrefHOLDER<SpTgeomBSPLsrf> cyl(qvxtest::makeCylinder(2.0, 3.0, 2));
    const double u[2] = {0.5, 0.5}, v[2] = {0.4, 0.4 + 1e-7};
    SpTrefHOLDER<SpTgeomBSPLsrf> a(cyl->insertKnots(0, 2, u));
    SpTrefHOLDER<SpTgeomBSPLsrf> s(a->insertKnots(1, 2, v));
    const int nU = s->n(0), nV = s->n(1);
    std::vector<double> before;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            double p[3];
            s->evalDerivs(2.0 * i / 8, j / 8.0, 0, p, nullptr, false);
            before.insert(before.end(), p, p + 3);
        }
    // The double knot in u keeps one copy; in v the knot just beside another goes.
    EXPECT_EQ(s->clampEnds(2, tol), 2);
    EXPECT_EQ(s->n(0), nU - 1);
    EXPECT_EQ(s->n(1), nV - 1);
    SpTrefHOLDER<SpTgeomBSPLsrf> copy(cloneBsplSurface(*s));
    size_t k = 0;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j, k += 3) {
            double p[3];
            copy->evalDerivs(2.0 * i / 8, j / 8.0, 0, p, nullptr, false);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], before[k + c], 1e-6);
        }
}

// Degree-1 zigzag along x whose corners turn by `degrees`; the last leg spans lastSpan.
Holder zigzag(double degrees, double lastSpan = 1.0)
{
    const double h = std::tan(degrees / 2 * std::numbers::pi / 180);
    std::vector<double> pts, knots = {0, 0};
    const int count = 9;
    for (int k = 0; k < count; ++k) pts.insert(pts.end(), {double(k), (k % 2) * h, 0});
    for (int k = 1; k < count - 1; ++k) knots.push_back(k);
    knots.insert(knots.end(), 2, count - 2 + lastSpan);
    pts[3 * (count - 1)] = count - 2 + lastSpan;
    return Holder(makeCurve(1, knots, pts, false, false));
}

TEST(Kinks, AngleLimitAndTheShortTail)
{
    int count = -1;
    auto gentle = zigzag(3.0);
    EXPECT_EQ(significantKinks(*gentle, &count), nullptr);
    EXPECT_EQ(count, 0);

    auto sharp = zigzag(6.0);
    std::unique_ptr<double[]> all(significantKinks(*sharp, &count));
    ASSERT_EQ(count, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(all[i], i + 1.0);

    // The last corner lies 0.001 before the end (under 0.5 % of the range): it is dropped.
    auto tail = zigzag(6.0, 0.001);
    std::unique_ptr<double[]> kept(significantKinks(*tail, &count));
    EXPECT_EQ(count, 6);

    translatorOptions.sendingSystemCode = 17;
    std::unique_ptr<double[]> raw(significantKinks(*tail, &count));
    translatorOptions.sendingSystemCode = 0;
    EXPECT_EQ(count, 7);
}

// Along the control polygon a kink must lie 0.5 % of the polygon's length after the last kept
// one, whatever the units: a staircase of ten equal steps keeps its 9 corners, and a jog of
// 0.3 after a leg of 100 (length 200.3) is too short to count.
TEST(Kinks, PolygonMeasureDoesNotDependOnUnits)
{
    for (double scale : {1.0, 1000.0, 5000.0, 1e6}) {
        std::vector<double> pts, knots = {0, 0};
        for (int k = 0; k <= 10; ++k) pts.insert(pts.end(), {scale * ((k + 1) / 2), scale * (k / 2), 0});
        for (int k = 1; k < 10; ++k) knots.push_back(k);
        knots.insert(knots.end(), 2, 10);
        Holder stairs(makeCurve(1, knots, pts, false, false));
        int count = -1;
        std::unique_ptr<double[]> corners(significantKinks(*stairs, &count));
        EXPECT_EQ(count, 9) << scale;

        const double s = scale / 100;
        Holder jog(makeCurve(1, {0, 0, 1, 2, 3, 3}, {0, 0, 0, 100 * s, 0, 0, 100 * s, 0.3 * s, 0, 200 * s, 0.3 * s, 0},
                             false, false));
        std::unique_ptr<double[]> kept(significantKinks(*jog, &count));
        EXPECT_EQ(std::vector<double>(kept.get(), kept.get() + count), std::vector<double>{1.0}) << scale;
    }
}

TEST(Kinks, SplittingAppendsPiecesOrACopy)
{
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    auto gentle = zigzag(3.0);
    splitAtKinks(*gentle, pieces);
    ASSERT_EQ(pieces.count, 1);
    EXPECT_NE(pieces.items[0], gentle.get());

    SpTrefARRAY<SpTgeomBSPLcrv> parts;
    auto sharp = zigzag(6.0);
    splitAtKinks(*sharp, parts);
    ASSERT_EQ(parts.count, 8);
    for (int i = 0; i < 8; ++i) {
        double s[3], e[3];
        parts.items[i]->getStartPoint(s);
        parts.items[i]->getEndPoint(e);
        EXPECT_NEAR(s[0], i, 1e-12);
        EXPECT_NEAR(e[0], i + 1, 1e-12);
        EXPECT_EQ(parts.items[i]->count, 1);
    }
}

// Degree-1 polyline (0, 0), (2, 0.5), (4, 0), (5, 0.5) over [0, 3]; its corners turn by 28
// and 41 degrees.
Holder bentPolyline()
{
    return Holder(makeCurve(1, {0, 0, 1, 2, 3, 3}, {0, 0, 0, 2, 0.5, 0, 4, 0, 0, 5, 0.5, 0}, false, false));
}

TEST(Kinks, DirectionScalesMeasureTheStepInXY)
{
    // With scales s the step v from the last kept point counts when |v|^2 exceeds
    // (0.001 (v.x s0 + v.y s1) / |v|)^2: (1500, 0) needs about 1.5 in x, so the tail of 1.12
    // after the second kink drops it; (2500, 0) refuses the first kink and drops the second.
    struct Case {
        std::vector<double> scales; // empty: measured along the control polygon
        std::vector<double> kept;
    } cases[] = {
        {{}, {1, 2}},
        {{400, 0}, {1, 2}},
        {{1500, 0}, {1}},
        {{0, 5000}, {1}},
        {{2500, 0}, {}},
    };
    auto curve = bentPolyline();
    for (const Case& k : cases) {
        int count = -1;
        std::unique_ptr<double[]> kept(
            significantKinks(*curve, &count, nullptr, k.scales.empty() ? nullptr : k.scales.data()));
        EXPECT_EQ(std::vector<double>(kept.get(), kept.get() + count), k.kept);
    }
    const double scales[2] = {1500, 0};
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    splitAtKinks(*curve, pieces, nullptr, scales);
    ASSERT_EQ(pieces.count, 2);
    double joint[3];
    pieces.items[0]->getEndPoint(joint);
    EXPECT_EQ(joint[0], 2.0);
    EXPECT_EQ(joint[1], 0.5);
    EXPECT_EQ(pieces.items[1]->rangeStart(), 1.0);
}

TEST(Creases, FoldAlongAKnotLineOnly)
{
    // Degree 1 in v; rows at y = 0, 1, 2 (flat) or turning up into z after the middle row.
    auto surface = [](double lastY, double lastZ) {
        return SpTrefHOLDER<SpTgeomBSPLsrf>(qvxtest::makeSurface(
            1, {0, 0, 1, 1}, 1, {0, 0, 1, 2, 2},
            {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, lastY, lastZ, 1, lastY, lastZ}, false));
    };
    auto flat = surface(2.0, 0.0);
    auto folded = surface(1.0, 1.0);
    EXPECT_FALSE(isKinkedAlongKnot(*flat, 2, 0, 0.01));
    EXPECT_TRUE(isKinkedAlongKnot(*folded, 2, 0, 0.01));
    EXPECT_FALSE(isKinkedAlongKnot(*folded, 0, 0, 0.01)); // the first knot is no crease
}

TEST(PolylineBreaks, CompactionAndCorners)
{
    struct Case {
        std::vector<double> xy;
        double L;
        std::vector<int32_t> corners;
        std::vector<int32_t> inputs;
    } cases[] = {
        // A repeated point is dropped; the 90 degree turn of two short segments is a corner.
        {{0, 0, 1, 0, 1, 1e-12, 1, 1}, 100.0, {1}, {0, 1, 3}},
        // Everything within the accuracy of the first point: first and last remain.
        {{0, 0, 1e-12, 0, 0, 1e-12}, 100.0, {}, {0, 2}},
        // A turn of 0.01 rad is a corner next to a long segment only.
        {{0, 0, 10, 0, 10 + 10 * std::cos(0.01), 10 * std::sin(0.01)}, 5.0, {1}, {0, 1, 2}},
        {{0, 0, 10, 0, 10 + 10 * std::cos(0.01), 10 * std::sin(0.01)}, 50.0, {}, {0, 1, 2}},
    };
    for (Case& k : cases) {
        const int n = static_cast<int>(k.xy.size() / 2);
        std::vector<int32_t> idx(n);
        std::vector<double> lengths(n), dirs(2 * n);
        SpTbasicARRAY<int32_t> corners;
        const int m = compactPolylineAndFindCorners(k.xy.data(), n, 2, 0.5235987755982988, k.L, 1e-6, corners,
                                                    idx.data(), lengths.data(), dirs.data());
        EXPECT_EQ(m, static_cast<int>(k.inputs.size()));
        EXPECT_EQ(std::vector<int32_t>(idx.begin(), idx.begin() + m), k.inputs);
        EXPECT_EQ(std::vector<int32_t>(corners.items, corners.items + corners.count), k.corners);
    }
}

TEST(PolylineBreaks, LongSpansUseTheSixtyPercentLength)
{
    // Ten segments: sorted lengths 1 x 6, then 2, 3, 7, 7; index 6 holds 2, so the limit is 6.
    std::vector<double> lengths = {1, 1, 7, 1, 1, 2, 1, 3, 1, 7};
    std::vector<double> dirs;
    for (int i = 0; i < 10; ++i) {
        const double a = (i % 2) ? 0.3 : 0.0;
        dirs.insert(dirs.end(), {std::cos(a), std::sin(a)});
    }
    SpTbasicARRAY<int32_t> breaks;
    findLongSpanBreaks(lengths.data(), dirs.data(), 0, 10, 1e-6, breaks, 2);
    EXPECT_EQ(std::vector<int32_t>(breaks.items, breaks.items + breaks.count), (std::vector<int32_t>{2, 3, 9}));
}

SpTgeomBSPLcrv* polylineThrough(const double* points, const double*, int count, double, const double*)
{
    return makePolylineBspline(points, count, 3, false, 3);
}

// What the fits were handed: the points and the tolerance pair.
std::vector<double> fittedPoints;
double fittedTolerances[2];

SpTgeomBSPLcrv* recordInterpolation(const double* points, const double*, int count, double tolerance, const double*)
{
    fittedPoints.assign(points, points + 3 * count);
    fittedTolerances[0] = tolerance;
    return makePolylineBspline(points, count, 3, false, 3);
}

SpTgeomBSPLcrv* recordPcurveFit(const double* points, const double*, const double*, int count,
                                const double* tolerances, SpTtolerances&)
{
    fittedPoints.assign(points, points + 2 * count);
    std::copy_n(tolerances, 2, fittedTolerances);
    return makePolylineBspline(points, count, 2, false, 2);
}

TEST(PolylinePieces, StraightRunsBetweenCorners)
{
    auto saved = interpolateCurveThroughPoints;
    interpolateCurveThroughPoints = polylineThrough;
    SpTtolerances tol;
    auto L = Holder(makeCurve(1, {0, 0, 1, 2, 3, 4, 5, 6, 6},
                              {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 3, 2, 0, 3, 3, 0}, false, false));
    const double tolerances[2] = {0.01, 0.01};
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    fitPolylinePieces(*L, false, tolerances, 0.0, tol, pieces);
    interpolateCurveThroughPoints = saved;
    ASSERT_EQ(pieces.count, 2);
    const double ranges[2][2] = {{0, 3}, {3, 6}};
    const double ends[2][2][3] = {{{0, 0, 0}, {3, 0, 0}}, {{3, 0, 0}, {3, 3, 0}}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(pieces.items[i]->rangeStart(), ranges[i][0]);
        EXPECT_DOUBLE_EQ(pieces.items[i]->rangeEnd(), ranges[i][1]);
        double s[3], e[3];
        pieces.items[i]->getStartPoint(s);
        pieces.items[i]->getEndPoint(e);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(s[c], ends[i][0][c]);
            EXPECT_EQ(e[c], ends[i][1][c]);
        }
    }
    // Two points make one straight segment, a copy for a two-point curve.
    SpTrefARRAY<SpTgeomBSPLcrv> one;
    auto seg = Holder(makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 0}, false, false));
    fitPolylinePieces(*seg, true, tolerances, 0.0, tol, one);
    ASSERT_EQ(one.count, 1);
    EXPECT_NE(one.items[0], seg.get());
}

TEST(PolylinePieces, LongChordsAreDensifiedFromTheCurve)
{
    // Two nearly straight chords of length 4 (no corner, too few for long-span breaks): one fit.
    auto L = Holder(makeCurve(1, {0, 0, 1, 2, 2}, {0, 0, 0, 4, 0, 0, 8, 0.01, 0}, false, false));
    const double tolerances[2] = {0.01, 0.01};
    SpTtolerances tol;
    auto saved = interpolateCurveThroughPoints;
    interpolateCurveThroughPoints = recordInterpolation;
    struct Case {
        double h;
        int extra; // per chord: min(10, whole part of 4 / h - 0.5)
    } cases[] = {{0.0, 0}, {1.0, 3}, {0.1, 10}};
    for (const Case& k : cases) {
        SpTrefARRAY<SpTgeomBSPLcrv> pieces;
        fitPolylinePieces(*L, false, tolerances, k.h, tol, pieces);
        ASSERT_EQ(pieces.count, 1);
        EXPECT_EQ(pieces.items[0]->rangeStart(), 0.0);
        EXPECT_EQ(pieces.items[0]->rangeEnd(), 2.0);
        ASSERT_EQ(fittedPoints.size(), 3u * (3 + 2 * k.extra));
        // Extra points at equal parameter steps on each chord of the input polyline.
        for (int chord = 0; chord < 2; ++chord)
            for (int q = 0; q <= k.extra; ++q) {
                const double f = double(q) / (k.extra + 1);
                const double* P = &fittedPoints[3 * (chord * (k.extra + 1) + q)];
                EXPECT_NEAR(P[0], 4 * chord + 4 * f, 1e-12);
                EXPECT_NEAR(P[1], 0.01 * chord * f, 1e-15);
            }
        EXPECT_EQ(fittedTolerances[0], 0.01);
    }
    interpolateCurveThroughPoints = saved;

    // A plane polyline goes to the p-curve fit with its 2-D points and both tolerances.
    auto flat = Holder(makeCurve(1, {0, 0, 1, 2, 2}, {0, 0, 1, 0, 2, 0.001}, false, true));
    const double pair[2] = {0.01, 0.02};
    auto savedFit = fitPcurveThroughPoints;
    fitPcurveThroughPoints = recordPcurveFit;
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    fitPolylinePieces(*flat, false, pair, 0.0, tol, pieces);
    fitPcurveThroughPoints = savedFit;
    ASSERT_EQ(pieces.count, 1);
    EXPECT_EQ(fittedPoints, (std::vector<double>{0, 0, 1, 0, 2, 0.001}));
    EXPECT_EQ(fittedTolerances[0], 0.01);
    EXPECT_EQ(fittedTolerances[1], 0.02);
}

} // namespace
