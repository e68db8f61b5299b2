// Parameter-space curves on B-spline surfaces into model space: the exact map on a parallelogram,
// iso-curves running the p-curve's way, pole sides (nothing alone, a point curve in a batch),
// Irit marks on batch iso-curves; the angle map of an arc at and near its breakpoints and the
// seam cut.
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/PcurvesOnBsplineSurfaces.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTarcANGLEmap.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "IgesConversionFixture.h"
#include "IgesSurfaceSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using CurveList = SpTrefLIST<SpTgeomBSPLcrv>;
constexpr double kPi = 3.141592653589793;

class PcurvesOnSurfaces : public ::testing::Test {
protected:
    void SetUp() override { installAlgorithmHooks(); }
    void TearDown() override
    {
        translatorOptions.sendingSystemCode = 0;
        translatorOptions.meshAccuracy = -1;
    }
};

// Straight 2-D degree-1 curve over [t0, t1].
SpTgeomBSPLcrv* segment2d(double au, double av, double bu, double bv, double t0 = 0.0, double t1 = 1.0)
{
    auto* c = new SpTgeomBSPLcrv(1, 1, 1, 1);
    const double knots[4] = {t0, t0, t1, t1};
    const double pts[4] = {au, av, bu, bv};
    std::copy(knots, knots + 4, c->knots());
    std::copy(pts, pts + 4, c->points);
    return c;
}

std::vector<SpTgeomBSPLcrv*> items(CurveList& list)
{
    std::vector<SpTgeomBSPLcrv*> out;
    forEachItem(list, [&](SpTgeomBSPLcrv* c) { out.push_back(c); });
    return out;
}

// The converted sphere of the sample file: u along the half circle (poles at its ends), v about x.
SpTgeomBSPLsrf* sampleSphere(qvxtest::IgesConverted& c, const qvxtest::SurfaceSampleFile& f)
{
    for (const auto& s : f.samples)
        if (s.what == "120 arc sphere")
            for (SpTdbENTITY* m : convertedEntities(*c.entity<SpTigesAent>(s.de)))
                if (auto* top = dynamic_cast<SpTdbTOPbsplSRF*>(m)) return top->surface;
    return nullptr;
}

} // namespace

TEST_F(PcurvesOnSurfaces, ParallelogramMapsStraightCurvesToItsDiagonalWithTheirParameters)
{
    const double net[12] = {0, 0, 1, 2, 0, 1, 1, 3, 1, 3, 3, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> plane(makeBilinearSurface(net, 2, 2, false));
    const double u0 = plane->rangeStart(0), u1 = plane->rangeEnd(0), v0 = plane->rangeStart(1), v1 = plane->rangeEnd(1);
    SpTrefHOLDER<SpTgeomBSPLcrv> p(segment2d(u0, v0, u1, v1, 2.0, 5.0));
    CurveList out;
    ASSERT_TRUE(mapPcurveToModel(*plane, *p, toleranceSettings, out));
    ASSERT_EQ(out.count(), 1);
    SpTgeomBSPLcrv* m = out.head->value;
    EXPECT_DOUBLE_EQ(m->rangeStart(), 2.0);
    EXPECT_DOUBLE_EQ(m->rangeEnd(), 5.0);
    for (double s : {0.0, 0.25, 0.5, 1.0}) {
        double P[3];
        m->evalDerivs(2.0 + 3.0 * s, 0, P, false, false);
        // From corner (0, 0, 1) to corner (3, 3, 1).
        EXPECT_NEAR(P[0], 3.0 * s, 1e-12);
        EXPECT_NEAR(P[1], 3.0 * s, 1e-12);
        EXPECT_NEAR(P[2], 1.0, 1e-12);
    }
}

TEST_F(PcurvesOnSurfaces, IsoCurvesRunThePcurvesWayAndPoleSidesGiveNoCurveOrAPoint)
{
    qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    qvxtest::IgesConverted c = qvxtest::convertIgesText(f.file.text());
    SpTgeomBSPLsrf* sphere = sampleSphere(c, f);
    ASSERT_NE(sphere, nullptr);
    const double u0 = sphere->rangeStart(0), u1 = sphere->rangeEnd(0);
    const double v0 = sphere->rangeStart(1), v1 = sphere->rangeEnd(1);
    const double um = 0.5 * (u0 + u1);

    // A meridian-crossing parallel at the middle, run from high v to low v.
    SpTrefHOLDER<SpTgeomBSPLcrv> down(segment2d(um, v1, um, v0));
    CurveList out;
    ASSERT_TRUE(mapPcurveToModel(*sphere, *down, toleranceSettings, out));
    ASSERT_EQ(out.count(), 1);
    double a[3], b[3], expectStart[3], expectEnd[3];
    out.head->value->evalDerivs(0.25, 0, a, false, false);
    sphere->evalDerivs(um, v1 + 0.25 * (v0 - v1), 0, expectStart, nullptr, false);
    out.head->value->evalDerivs(0.75, 0, b, false, false);
    sphere->evalDerivs(um, v1 + 0.75 * (v0 - v1), 0, expectEnd, nullptr, false);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a[k], expectStart[k], 1e-7);
        EXPECT_NEAR(b[k], expectEnd[k], 1e-7);
    }

    // Along the pole side u = u0: nothing and true alone, a point curve at the pole in a batch.
    SpTrefHOLDER<SpTgeomBSPLcrv> pole(segment2d(u0, v0, u0, v1));
    CurveList none;
    EXPECT_TRUE(mapPcurveToModel(*sphere, *pole, toleranceSettings, none));
    EXPECT_EQ(none.count(), 0);
    bool ok = false;
    EXPECT_EQ(mapPcurveToSingleCurve(*sphere, *pole, toleranceSettings, &ok), nullptr);
    EXPECT_TRUE(ok);

    translatorOptions.sendingSystemCode = 17;
    translatorOptions.meshAccuracy = 0.01;
    SpTrefARRAY<SpTgeomBSPLcrv> batch;
    batch.append(pole.get());
    batch.append(down.get());
    CurveList batchOut;
    ASSERT_TRUE(mapPcurvesToModelCurves(*sphere, batch, batchOut, toleranceSettings));
    ASSERT_EQ(batch.count, 2);
    const std::vector<SpTgeomBSPLcrv*> made = items(batchOut);
    ASSERT_EQ(made.size(), 2u);
    double P[3], Q[3], S[3];
    made[0]->getStartPoint(P);
    made[0]->getEndPoint(Q);
    sphere->evalDerivs(u0, v0, 0, S, nullptr, false);
    EXPECT_LT(std::sqrt(distanceSquared(P, Q, 3)), 1e-9);
    EXPECT_LT(std::sqrt(distanceSquared(P, S, 3)), 1e-7);
    // The iso-curve of the batch carries its running direction for the edge-use pass.
    SpTattriLIST list;
    list.head = made[1]->attributes;
    auto* info = static_cast<SpTmscINTERPinfo*>(findAttribute(list, kInterpInfoAttr).counted());
    list.head = nullptr;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->index, 1);
}

// On the sphere, closed about x over v: a p-curve past the v range by whole turns is moved into
// it, one across the seam is cut there into two parts, both ends moved by whole turns; one inside
// stays. A batch holding an iso-line that runs past the range fails instead of leaving a curve out.
TEST_F(PcurvesOnSurfaces, PcurvesPastAClosedRangeAreCutAtTheSeamAndMovedIntoIt)
{
    qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    qvxtest::IgesConverted c = qvxtest::convertIgesText(f.file.text());
    SpTgeomBSPLsrf* sphere = sampleSphere(c, f);
    ASSERT_NE(sphere, nullptr);
    const double v0 = sphere->rangeStart(1), T = sphere->rangeEnd(1) - v0;
    const double um = 0.5 * (sphere->rangeStart(0) + sphere->rangeEnd(0));
    const struct {
        double from, to;                         // v of the p-curve's ends
        std::vector<std::array<double, 2>> parts;  // v of each part's ends
    } cases[] = {
        {v0 + 0.2 * T, v0 + 0.7 * T, {}},
        {v0 + 1.2 * T, v0 + 1.5 * T, {{v0 + 0.2 * T, v0 + 0.5 * T}}},
        {v0 - 0.25 * T, v0 + 0.25 * T, {{v0 + 0.75 * T, v0 + T}, {v0, v0 + 0.25 * T}}},
        {v0 + 0.5 * T, v0 + 1.5 * T, {{v0 + 0.5 * T, v0 + T}, {v0, v0 + 0.5 * T}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.from - v0) / T << " " << (k.to - v0) / T);
        SpTrefHOLDER<SpTgeomBSPLcrv> p(segment2d(um, k.from, um, k.to));
        SpTrefARRAY<SpTgeomBSPLcrv> parts;
        EXPECT_EQ(wrapPcurveIntoRange(*sphere, *p, parts, toleranceSettings), !k.parts.empty());
        ASSERT_EQ(size_t(parts.count), k.parts.size());
        for (int32_t i = 0; i < parts.count; ++i) {
            double a[4], b[4];
            parts[i]->evalDerivs(parts[i]->rangeStart(), 0, a, false, false);
            parts[i]->evalDerivs(parts[i]->rangeEnd(), 0, b, false, false);
            EXPECT_NEAR(a[0], um, 1e-12);
            EXPECT_NEAR(a[1], k.parts[size_t(i)][0], 1e-9 * T) << i;
            EXPECT_NEAR(b[1], k.parts[size_t(i)][1], 1e-9 * T) << i;
        }
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> inside(segment2d(um, v0 + 0.2 * T, um, v0 + 0.4 * T));
    SpTrefHOLDER<SpTgeomBSPLcrv> beyond(segment2d(um, v0 + 0.8 * T, um, v0 + 1.2 * T));
    SpTrefARRAY<SpTgeomBSPLcrv> batch;
    batch.append(inside.get());
    batch.append(beyond.get());
    CurveList out;
    EXPECT_FALSE(mapPcurvesToModelCurves(*sphere, batch, out, toleranceSettings));
}

// IGES curves given in a saddle's parameter space become degree-2 2-D p-curves that stay on the
// line or circle the entity describes, with their ends clamped into the knot ranges.
TEST_F(PcurvesOnSurfaces, IgesParameterCurvesBecomeQuadraticPcurvesOnTheirClosedForms)
{
    const double net[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> saddle(makeBilinearSurface(net, 2, 2, false));
    ASSERT_DOUBLE_EQ(saddle->rangeStart(0), 0.0);
    ASSERT_DOUBLE_EQ(saddle->rangeEnd(1), 1.0);
    SpTigesFILEctx file;
    struct Case {
        const char* what;
        SpTigesAcrv* entity;
        double start[2], end[2];
        // Distance of a point from the closed form.
        std::function<double(const double*)> off;
    };
    auto line = [&](double ax, double ay, double az, double bx, double by, double bz) {
        auto* l = new SpTigesLINE(110, &file);
        const double a[3] = {ax, ay, az}, b[3] = {bx, by, bz};
        std::copy(a, a + 3, l->p1);
        std::copy(b, b + 3, l->p2);
        return l;
    };
    // Distance from the line through (ax, ay) and (bx, by).
    auto offLine = [](double ax, double ay, double bx, double by) {
        return [=](const double* p) {
            return std::fabs((bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax)) / std::hypot(bx - ax, by - ay);
        };
    };
    auto* arc = new SpTigesCIRCULARarc(100, &file);
    const double c[3] = {0.5, 0.5, 0}, s[3] = {0.8, 0.5, 0}, e[3] = {0.5, 0.8, 0};
    std::copy(c, c + 3, arc->centre);
    std::copy(s, s + 3, arc->start);
    std::copy(e, e + 3, arc->end);
    const Case cases[] = {
        {"line", line(0.1, 0.2, 0, 0.7, 0.9, 0), {0.1, 0.2}, {0.7, 0.9}, offLine(0.1, 0.2, 0.7, 0.9)},
        // The third coordinate is dropped.
        {"line off the plane", line(0.1, 0.2, 5, 0.7, 0.9, 5), {0.1, 0.2}, {0.7, 0.9}, offLine(0.1, 0.2, 0.7, 0.9)},
        // Both ends are brought into [0, 1] x [0, 1]: the segment between the moved ends.
        {"line beyond the ranges", line(-0.2, 0.5, 0, 0.5, 1.4, 0), {0.0, 0.5}, {0.5, 1.0},
         offLine(0.0, 0.5, 0.5, 1.0)},
        {"quarter circle", arc, {0.8, 0.5}, {0.5, 0.8},
         [](const double* p) { return std::fabs(std::hypot(p[0] - 0.5, p[1] - 0.5) - 0.3); }},
    };
    for (const Case& k : cases) {
        SpTrefARRAY<SpTgeomBSPLcrv> out;
        ASSERT_TRUE(k.entity->toSurfacePcurves(*saddle, out)) << k.what;
        ASSERT_GE(out.count, 1) << k.what;
        double a[3], b[3];
        out.items[0]->getStartPoint(a);
        out.items[out.count - 1]->getEndPoint(b);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(a[i], k.start[i], 1e-12) << k.what;
            EXPECT_NEAR(b[i], k.end[i], 1e-12) << k.what;
        }
        for (int32_t j = 0; j < out.count; ++j) {
            SpTgeomBSPLcrv* p = out.items[j];
            EXPECT_EQ(p->degree(), 2) << k.what;
            EXPECT_TRUE(p->is2D) << k.what;
            for (int i = 0; i <= 20; ++i) {
                double P[3];
                p->evalDerivs(p->rangeStart() + i / 20.0 * (p->rangeEnd() - p->rangeStart()), 0, P, false, false);
                EXPECT_LT(k.off(P), 1e-6) << k.what << " at " << i;
            }
        }
    }
}

TEST(ArcAngleMap, BreakpointsAndTheSlackAtTheEnds)
{
    // A three-quarter unit circle from angle 0 about the z axis: breakpoints where the pieces meet.
    const double centre[3] = {0, 0, 0}, start[3] = {1, 0, 0}, normal[3] = {0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLcrv> arc(makeCircularArc(centre, start, normal, 1.5 * kPi));
    ASSERT_TRUE(arc);
    SpTarcANGLEmap map(*arc, 0, 1.0);
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    map.build(frame);
    ASSERT_GE(map.count, 2);
    const double k0 = arc->rangeStart();
    double t = 0.0;
    EXPECT_TRUE(map.paramAtAngle(map.table[0] - 0.004, &t, false));
    EXPECT_DOUBLE_EQ(t, k0);
    EXPECT_FALSE(map.paramAtAngle(map.table[0] - 0.006, &t, false));
    // An interior entry gives its knot exactly; between entries the arc's point has the angle.
    const double* knots = arc->knots();
    EXPECT_TRUE(map.paramAtAngle(map.table[1] + 1e-12, &t, false));
    EXPECT_DOUBLE_EQ(t, knots[3]);
    for (double angle : {0.3, 1.0, 2.0, 3.5, 4.5}) {
        ASSERT_TRUE(map.paramAtAngle(angle + k0, &t, false)) << angle;
        double P[3];
        arc->evalDerivs(t, 0, P, false, false);
        EXPECT_NEAR(std::atan2(P[1], P[0]) < 0 ? std::atan2(P[1], P[0]) + 2 * kPi : std::atan2(P[1], P[0]), angle,
                    1e-9)
            << angle;
    }
    EXPECT_FALSE(map.paramAtAngle(1.5 * kPi + k0 + 0.01, &t, false));
}

TEST(ArcAngleMap, SeamCrossingSplitsIntoTwoRunsEndingOnTheSeam)
{
    // Rising through v = 2 pi: the first run ends at 2 pi, the second starts at 0 with the same u.
    const std::vector<double> uv = {0.0, 6.0, 0.5, 6.2, 1.0, 0.2, 1.5, 0.4};
    const auto runs = splitAtSeam(uv, 1);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_GE(runs[0].size(), 2u);
    ASSERT_GE(runs[1].size(), 2u);
    EXPECT_NEAR(runs[0][runs[0].size() - 1], 2 * kPi, 1e-12);
    EXPECT_NEAR(runs[1][1], 0.0, 1e-12);
    EXPECT_NEAR(runs[0][runs[0].size() - 2], runs[1][0], 1e-12);
    // Linear in u at the crossing: (2 pi - 6.2) / (2 pi - 6.2 + 0.2) of the way from 0.5 to 1.
    const double f = (2 * kPi - 6.2) / (2 * kPi - 6.2 + 0.2);
    EXPECT_NEAR(runs[1][0], 0.5 + 0.5 * f, 1e-12);
    // No jump: one run as given.
    EXPECT_EQ(splitAtSeam({0.0, 1.0, 1.0, 2.0}, 1).size(), 1u);
}

namespace {

// The surface points of the p-curve at count + 1 even parameters (three doubles each).
std::vector<double> surfaceImage(SpTgeomBSPLcrv& pcurve, SpTgeomBSPLsrf& surface, int count)
{
    std::vector<double> points;
    for (int i = 0; i <= count; ++i) {
        double uv[4], P[3];
        const double t = pcurve.rangeStart() + i * (pcurve.rangeEnd() - pcurve.rangeStart()) / count;
        pcurve.evalDerivs(t, 0, uv, false, false);
        surface.evalDerivs(uv[0], uv[1], 0, P, nullptr, false);
        points.insert(points.end(), P, P + 3);
    }
    return points;
}

// The distance from P to the polyline through the points (three doubles each).
double polylineDistance(const std::vector<double>& points, const double* P)
{
    double best = HUGE_VAL;
    for (size_t i = 0; i + 5 < points.size(); i += 3) {
        const double* a = &points[i];
        const double* b = &points[i + 3];
        double ab[3], ap[3];
        for (int k = 0; k < 3; ++k) ab[k] = b[k] - a[k], ap[k] = P[k] - a[k];
        const double len2 = dotProduct(ab, ab, 3);
        const double s = len2 > 0.0 ? std::clamp(dotProduct(ap, ab, 3) / len2, 0.0, 1.0) : 0.0;
        double Q[3];
        for (int k = 0; k < 3; ++k) Q[k] = a[k] + s * ab[k];
        best = std::min(best, std::sqrt(distanceSquared(P, Q, 3)));
    }
    return best;
}

} // namespace

// A file's p-curve of degree 5 across the sphere (one Bezier piece, as bearing.iges's) becomes
// quadratic p-curves and edges interpolated along those. The fits lie on the file's curve (its
// image on the sphere sampled densely) within the 1e-5 of the sphere's size a face's area is
// held to, the edges on the fits within the millionth where a face's measures take its p-curves
// for its edges' (fitted at the whole computation accuracy, 1.1e-3 off; the sphere is 4 across).
TEST_F(PcurvesOnSurfaces, FitsOfAFilesPcurveAndTheirEdgesKeepToItsCurve)
{
    qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    qvxtest::IgesConverted c = qvxtest::convertIgesText(f.file.text());
    SpTgeomBSPLsrf* sphere = sampleSphere(c, f);
    ASSERT_NE(sphere, nullptr);
    const double u0 = sphere->rangeStart(0), du = sphere->rangeEnd(0) - u0;
    const double v0 = sphere->rangeStart(1), dv = sphere->rangeEnd(1) - v0;
    SpTigesFILEctx file;
    auto* entity = new SpTigesBSPLcrv(126, &file);
    SpTrefHOLDER<SpTigesAent> held(entity);
    auto* quintic = new SpTgeomBSPLcrv(5, 5, 1, 1);
    const double knots[12] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    std::copy(knots, knots + 12, quintic->knots());
    const double shares[12] = {0.2, 0.1, 0.5, 0.15, 0.1, 0.6, 0.6, 0.3, 0.85, 0.95, 0.8, 0.7};
    for (int i = 0; i < 6; ++i) {
        quintic->points[2 * i] = u0 + shares[2 * i] * du;
        quintic->points[2 * i + 1] = v0 + shares[2 * i + 1] * dv;
    }
    entity->setCurve(quintic);
    const std::vector<double> exact = surfaceImage(*quintic, *sphere, 20000);
    const double size = sphere->largestExtent();

    SpTrefARRAY<SpTgeomBSPLcrv> fits;
    ASSERT_TRUE(entity->toSurfacePcurves(*sphere, fits));
    ASSERT_GE(fits.count, 1);
    double worstFit = 0.0;
    std::vector<double> fitted;
    for (int32_t j = 0; j < fits.count; ++j) {
        EXPECT_EQ(fits[j]->degree(), 2);
        const std::vector<double> image = surfaceImage(*fits[j], *sphere, 200);
        for (size_t i = 0; i < image.size(); i += 3) worstFit = std::max(worstFit, polylineDistance(exact, &image[i]));
        const std::vector<double> dense = surfaceImage(*fits[j], *sphere, 20000);
        fitted.insert(fitted.end(), dense.begin(), dense.end());
    }
    EXPECT_LT(worstFit, 1e-5 * size);

    CurveList edges;
    ASSERT_TRUE(mapPcurvesToModelCurves(*sphere, fits, edges, toleranceSettings, filePcurveShare()));
    double worstStray = 0.0;
    for (SpTgeomBSPLcrv* edge : items(edges))
        for (int i = 0; i <= 200; ++i) {
            double P[3];
            const double t = edge->rangeStart() + i / 200.0 * (edge->rangeEnd() - edge->rangeStart());
            edge->evalDerivs(t, 0, P, false, false);
            worstStray = std::max(worstStray, polylineDistance(fitted, P));
        }
    EXPECT_EQ(edges.count(), fits.count);
    EXPECT_LT(worstStray, 1e-6 * size);
}
