// Joining curves and surfaces and compatible B-spline sets. Every result is checked by sampling:
// each piece's points, evaluated on the piece, must come back from the result at the mapped
// parameters; knot counts and sizes are the hand-counted ones.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/BsplineJoining.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"

#include "../geometry/CurveFixtures.h"
#include "../geometry/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;
using qvxtest::homogeneous;
using qvxtest::makeCurve;

namespace {

double gapBetween(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Largest distance between the piece at 21 parameters of its range and the result at the same
// parameters mapped by map; the piece's end is taken from the left, where a kept gap may open.
double curveSamplingGap(SpTgeomBSPLcrv& piece, SpTgeomBSPLcrv& result, const std::function<double(double)>& map)
{
    double worst = 0.0;
    for (int i = 0; i <= 20; ++i) {
        const double t = piece.rangeStart() + (piece.rangeEnd() - piece.rangeStart()) * i / 20.0;
        double p[3], q[3];
        piece.evalDerivs(t, 0, p, false, false);
        result.evalDerivs(map(t), 0, q, i == 20, false);
        worst = std::fmax(worst, gapBetween(p, q));
    }
    return worst;
}

double surfaceSamplingGap(SpTgeomBSPLsrf& piece, SpTgeomBSPLsrf& result,
                          const std::function<void(double, double, double*)>& map)
{
    double worst = 0.0;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double u = piece.rangeStart(0) + (piece.rangeEnd(0) - piece.rangeStart(0)) * i / 8.0;
            const double v = piece.rangeStart(1) + (piece.rangeEnd(1) - piece.rangeStart(1)) * j / 8.0;
            double uv[2], p[3], q[3];
            map(u, v, uv);
            piece.evalDerivs(u, v, 0, p, nullptr, false);
            result.evalDerivs(uv[0], uv[1], 0, q, nullptr, false);
            worst = std::fmax(worst, gapBetween(p, q));
        }
    return worst;
}

int multiplicity(const SpTknotVEC& kv, double value)
{
    int m = 0;
    for (int i = 0; i < kv.knotCount(); ++i) m += kv.knots[i] == value;
    return m;
}

std::vector<double> knotsOf(const SpTknotVEC& kv) { return {kv.knots, kv.knots + kv.knotCount()}; }

SpTrefLIST<SpTgeomBSPLcrv> listOf(std::initializer_list<SpTgeomBSPLcrv*> curves)
{
    SpTrefLIST<SpTgeomBSPLcrv> list;
    for (SpTgeomBSPLcrv* c : curves) list.append(c);
    return list;
}

// A cubic on [a, b] from the point at its start, through three more control points.
SpTgeomBSPLcrv* cubicFrom(const std::vector<double>& xyz, double a, double b, const std::vector<double>& w = {})
{
    return makeCurve(3, {a, a, a, a, b, b, b, b}, w.empty() ? xyz : homogeneous(xyz, w), !w.empty(), false);
}

} // namespace

TEST(BsplineJoining, JoinCurvesTable)
{
    installAlgorithmHooks();
    struct Case {
        const char* what;
        std::vector<SpTgeomBSPLcrv*> pieces;
        int keepAll;
        int points, degree, junctionMultiplicity;
        double start, end;
    };
    // Two cubics meeting at (3, 1, 0), on [0, 1] and [5, 7].
    Crv a(cubicFrom({0, 0, 0, 1, 2, 0, 2, 2, 1, 3, 1, 0}, 0, 1));
    Crv b(cubicFrom({3, 1, 0, 4, 0, 0, 5, 1, 2, 6, 3, 0}, 5, 7));
    Crv quad(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 3, 1, 0}, false, false));
    const Case cases[] = {
        {"shared joint", {a.get(), b.get()}, 0, 7, 3, 3, 0, 3},
        {"every point kept", {a.get(), b.get()}, 1, 8, 3, 4, 0, 3},
        {"quadratic raised to the cubic", {quad.get(), b.get()}, 0, 7, 3, 3, 0, 3},
        {"three pieces", {b.get(), a.get(), b.get()}, 1, 12, 3, 4, 5, 10},
    };
    for (const Case& c : cases) {
        SpTrefLIST<SpTgeomBSPLcrv> list;
        for (SpTgeomBSPLcrv* p : c.pieces) list.append(p);
        Crv joined(joinCurves(static_cast<int>(c.pieces.size()), list, c.keepAll));
        ASSERT_TRUE(joined) << c.what;
        EXPECT_EQ(joined->n() + 1, c.points) << c.what;
        EXPECT_EQ(joined->degree(), c.degree) << c.what;
        EXPECT_EQ(joined->rangeStart(), c.start) << c.what;
        EXPECT_EQ(joined->rangeEnd(), c.end) << c.what;
        EXPECT_EQ(multiplicity(joined->knotVector, c.start + c.pieces[0]->rangeEnd() - c.pieces[0]->rangeStart()),
                  c.junctionMultiplicity)
            << c.what;
        double offset = c.start;
        for (SpTgeomBSPLcrv* p : c.pieces) {
            const double shift = offset - p->rangeStart();
            EXPECT_LT(curveSamplingGap(*p, *joined, [&](double t) { return t + shift; }), 1e-12) << c.what;
            offset += p->rangeEnd() - p->rangeStart();
        }
    }
    SpTrefLIST<SpTgeomBSPLcrv> one = listOf({a.get()});
    Crv copy(joinCurves(1, one, 0));
    EXPECT_NE(copy.get(), a.get());
    EXPECT_EQ(knotsOf(copy->knotVector), knotsOf(a->knotVector));
    EXPECT_EQ(joinCurves(0, one, 0), nullptr);
}

// The first piece ends with weight 2, the second starts with weight w at the same point.
TEST(BsplineJoining, RationalJunctionWeightsMeet)
{
    installAlgorithmHooks();
    struct Case {
        double secondStartWeight;
        double expectedFactor;
        double shapeTolerance;
    };
    // Weights within the same-weight tolerance are left as they are: the second piece's first weight
    // then stands for the first piece's last, which moves its end by about that relative amount.
    const Case cases[] = {{1.0, 2.0, 1e-12}, {2.0 * (1 + 4e-6), 1.0, 1e-5}, {0.5, 4.0, 1e-12}};
    Crv first(cubicFrom({0, 0, 0, 1, 2, 0, 2, 2, 1, 3, 1, 0}, 0, 1, {1, 3, 1.5, 2}));
    for (const Case& c : cases) {
        Crv second(cubicFrom({3, 1, 0, 4, 0, 0, 5, 1, 2, 6, 3, 0}, 0, 2, {c.secondStartWeight, 1, 2, 1}));
        SpTrefLIST<SpTgeomBSPLcrv> list = listOf({first.get(), second.get()});
        Crv joined(joinCurves(2, list, 0));
        ASSERT_TRUE(joined);
        EXPECT_FALSE(joined->nonRational);
        for (int i = 1; i <= 3; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_DOUBLE_EQ(joined->controlPoint(3 + i)[k], c.expectedFactor * second->controlPoint(i)[k]);
        EXPECT_NEAR(joined->controlPoint(3)[3], 2.0, 2e-5);
        EXPECT_LT(curveSamplingGap(*first, *joined, [](double t) { return t; }), c.shapeTolerance);
        EXPECT_LT(curveSamplingGap(*second, *joined, [](double t) { return t + 1; }), 1e-12);
    }
}

namespace {

// A bicubic patch of 4 x 4 points over [u0, u0 + 1] x [0, 2] whose column i = 0 lies at x = x0:
// P(i, j) = (x0 + i, j + 0.1 i j, sin(i + 2 j)), with weights w(i, j) when given.
SpTgeomBSPLsrf* patch(double x0, double u0, std::function<double(int, int)> w = nullptr, int pU = 3)
{
    std::vector<double> xyz, weights;
    const int nu = pU + 1;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < nu; ++i) {
            const double s = 3.0 * i / pU; // the same x span whatever the degree
            xyz.insert(xyz.end(), {x0 + s, j + 0.1 * s * j, std::sin(s + 2 * j)});
            if (w) weights.push_back(w(i, j));
        }
    std::vector<double> ku(nu, u0), kv = {0, 0, 0, 0, 2, 2, 2, 2};
    ku.insert(ku.end(), nu, u0 + 1);
    return qvxtest::makeSurface(pU, 3, ku, kv, xyz, weights);
}

// The surface with its net points' first column moved onto the last column of the other.
void shareColumn(SpTgeomBSPLsrf& from, SpTgeomBSPLsrf& onto)
{
    for (int j = 0; j <= onto.n(1); ++j) {
        double p[3];
        from.getControlPoint(from.n(0), j, p);
        onto.setControlPoint(0, j, p);
    }
}

} // namespace

TEST(BsplineJoining, JoinSurfacesKeepsBothPatches)
{
    installAlgorithmHooks();
    struct Case {
        const char* what;
        std::function<double(int, int)> wa, wb;
        int degreeB;
        bool compatible;
    };
    auto ones = [](int, int) { return 1.0; };
    const Case cases[] = {
        {"two polynomial 4 x 4 patches", nullptr, nullptr, 3, true},
        {"the same without the flag", nullptr, nullptr, 3, false},
        {"a quadratic patch raised", nullptr, nullptr, 2, true},
        // The shared column has weight 2 on the first patch and 1 on the second.
        {"rational: weights 2 : 1 at the shared column", [](int i, int j) { return i == 3 ? 2.0 : 1.0 + 0.3 * j; },
         ones, 3, true},
        {"rational beside polynomial", nullptr, [](int i, int j) { return 1.0 + 0.25 * i * j; }, 3, true},
    };
    for (const Case& c : cases) {
        Srf a(patch(0, 0, c.wa)), b(patch(3, 0, c.wb, c.degreeB));
        shareColumn(*a, *b);
        SpTgeomBSPLsrf* const pair[2] = {a.get(), b.get()};
        Srf joined(joinSurfaces(pair, 2, 0, c.compatible));
        ASSERT_TRUE(joined) << c.what;
        EXPECT_EQ(joined->n(0) + 1, 7) << c.what;
        EXPECT_EQ(joined->n(1) + 1, 4) << c.what;
        EXPECT_EQ(multiplicity(joined->uKnots, 1.0), 3) << c.what;
        EXPECT_EQ(joined->nonRational, a->nonRational && b->nonRational) << c.what;
        // The v knots go to [0, 1] with the flag; without it they stay the first patch's.
        const double vScale = c.compatible ? 0.5 : 1.0;
        EXPECT_LT(surfaceSamplingGap(*a, *joined, [&](double u, double v, double* uv) { uv[0] = u, uv[1] = v * vScale; }),
                  1e-12)
            << c.what;
        EXPECT_LT(surfaceSamplingGap(*b, *joined,
                                     [&](double u, double v, double* uv) { uv[0] = u + 1, uv[1] = v * vScale; }),
                  1e-12)
            << c.what;
        EXPECT_EQ(a->vKnots.knots[a->vKnots.lastIndex()], 2.0) << "inputs keep their parameters";
        EXPECT_EQ(b->vKnots.knots[b->vKnots.lastIndex()], 2.0);
    }
    // Along v: the second patch's first row moved onto the first's last row.
    Srf a(patch(0, 0)), b(patch(0, 0));
    for (int i = 0; i < 4; ++i) {
        double p[3];
        a->getControlPoint(i, 3, p);
        b->setControlPoint(i, 0, p);
    }
    SpTgeomBSPLsrf* const pair[2] = {a.get(), b.get()};
    Srf joined(joinSurfaces(pair, 2, 1, false));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->n(0) + 1, 4);
    EXPECT_EQ(joined->n(1) + 1, 7);
    EXPECT_LT(surfaceSamplingGap(*b, *joined, [](double u, double v, double* uv) { uv[0] = u, uv[1] = v + 2; }), 1e-12);
}

TEST(BsplineJoining, JoinSurfacesAveragesTheSharedColumnAndRefusesUnmatchableWeights)
{
    installAlgorithmHooks();
    Srf a(patch(0, 0)), b(patch(3, 0));
    // Touching columns 0.002 apart in z: the joined column lies half way.
    for (int j = 0; j < 4; ++j) b->netPoint(0, j)[2] = a->netPoint(3, j)[2] + 0.002;
    SpTgeomBSPLsrf* const pair[2] = {a.get(), b.get()};
    Srf joined(joinSurfaces(pair, 2, 0, true));
    ASSERT_TRUE(joined);
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(joined->netPoint(3, j)[2], a->netPoint(3, j)[2] + 0.001);

    // Weights 2 and 1 on one end of the shared column but 1 and 1 on the other: no single factor
    // rescales the second patch onto the first, so the join is refused rather than reshaped.
    Srf r(patch(0, 0, [](int i, int j) { return i == 3 && j == 0 ? 2.0 : 1.0; }));
    Srf s(patch(3, 0, [](int, int j) { return 1.0 + 0.1 * j; }));
    shareColumn(*r, *s);
    SpTgeomBSPLsrf* const rational[2] = {r.get(), s.get()};
    EXPECT_EQ(joinSurfaces(rational, 2, 0, true), nullptr);
    EXPECT_EQ(joinSurfaces(rational, 0, 0, true), nullptr);
    Srf single(joinSurfaces(rational, 1, 0, true));
    EXPECT_NE(single.get(), r.get());
    EXPECT_EQ(single->nonRational, 0);
}

TEST(BsplineJoining, CompatibleCurvesShareDegreeKnotsAndLayout)
{
    installAlgorithmHooks();
    Crv first(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 0}, false, true));
    Crv second(makeCurve(2, {2, 2, 2, 3, 4, 4, 4}, {0, 1, 0, 1, 2, 1, 3, 3, 0, 4, 0, 2}, false, false));
    SpTrefLIST<SpTgeomBSPLcrv> in = listOf({first.get(), second.get()}), out;
    makeCurvesCompatible(2, in, out, toleranceSettings);
    std::vector<SpTgeomBSPLcrv*> results;
    for (SpTpLiter<SpTgeomBSPLcrv> it(out); it.advance();) results.push_back(it.item());
    ASSERT_EQ(results.size(), 2u);
    const std::vector<double> expected = {0, 0, 0, 0.5, 1, 1, 1};
    for (SpTgeomBSPLcrv* c : results) {
        EXPECT_EQ(knotsOf(c->knotVector), expected);
        EXPECT_EQ(c->is2D, 0);
        EXPECT_NE(c, first.get());
    }
    EXPECT_LT(curveSamplingGap(*first, *results[0], [](double t) { return t; }), 1e-12);
    EXPECT_LT(curveSamplingGap(*second, *results[1], [](double t) { return (t - 2) / 2; }), 1e-12);
    EXPECT_EQ(knotsOf(second->knotVector), (std::vector<double>{2, 2, 2, 3, 4, 4, 4})) << "input unchanged";

    // A cubic beside a rational quadratic: both become rational cubics.
    Crv cubic(cubicFrom({0, 0, 0, 1, 2, 0, 2, 2, 1, 3, 1, 0}, 0, 3));
    Crv arc(makeCurve(2, {0, 0, 0, 1, 1, 1}, homogeneous({1, 0, 0, 1, 1, 0, 0, 1, 0}, {1, std::sqrt(0.5), 1}), true,
                      false));
    SpTrefLIST<SpTgeomBSPLcrv> mixed = listOf({cubic.get(), arc.get()}), mixedOut;
    makeCurvesCompatible(2, mixed, mixedOut, toleranceSettings);
    results.clear();
    for (SpTpLiter<SpTgeomBSPLcrv> it(mixedOut); it.advance();) results.push_back(it.item());
    ASSERT_EQ(results.size(), 2u);
    for (SpTgeomBSPLcrv* c : results) {
        EXPECT_EQ(c->degree(), 3);
        EXPECT_EQ(c->nonRational, 0);
        EXPECT_EQ(knotsOf(c->knotVector), knotsOf(results[0]->knotVector));
    }
    EXPECT_LT(curveSamplingGap(*cubic, *results[0], [](double t) { return t / 3; }), 1e-12);
    EXPECT_LT(curveSamplingGap(*arc, *results[1], [](double t) { return t; }), 1e-12);
}

TEST(BsplineJoining, CompatibleSurfacesShareBothKnotVectors)
{
    installAlgorithmHooks();
    Srf bicubic(qvxtest::makeReferenceBicubic()); // degrees (3, 2), u [0, 1] with 0.4, v [0, 2] with 1
    Srf quadratic(patch(0, 5, [](int i, int j) { return 1.0 + 0.2 * i + 0.1 * j; }, 2)); // u [5, 6], v [0, 2]
    SpTrefLIST<SpTgeomBSPLsrf> in, out;
    in.append(bicubic.get());
    in.append(quadratic.get());
    EXPECT_EQ(makeSurfacesCompatible(2, in, out), 2);
    std::vector<SpTgeomBSPLsrf*> results;
    for (SpTpLiter<SpTgeomBSPLsrf> it(out); it.advance();) results.push_back(it.item());
    ASSERT_EQ(results.size(), 2u);
    for (SpTgeomBSPLsrf* s : results) {
        EXPECT_EQ(s->degree(0), 3);
        EXPECT_EQ(s->degree(1), 3);
        EXPECT_EQ(s->nonRational, 0);
        EXPECT_EQ(knotsOf(s->uKnots), knotsOf(results[0]->uKnots));
        EXPECT_EQ(knotsOf(s->vKnots), knotsOf(results[0]->vKnots));
    }
    EXPECT_LT(surfaceSamplingGap(*bicubic, *results[0], [](double u, double v, double* uv) { uv[0] = u, uv[1] = v / 2; }),
              1e-12);
    EXPECT_LT(surfaceSamplingGap(*quadratic, *results[1],
                                 [](double u, double v, double* uv) { uv[0] = u - 5, uv[1] = v / 2; }),
              1e-12);
    SpTrefLIST<SpTgeomBSPLsrf> none;
    EXPECT_EQ(makeSurfacesCompatible(0, in, none), 1);
    EXPECT_TRUE(none.isEmpty());
}
