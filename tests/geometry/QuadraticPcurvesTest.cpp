// P-curves as quadratic pieces: thinning and the straight fallback of the one-curve fit,
// polylines split into pieces, kinked and plain quadratics, and the re-approximation and join
// hooks (stand-ins that record their input), including a refit that fails half-way.
#include "geometry/QuadraticPcurves.h"

#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include "CurveFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

namespace {


SpTgeomBSPLsrf* unitPatch()
{
    return qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
}

// What the stand-ins saw, and what the refit hands back.
struct Recorder {
    std::vector<double> fitPoints;
    int refitDegree = -1;
    double refitScale = 0.0;
    int joinCount = -1;
    std::vector<SpTgeomBSPLcrv*> refitPieces;
    bool refitResult = true;
};
Recorder* recorder = nullptr;

SpTgeomBSPLcrv* recordingFit(const double* points, const double*, const double*, int count, const double*, SpTtolerances&)
{
    recorder->fitPoints.assign(points, points + 2 * count);
    return makeLineBspline(points, points + 2 * (count - 1), 2, 2, false);
}

bool recordingRefit(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf&, double scale, SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances&)
{
    recorder->refitDegree = curve.degree();
    recorder->refitScale = scale;
    for (SpTgeomBSPLcrv* piece : recorder->refitPieces) out.append(piece);
    return recorder->refitResult;
}

SpTgeomBSPLcrv* recordingJoin(int count, SpTrefLIST<SpTgeomBSPLcrv>& curves, int)
{
    recorder->joinCount = count;
    return new SpTgeomBSPLcrv(*curves.head->value);
}

// Installs the stand-ins for one test and puts the earlier hooks back.
struct StandIns {
    StandIns() : fit(fitPcurveThroughPoints), refit(interpolatePcurveOnSurface), join(joinCurves)
    {
        recorder = &record;
        fitPcurveThroughPoints = recordingFit;
        interpolatePcurveOnSurface = recordingRefit;
        joinCurves = recordingJoin;
    }
    ~StandIns()
    {
        fitPcurveThroughPoints = fit;
        interpolatePcurveOnSurface = refit;
        joinCurves = join;
        recorder = nullptr;
    }
    Recorder record;
    decltype(fitPcurveThroughPoints) fit;
    decltype(interpolatePcurveOnSurface) refit;
    decltype(joinCurves) join;
};

} // namespace

TEST(QuadraticPcurves, OneCurveFitThinsThePolyline)
{
    StandIns hooks;
    Srf patch(unitPatch());
    SpTtolerances tol;
    // Accuracy 8e-5 on a unit parameter square: the second point and the last step are shorter.
    Crv polyline(qvxtest::makeCurve(1, {0, 0, 1, 2, 3, 4, 4}, {0, 0, 1e-9, 0, 0.5, 0.2, 0.9, 0, 0.9 + 1e-9, 0}, false, true));
    SpTrefARRAY<SpTgeomBSPLcrv> out;
    ASSERT_TRUE(toQuadraticPcurves(*polyline, *patch, 1.0, tol, out, true));
    const std::vector<double> kept = {0, 0, 0.5, 0.2, 0.9 + 1e-9, 0};
    EXPECT_EQ(hooks.record.fitPoints, kept);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.items[0]->rangeStart(), 0.0);
    EXPECT_EQ(out.items[0]->rangeEnd(), 4.0);
    EXPECT_EQ(tol.parameterScaleStack.count, 0);

    // Every point but the last within the accuracy of the first: one straight quadratic.
    Crv tiny(qvxtest::makeCurve(1, {2, 2, 3, 5, 5}, {0.3, 0.3, 0.3 + 1e-6, 0.3, 0.8, 0.6}, false, true));
    out.releaseAll();
    ASSERT_TRUE(toQuadraticPcurves(*tiny, *patch, 1.0, tol, out, true));
    ASSERT_EQ(out.count, 1);
    SpTgeomBSPLcrv& line = *out.items[0];
    EXPECT_EQ(line.degree(), 2);
    EXPECT_EQ(line.n(), 2);
    EXPECT_EQ(line.rangeStart(), 2.0);
    EXPECT_EQ(line.rangeEnd(), 5.0);
    double end[3];
    line.getEndPoint(end);
    EXPECT_EQ(end[0], 0.8);
    EXPECT_EQ(end[1], 0.6);
}

TEST(QuadraticPcurves, PolylinePiecesAndQuadratics)
{
    StandIns hooks;
    Srf patch(unitPatch());
    SpTtolerances tol;
    // A polyline with a sharp corner becomes degree-2 pieces from its start to its end.
    Crv corner(qvxtest::makeCurve(1, {0, 0, 1, 2, 2}, {0.1, 0.1, 0.9, 0.1, 0.1, 0.9}, false, true));
    SpTrefARRAY<SpTgeomBSPLcrv> out;
    ASSERT_TRUE(toQuadraticPcurves(*corner, *patch, 1.0, tol, out, false));
    ASSERT_GE(out.count, 2);
    for (int i = 0; i < out.count; ++i) EXPECT_EQ(out.items[i]->degree(), 2);
    double a[3], b[3];
    out.items[0]->getStartPoint(a);
    out.items[out.count - 1]->getEndPoint(b);
    EXPECT_NEAR(a[0], 0.1, 1e-12);
    EXPECT_NEAR(b[1], 0.9, 1e-12);

    // A quadratic with a kink at its double knot: two curves.
    Crv kinked(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 2}, {0.1, 0.1, 0.5, 0.1, 0.9, 0.1, 0.9, 0.5, 0.9, 0.9}, false, true));
    out.releaseAll();
    ASSERT_TRUE(toQuadraticPcurves(*kinked, *patch, 1.0, tol, out, false));
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out.items[0]->degree(), 2);

    // A smooth quadratic comes back itself, its ends clamped and its near-equal knots snapped.
    Crv open(qvxtest::makeCurve(2, {-0.5, -1e-11, 0, 1, 1 + 1e-11, 1.5}, {0.1, 0.1, 0.5, 0.8, 0.9, 0.2}, false, true));
    double before[3];
    open->evalDerivs(0.5, 0, before, false, false);
    SpTgeomBSPLcrv* same = pcurvePieceToQuadratic(*open, *patch, 1.0, tol);
    ASSERT_EQ(same, open.get());
    const double* k = same->knots();
    EXPECT_EQ(k[0], k[same->degree()]);
    EXPECT_EQ(k[same->n() + 1], k[same->knotVector.lastIndex()]);
    double after[3];
    same->evalDerivs(0.5, 0, after, false, false);
    EXPECT_NEAR(after[0], before[0], 1e-9);
    EXPECT_NEAR(after[1], before[1], 1e-9);
}

TEST(QuadraticPcurves, HigherDegreesGoThroughTheRefit)
{
    StandIns hooks;
    Srf patch(unitPatch());
    SpTtolerances tol;
    Crv cubic(qvxtest::makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0.1, 0.1, 0.4, 0.3, 0.6, 0.3, 0.9, 0.1}, false, true));
    Crv first(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {0.1, 0.1, 0.3, 0.25, 0.5, 0.25}, false, true));
    Crv second(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {0.5, 0.25, 0.7, 0.25, 0.9, 0.1}, false, true));

    hooks.record.refitPieces = {first.get()};
    SpTrefARRAY<SpTgeomBSPLcrv> out;
    ASSERT_TRUE(toQuadraticPcurves(*cubic, *patch, 2.0, tol, out, false));
    EXPECT_EQ(hooks.record.refitDegree, 3);
    EXPECT_EQ(hooks.record.refitScale, 2.0);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.items[0], first.get());
    out.releaseAll();
    EXPECT_EQ(first->count, 1); // the refit's list let go of it

    hooks.record.refitPieces = {first.get(), second.get()};
    Crv joined(pcurvePieceToQuadratic(*cubic, *patch, 1.0, tol));
    EXPECT_EQ(hooks.record.joinCount, 2);
    ASSERT_NE(joined.get(), nullptr);

    // A refit that fails after finishing a piece gives nothing, and the piece is released.
    hooks.record.refitPieces = {first.get()};
    hooks.record.refitResult = false;
    EXPECT_EQ(pcurvePieceToQuadratic(*cubic, *patch, 1.0, tol), nullptr);
    EXPECT_EQ(first->count, 1);
    EXPECT_FALSE(toQuadraticPcurves(*cubic, *patch, 1.0, tol, out, false));
    EXPECT_EQ(out.count, 0);
}
