// Curve-on-surface interpolation: on every surface kind each model-space curve follows S(C(t)),
// computed here from the surface and the p-curve; kinks split the curve into pieces; an Irit
// tessellation request keeps one curve with its samples; the refinement stays within its budget;
// the p-curve refit gives 2-D curves along the input.
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesSURFACES.h"
#include "modeldb/SpTattri.h"
#include "IgesConversionFixture.h"
#include "IgesSurfaceSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using CurveList = SpTrefLIST<SpTgeomBSPLcrv>;
using Evaluate = std::function<bool(const double* uv, double* out)>;

// The tests share the process-wide translatorOptions and toleranceSettings, so a value left behind
// by one test would change how the next one interpolates.
class CurveOnSurface : public ::testing::Test {
protected:
    void SetUp() override { installAlgorithmHooks(); }
    void TearDown() override
    {
        // Two tests turn on the tessellation request by setting these options. The reset stands
        // here because TearDown also runs after a failed ASSERT has left the test early.
        translatorOptions.sendingSystemCode = 0;
        translatorOptions.meshAccuracy = -1;
    }
};

// Degree-1 2-D polyline through the (u, v) points, parameters 0, 1, 2, ...
SpTgeomBSPLcrv* polyline(const std::vector<double>& uv)
{
    const int n = int(uv.size() / 2);
    // The first argument is the index of the last control point, not the count, and the second is
    // the degree; arcLike passes 2 and 2 for its three points.
    auto* c = new SpTgeomBSPLcrv(n - 1, 1, 1, 1);
    c->knots()[0] = 0.0;
    // Point i gets parameter i, and the end knots are doubled so that the curve starts and ends on
    // its end points. Four points give the knots 0, 0, 1, 2, 3, 3; the single inner knots at 1 and
    // 2 leave a corner there.
    for (int i = 0; i < n; ++i) c->knots()[i + 1] = i;
    c->knots()[n + 1] = n - 1;
    // The input must hold whole (u, v) pairs: the copy writes every value of uv, while the curve
    // was sized for n = uv.size() / 2 points.
    std::copy(uv.begin(), uv.end(), c->points);
    return c;
}

// Quadratic 2-D curve from a to b bulging through m, over [0, 1].
SpTgeomBSPLcrv* arcLike(double au, double av, double mu, double mv, double bu, double bv)
{
    // With these knots the curve is one Bezier arc, and (mu, mv) is its middle control point,
    // which pulls the curve without lying on it. For (0.1, 0.1), (0.9, 0.2), (0.5, 0.9) the point
    // at t = 0.5 is a quarter of each end plus half the middle: (0.6, 0.35).
    auto* c = new SpTgeomBSPLcrv(2, 2, 1, 1);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    const double pts[6] = {au, av, mu, mv, bu, bv};
    std::copy(knots, knots + 6, c->knots());
    std::copy(pts, pts + 6, c->points);
    return c;
}

// The largest distance of S(C(t)) from the curve of the list over that curve's range, by the
// closest point (the fit follows the image; its parameter matches t only at the samples).
double worstDeviation(CurveList& out, SpTgeomBSPLcrv& p, const Evaluate& surface)
{
    // An empty list gives 0, which would pass a bound, so callers check the number of curves
    // first.
    double worst = 0.0;
    forEachItem(out, [&](SpTgeomBSPLcrv* c) {
        for (int k = 0; k <= 60; ++k) {
            // The p-curve is evaluated over the fitted curve's own range, so a split piece is
            // compared only with its own part of the input. Since t is recomputed from k, whatever
            // the search writes through &t cannot shift the next sample.
            double t = c->rangeStart() + k * (c->rangeEnd() - c->rangeStart()) / 60;
            double uv[3], S[9], foot[3], d = DBL_MAX;
            p.evalDerivs(t, 0, uv, false, false);
            // A failed evaluation or search must fail the test, not drop the sample. The return
            // leaves only the lambda for this curve; later curves are still visited, but the
            // maximum keeps 1e300.
            if (!surface(uv, S) || curveClosestPoint(*c, S, &t, foot, &d, toleranceSettings, 0.0, 0) != 1) {
                worst = 1e300;
                return;
            }
            worst = std::max(worst, d);
        }
    });
    return worst;
}

} // namespace

TEST_F(CurveOnSurface, EverySurfaceKindGivesCurvesThroughTheSurfaceImageOfTheCurve)
{
    qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    qvxtest::IgesConverted c = qvxtest::convertIgesText(f.file.text());
    auto de = [&](const char* what) {
        for (auto& s : f.samples)
            if (s.what == what) return s.de;
        return 0;
    };
    SpTtolerances& tol = toleranceSettings;
    // Each case pairs the interpolation under test with a separate evaluation of the same surface,
    // so the expected points don't come from the fitted curve.
    struct Case {
        const char* what;
        SpTrefHOLDER<SpTgeomBSPLcrv> pcurve;
        std::function<bool(SpTgeomBSPLcrv&, CurveList&)> run;
        Evaluate eval;
        // Scales the allowed deviation: 7.0 allows 4 * 8e-5 * 7 = 0.00224, and 1.5 allows 0.00048.
        double size;
    };
    auto* ruled = c.entity<SpTigesRULEDsurface>(de("118"));
    auto* revolution = c.entity<SpTigesSURFACEofREVOLUTION>(de("120 spline"));
    auto* tabulated = c.entity<SpTigesTABULATEDcylinder>(de("122"));
    auto* offset = c.entity<SpTigesOFFSETsurface>(de("140"));
    auto* bspline = c.entity<SpTigesBSPLsrf>(de("128 rational"));
    ASSERT_TRUE(ruled && revolution && tabulated && offset && bspline);
    // The B-spline interpolation takes the geometry surface rather than the IGES entity, so this
    // case also evaluates the geometry directly.
    SpTgeomBSPLsrf& cylinder = *bspline->surface;
    // The inner lambda captures the pointer by value because it outlives the call that makes it; a
    // reference to the parameter e would dangle.
    auto entityEval = [](SpTigesAsrf* e) { return [e](const double* uv, double* out) { return e->evalInModel(uv, 0, out); }; };
    Case cases[] = {
        {"118", SpTrefHOLDER<SpTgeomBSPLcrv>(arcLike(0.1, 0.1, 0.9, 0.2, 0.5, 0.9)),
         [&](SpTgeomBSPLcrv& p, CurveList& o) { return interpolateOnRuledSurface(p, *ruled, o, tol); },
         entityEval(ruled), 7.0},
        {"120", SpTrefHOLDER<SpTgeomBSPLcrv>(arcLike(0.0, 0.0, 0.5, 2.0, 1.0, 3.0)),
         [&](SpTgeomBSPLcrv& p, CurveList& o) { return interpolateOnRevolutionSurface(p, *revolution, o, tol); },
         entityEval(revolution), 3.0},
        {"122", SpTrefHOLDER<SpTgeomBSPLcrv>(arcLike(0.0, 0.0, 0.3, 1.0, 1.0, 0.5)),
         [&](SpTgeomBSPLcrv& p, CurveList& o) { return interpolateOnTabulatedCylinder(p, *tabulated, o, tol); },
         entityEval(tabulated), 5.0},
        {"140", SpTrefHOLDER<SpTgeomBSPLcrv>(arcLike(0.0, 0.2, 0.7, 0.9, 1.0, 0.1)),
         [&](SpTgeomBSPLcrv& p, CurveList& o) { return interpolateOnOffsetSurface(p, *offset, o, tol); },
         entityEval(offset), 1.5},
        {"128", SpTrefHOLDER<SpTgeomBSPLcrv>(arcLike(0.0, 0.0, 1.0, 0.5, 0.2, 1.0)),
         [&](SpTgeomBSPLcrv& p, CurveList& o) { return interpolateOnBsplineSurface(p, cylinder, o, tol); },
         [&](const double* uv, double* out) { cylinder.evalDerivs(uv[0], uv[1], 0, out, nullptr, false); return true; },
         2.0},
    };
    for (Case& k : cases) {
        CurveList out;
        ASSERT_TRUE(k.run(*k.pcurve, out)) << k.what;
        // These p-curves have no kinks, so a second piece would be a wrong split. The check also
        // keeps an empty list from reaching worstDeviation.
        ASSERT_EQ(out.count(), 1) << k.what;
        // The interpolation's tolerance is 8e-5 of the surface's size; between samples a little more.
        EXPECT_LT(worstDeviation(out, *k.pcurve, k.eval), 4 * 8e-5 * k.size) << k.what;
    }
}

TEST_F(CurveOnSurface, KinksSplitTheCurveUnlessIritAsksForOnePiece)
{
    // Despite its name the patch is twisted: the corner heights are 0, 1, 2 and 0, while a flat
    // one would need 1 + 2 = 3 at the last corner. Straight p-curve pieces can therefore have
    // curved images.
    SpTrefHOLDER<SpTgeomBSPLsrf> plane(makeBilinearSurface(
        std::vector<double>{0, 0, 0, 4, 0, 1, 0, 4, 2, 4, 4, 0}.data(), 2, 2, false));
    // Two corners: three straight pieces.
    SpTrefHOLDER<SpTgeomBSPLcrv> zigzag(polyline({0.1, 0.1, 0.9, 0.2, 0.2, 0.6, 0.8, 0.9}));
    auto eval = [&](const double* uv, double* out) { plane->evalDerivs(uv[0], uv[1], 0, out, nullptr, false); return true; };
    CurveList out;
    ASSERT_TRUE(interpolateOnBsplineSurface(*zigzag, *plane, out, toleranceSettings));
    ASSERT_EQ(out.count(), 3);
    EXPECT_LT(worstDeviation(out, *zigzag, eval), 4 * 8e-5 * 4.5);
    // Consecutive pieces share their joint.
    std::vector<SpTgeomBSPLcrv*> pieces;
    forEachItem(out, [&](SpTgeomBSPLcrv* c) { pieces.push_back(c); });
    // This relies on the list holding the pieces in order along the input. The bound of 1e-9 is
    // far below the fitting bound of 0.00144 above, so neighbours must meet in one point and not
    // merely both lie near the image.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        double e[3], s[3];
        pieces[i]->getEndPoint(e);
        pieces[i + 1]->getStartPoint(s);
        EXPECT_LT(std::sqrt(distanceSquared(e, s, 3)), 1e-9);
    }

    // With these two options set, the same zigzag must come back as a single curve despite its
    // corners at t = 1 and t = 2.
    translatorOptions.sendingSystemCode = 17;
    translatorOptions.meshAccuracy = 0.01;
    CurveList one;
    ASSERT_TRUE(interpolateOnBsplineSurface(*zigzag, *plane, one, toleranceSettings));
    ASSERT_EQ(one.count(), 1);
    SpTgeomBSPLcrv* c = one.head->value;
    SpTattriLIST list;
    // The temporary list only borrows the curve's attribute chain for the lookup. Its head is
    // cleared before the first ASSERT, which could return from the test, so that the list never
    // goes out of scope still holding nodes that belong to the curve.
    list.head = c->attributes;
    int32_t type = 0;
    const SpTattriVALUE v = findAttributeWithType(list, kInterpInfoAttr, &type);
    list.head = nullptr;
    ASSERT_TRUE(v.present());
    EXPECT_EQ(type, kAttriCounted);
    auto* info = static_cast<SpTmscINTERPinfo*>(v.counted());
    EXPECT_EQ(info->index, -1);
    EXPECT_EQ(info->uvDimension, 2);
    // The samples are flat arrays running parallel to the parameters: three doubles per model
    // point and two per (u, v) pair.
    EXPECT_EQ(info->modelPoints.size(), 3 * info->parameters.size());
    EXPECT_EQ(info->uvSamples.size(), 2 * info->parameters.size());
    // Four is the least that can describe the zigzag: its two ends and its two corners.
    EXPECT_GE(info->parameters.size(), 4u);
}

TEST_F(CurveOnSurface, RefinementStaysWithinItsBudgetOnAHostileCurve)
{
    // A chord height always far above the tessellation accuracy: every interval wants 15
    // sub-samples at every level, so only the depth and the point budget stop it.
    translatorOptions.sendingSystemCode = 17;
    translatorOptions.meshAccuracy = 1e-12;
    SpTrefHOLDER<SpTgeomBSPLsrf> plane(makeBilinearSurface(
        std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}.data(), 2, 2, false));
    // The curve is u = t, v = 4t(1 - t): the control point at v = 2 lifts it only to v = 1 at t =
    // 0.5.
    SpTrefHOLDER<SpTgeomBSPLcrv> wave(arcLike(0.0, 0.0, 0.5, 2.0, 1.0, 0.0));
    CurveList out;
    ASSERT_TRUE(interpolateOnBsplineSurface(*wave, *plane, out, toleranceSettings));
    ASSERT_EQ(out.count(), 1);
    SpTattriLIST list;
    list.head = out.head->value->attributes;
    auto* info = static_cast<SpTmscINTERPinfo*>(findAttribute(list, kInterpInfoAttr).counted());
    // Cleared before the ASSERT below, so that an early return cannot leave the borrowed chain in
    // the local list.
    list.head = nullptr;
    ASSERT_NE(info, nullptr);
    // At most the budget of 3000 points per piece, plus each interval's accepted end.
    EXPECT_LE(info->parameters.size(), 3000u + 500u);
    // The lower bound shows that refinement really took place, since giving up at once would also
    // satisfy the upper one.
    EXPECT_GT(info->parameters.size(), 100u);
}

TEST_F(CurveOnSurface, RefitGivesQuadraticPcurvesAlongTheInput)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> plane(makeBilinearSurface(
        std::vector<double>{0, 0, 0, 4, 0, 1, 0, 4, 2, 4, 4, 0}.data(), 2, 2, false));
    SpTrefHOLDER<SpTgeomBSPLcrv> p(arcLike(0.1, 0.1, 0.9, 0.3, 0.4, 0.9));
    // The refit is called through a hook, so the installation has to come before the null check
    // and the call.
    installIgesGeometryHooks();
    ASSERT_NE(interpolatePcurveOnSurface, nullptr);
    CurveList out;
    ASSERT_TRUE(interpolatePcurveOnSurface(*p, *plane, 1.0, out, toleranceSettings));
    ASSERT_GE(out.count(), 1);
    forEachItem(out, [&](SpTgeomBSPLcrv* c) {
        EXPECT_EQ(c->degree(), 2);
        EXPECT_TRUE(c->is2D);
        for (int k = 0; k <= 10; ++k) {
            // Unlike worstDeviation, this compares both curves at the same t, so the refit has to
            // keep the parametrization as well as the shape.
            const double t = c->rangeStart() + k * (c->rangeEnd() - c->rangeStart()) / 10;
            double a[3], b[3];
            c->evalDerivs(t, 0, a, false, false);
            p->evalDerivs(t, 0, b, false, false);
            EXPECT_NEAR(a[0], b[0], 1e-3);
            EXPECT_NEAR(a[1], b[1], 1e-3);
        }
    });
}
