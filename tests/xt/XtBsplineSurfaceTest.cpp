// XT B-spline surfaces into model surfaces: NURBS data and the older form, checked on nets laid
// at the knots' Greville points, where a B-spline reproduces a linear function exactly; damaged
// counts, multiplicities and missing nodes that give no surface; the surface-data node's
// extension amounts; periodic wrapping; unit scaling of the vertices; point inversion beyond the
// boundary; parameter curves composed with the surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "XtNodeFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "support/LogCapture.h"
#include "xt/SpTxtBSPLINE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SurfaceParameterCurves.h"

namespace {

using xttest::placeNode;

// The plane every net below lies on: (u, v) goes to (u, v, u + 2v).
void planePoint(double u, double v, double* out)
{
    out[0] = u;
    out[1] = v;
    out[2] = u + 2 * v;
}

// Greville points of the clamped knot vector of the distinct knots and multiplicities.
std::vector<double> greville(int32_t degree, const std::vector<double>& distinct, const std::vector<int32_t>& mult)
{
    std::vector<double> knots;
    for (size_t i = 0; i < distinct.size() && i < mult.size(); ++i)
        for (int32_t k = 0; k < mult[i]; ++k) knots.push_back(distinct[i]);
    std::vector<double> out;
    for (size_t i = 0; i + size_t(degree) + 1 < knots.size(); ++i) {
        double sum = 0;
        for (int32_t k = 1; k <= degree; ++k) sum += knots[i + size_t(k)];
        out.push_back(sum / degree);
    }
    return out;
}

struct NurbsLayout {
    int32_t uDegree, vDegree;
    std::vector<double> uKnots;
    std::vector<int32_t> uMult;
    std::vector<double> vKnots;
    std::vector<int32_t> vMult;
};

// A B-surface at index 1 whose NURBS data (index 10) hold the layout's net on the plane, the file
// listing v fastest; the counts are the layout's unless changed afterwards.
SpTxtBsurf* nurbsSurface(SpTxtFILEcontext& context, const NurbsLayout& layout)
{
    const std::vector<double> gu = greville(layout.uDegree, layout.uKnots, layout.uMult);
    const std::vector<double> gv = greville(layout.vDegree, layout.vKnots, layout.vMult);
    auto* surface = placeNode<SpTxtBsurf>(context, 124, 1);
    surface->nurbs.setIndex(10);
    auto* data = placeNode<SpTxtNURBSsrf>(context, 126, 10);
    data->uDegree = layout.uDegree;
    data->vDegree = layout.vDegree;
    data->nUVertices = int32_t(gu.size());
    data->nVVertices = int32_t(gv.size());
    data->nUKnots = int32_t(layout.uKnots.size());
    data->nVKnots = int32_t(layout.vKnots.size());
    data->vertexDim = 3;
    data->bsplineVertices.setIndex(11);
    data->uKnotMult.setIndex(12);
    data->vKnotMult.setIndex(13);
    data->uKnots.setIndex(14);
    data->vKnots.setIndex(15);
    auto* vertices = placeNode<SpTxtBvertices>(context, 45, 11);
    for (double u : gu)
        for (double v : gv) {
            double p[3];
            planePoint(u, v, p);
            for (double x : p) vertices->vertices.append(x);
        }
    auto* uMult = placeNode<SpTxtKNOTmult>(context, 127, 12);
    for (int32_t x : layout.uMult) uMult->mult.append(x);
    auto* vMult = placeNode<SpTxtKNOTmult>(context, 127, 13);
    for (int32_t x : layout.vMult) vMult->mult.append(x);
    auto* uKnots = placeNode<SpTxtKNOTset>(context, 128, 14);
    for (double x : layout.uKnots) uKnots->knots.append(x);
    auto* vKnots = placeNode<SpTxtKNOTset>(context, 128, 15);
    for (double x : layout.vKnots) vKnots->knots.append(x);
    context.resolveAll();
    return surface;
}

// The surface lies on the plane at a grid of parameters over its range.
void expectOnPlane(SpTgeomBSPLsrf& s, const char* what)
{
    for (double a : {0.0, 0.3, 0.5, 0.85, 1.0})
        for (double b : {0.0, 0.4, 1.0}) {
            const double u = s.rangeStart(0) + a * (s.rangeEnd(0) - s.rangeStart(0));
            const double v = s.rangeStart(1) + b * (s.rangeEnd(1) - s.rangeStart(1));
            double got[3], want[3];
            s.evalDerivs(u, v, 0, got, nullptr, false);
            planePoint(u, v, want);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " at " << u << ", " << v;
        }
}

const NurbsLayout bilinear = {1, 1, {0, 1}, {2, 2}, {0, 1}, {2, 2}};
// 4 x 3 vertices of degree 2 x 1.
const NurbsLayout quadraticByLinear = {2, 1, {0, 0.5, 1}, {3, 1, 3}, {0, 0.5, 1}, {2, 1, 2}};
const NurbsLayout bicubic = {3, 3, {0, 0.25, 0.5, 1}, {4, 1, 2, 4}, {-1, 0, 2}, {4, 1, 4}};

} // namespace

// Nets of several degrees and knot layouts come back as surfaces on the plane they were laid on
// (a v-fastest file read u-fastest would swap x and y).
TEST(XtBsplineSurfaces, NurbsDataLieOnTheirPlane)
{
    struct Case {
        const char* name;
        const NurbsLayout* layout;
    };
    for (const Case& c : {Case{"bilinear", &bilinear}, Case{"degree 2 by 1", &quadraticByLinear},
                          Case{"clamped bicubic", &bicubic}}) {
        SpTxtFILEcontext context;
        SpTxtBsurf* node = nurbsSurface(context, *c.layout);
        SpTrefHOLDER<SpTgeomBSPLsrf> s(node->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->degree(0), c.layout->uDegree) << c.name;
        EXPECT_EQ(s->degree(1), c.layout->vDegree) << c.name;
        EXPECT_EQ(s->rangeStart(1), c.layout->vKnots.front()) << c.name;
        EXPECT_EQ(s->rangeEnd(1), c.layout->vKnots.back()) << c.name;
        expectOnPlane(*s, c.name);
    }
}

// Data that make no surface give none, without a message: multiplicities that overfill or
// underfill the vector, zero or negative ones, missing nodes, counts the vertices cannot hold
// (one so large that it wraps in 32 bits), and a distinct-knot count beyond its arrays is read no
// further than they go.
TEST(XtBsplineSurfaces, DamagedDataGiveNoSurface)
{
    qvxtest::LogToString log;
    enum Change { knotTooMany, zeroMultiplicity, negativeMultiplicity, fewDistinct, manyDistinct, noKnotSet, noMultiplicities,
                  noVertices, negativeCount, wrappingCounts, shortVertices };
    struct Case {
        Change change;
        bool converts;
    };
    const Case cases[] = {{knotTooMany, false},   {zeroMultiplicity, false}, {negativeMultiplicity, false},
                          {fewDistinct, false},   {manyDistinct, true},      {noKnotSet, false},
                          {noMultiplicities, false}, {noVertices, false},    {negativeCount, false},
                          {wrappingCounts, false}, {shortVertices, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.change));
        SpTxtFILEcontext context;
        NurbsLayout layout = quadraticByLinear;
        if (c.change == knotTooMany) layout.uMult = {3, 2, 3};
        if (c.change == zeroMultiplicity) layout = {2, 1, {0, 0.25, 0.5, 1}, {3, 0, 1, 3}, {0, 0.5, 1}, {2, 1, 2}};
        if (c.change == negativeMultiplicity) layout = {2, 1, {0, 0.25, 0.5, 1}, {3, -1, 2, 3}, {0, 0.5, 1}, {2, 1, 2}};
        SpTxtBsurf* node = nurbsSurface(context, layout);
        auto* data = node->nurbs.as<SpTxtNURBSsrf>();
        // Four u vertices of degree 2 take seven knots.
        if (c.change == knotTooMany || c.change == zeroMultiplicity || c.change == negativeMultiplicity) data->nUVertices = 4;
        if (c.change == fewDistinct) data->nUKnots = 2;
        if (c.change == manyDistinct) data->nUKnots = 1000000;
        if (c.change == noKnotSet) data->vKnots.setNode(nullptr);
        if (c.change == noMultiplicities) data->uKnotMult.setNode(nullptr);
        if (c.change == noVertices) data->bsplineVertices.setNode(nullptr);
        if (c.change == negativeCount) data->nVVertices = -3;
        if (c.change == wrappingCounts) data->nUVertices = data->nVVertices = 65536;
        if (c.change == shortVertices) data->bsplineVertices.as<SpTxtBvertices>()->vertices.count -= 1;
        SpTrefHOLDER<SpTgeomBSPLsrf> s(node->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
        EXPECT_EQ(bool(s), c.converts);
        if (s) expectOnPlane(*s, "many distinct");
    }
    EXPECT_EQ(log.str().find("Invalid"), std::string::npos) << log.str();
}

// Knots out of order give the error line and end the face's conversion.
TEST(XtBsplineSurfaces, KnotsOutOfOrderEndTheConversion)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    SpTxtBsurf* node = nurbsSurface(context, bilinear);
    node->nurbs.as<SpTxtNURBSsrf>()->vKnots.as<SpTxtKNOTset>()->knots[1] = -1;
    EXPECT_THROW(node->faceSurface(SpTloopARRAY(1), SpTboxREC(), false), SpTxtCONVERSIONthrow);
    EXPECT_NE(log.str().find("[Error]:Invalid knot sequence"), std::string::npos) << log.str();
}

// The older form lists u fastest, its u knots under "row_knots"; knot vectors or vertices short
// of the layout give none.
TEST(XtBsplineSurfaces, TheOlderFormLiesOnItsPlane)
{
    enum Change { none, shortKnots, shortCount, shortVertices };
    for (const Change change : {none, shortKnots, shortCount, shortVertices}) {
        SCOPED_TRACE(int(change));
        SpTxtFILEcontext context;
        auto* node = placeNode<SpTxtCPS>(context, 69, 1);
        node->bspline.setIndex(2);
        auto* data = placeNode<SpTxtBSPLINEsurf>(context, 66, 2);
        data->uOrder = 3;
        data->vOrder = 2;
        data->colCount = 4;
        data->rowCount = 3;
        data->rowKnots.setIndex(3);
        data->colKnots.setIndex(4);
        data->bsplineVertices.setIndex(5);
        auto* uKnots = placeNode<SpTxtKNOTvector>(context, 44, 3);
        for (double x : {0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0}) uKnots->knots.append(x);
        uKnots->knotCount = change == shortCount ? 6 : 7;
        if (change == shortKnots) uKnots->knots.count = 6;
        auto* vKnots = placeNode<SpTxtKNOTvector>(context, 44, 4);
        for (double x : {0.0, 0.0, 0.5, 1.0, 1.0}) vKnots->knots.append(x);
        vKnots->knotCount = 5;
        auto* vertices = placeNode<SpTxtBvertices>(context, 45, 5);
        for (double v : greville(1, {0, 0.5, 1}, {2, 1, 2}))
            for (double u : greville(2, {0, 0.5, 1}, {3, 1, 3})) {
                double p[3];
                planePoint(u, v, p);
                for (double x : p) vertices->vertices.append(x);
            }
        if (change == shortVertices) vertices->vertices.count -= 3;
        context.resolveAll();
        SpTrefHOLDER<SpTgeomBSPLsrf> s(node->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
        ASSERT_EQ(bool(s), change == none);
        if (!s) continue;
        EXPECT_EQ(s->degree(0), 2);
        EXPECT_EQ(s->degree(1), 1);
        expectOnPlane(*s, "older form");
        double out[9];
        const double uv[2] = {0.25, 0.75};
        ASSERT_TRUE(node->evaluateAtUV(uv, true, out));
        EXPECT_NEAR(out[2], 1.75, 1e-12);
        EXPECT_NEAR(out[5], 1, 1e-12) << "dz/du";
        EXPECT_NEAR(out[8], 2, 1e-12) << "dz/dv";
    }
}

// Extension amounts from the surface-data intervals: ends within 1e-6 are the same, 'P' keeps
// an end, unknown extended intervals extend nothing.
TEST(XtBsplineSurfaces, ExtensionAmountsOfTheSurfaceData)
{
    constexpr double unknown = nullReal;
    struct Case {
        const char* name;
        SpTxtINTERVAL extendedU;
        int32_t uStart;
        SpTxtINTERVAL extendedV;
        int32_t directions, uSide, vSide;
        double uStartAmount, uEndAmount, vEndAmount;
    };
    const Case cases[] = {
        {"same within 1e-6", {-5e-7, 1 + 5e-7}, 'U', {0, 2}, -1, -1, -1, 0, 0, 0},
        {"u both ends", {-0.5, 1.25}, 'U', {0, 2}, 0, 2, -1, 0.5, 0.25, 0},
        {"periodic start kept", {-0.5, 1.25}, 'P', {0, 2}, 0, 1, -1, 0, 0.25, 0},
        {"v end only", {0, 1}, 'U', {0, 2.5}, 1, -1, 1, 0, 0, 0.5},
        {"both directions", {-0.5, 1}, 'U', {0, 3}, 2, 0, 1, 0.5, 0, 1},
        {"unknown", {unknown, unknown}, 'U', {unknown, 1}, -1, -1, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SpTxtSURFACEdata data;
        data.originalUint = {0, 1};
        data.originalVint = {0, 2};
        data.extendedUint = c.extendedU;
        data.extendedVint = c.extendedV;
        data.originalUStart = c.uStart;
        data.originalUEnd = data.originalVStart = data.originalVEnd = 'U';
        int32_t sides[2];
        double starts[2], ends[2];
        EXPECT_EQ(data.extensionAmounts(sides, starts, ends), c.directions) << c.name;
        EXPECT_EQ(sides[0], c.uSide) << c.name;
        EXPECT_EQ(sides[1], c.vSide) << c.name;
        EXPECT_NEAR(starts[0], c.uStartAmount, 1e-15) << c.name;
        EXPECT_NEAR(ends[0], c.uEndAmount, 1e-15) << c.name;
        EXPECT_NEAR(ends[1], c.vEndAmount, 1e-15) << c.name;
    }
}

// With a surface-data node the face surface reaches beyond the data's range by its amounts, still
// on the plane; the face conversion's own surface (the NURBS data alone) does not.
TEST(XtBsplineSurfaces, SurfaceDataExtendTheFaceSurface)
{
    SpTxtFILEcontext context;
    SpTxtBsurf* node = nurbsSurface(context, quadraticByLinear);
    auto* data = placeNode<SpTxtSURFACEdata>(context, 125, 20);
    data->originalUint = {0, 1};
    data->originalVint = {0, 1};
    data->extendedUint = {-0.25, 1};
    data->extendedVint = {0, 1.5};
    node->data.setNode(data);
    SpTrefHOLDER<SpTgeomBSPLsrf> s(node->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->rangeEnd(0) - s->rangeStart(0), 1.25, 1e-12);
    EXPECT_NEAR(s->rangeEnd(1) - s->rangeStart(1), 1.5, 1e-12);
    expectOnPlane(*s, "extended");
    SpTrefHOLDER<SpTgeomBSPLsrf> plain(node->nurbs.as<SpTxtNURBSsrf>()->toBsplineSurface(nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rangeEnd(0) - plain->rangeStart(0), 1);
}

// A u-periodic surface evaluates u = 2.3 where u = 0.3 lies; the plane's sizes answer the spans.
TEST(XtBsplineSurfaces, PeriodicParametersWrapIntoTheRange)
{
    SpTxtFILEcontext context;
    SpTxtBsurf* node = nurbsSurface(context, quadraticByLinear);
    node->nurbs.as<SpTxtNURBSsrf>()->uPeriodic = 1;
    double wrapped[3], inside[3];
    const double far[2] = {2.3, 0.5}, near[2] = {0.3, 0.5};
    ASSERT_TRUE(node->evaluateAtUV(far, false, wrapped));
    ASSERT_TRUE(node->evaluateAtUV(near, false, inside));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(wrapped[i], inside[i], 1e-12);
    EXPECT_NEAR(inside[2], 1.3, 1e-12);
    const double before[2] = {-0.7, 0.5};
    ASSERT_TRUE(node->evaluateAtUV(before, false, wrapped));
    EXPECT_NEAR(wrapped[0], 0.3, 1e-12);
    EXPECT_EQ(node->paramSpan(0), 1);
    EXPECT_EQ(node->meanParamSpan(), 1);
    EXPECT_NEAR(node->sizeScale(), 3, 1e-12) << "z runs from 0 to 3";
}

// Scaling a body scales the vertex coordinates and leaves the weights of a rational net.
TEST(XtBsplineSurfaces, ScalingLeavesTheWeights)
{
    SpTxtFILEcontext context;
    SpTxtBsurf* node = nurbsSurface(context, bilinear);
    auto* data = node->nurbs.as<SpTxtNURBSsrf>();
    auto& values = data->bsplineVertices.as<SpTxtBvertices>()->vertices;
    // The same net with weight 2 everywhere, stored homogeneous.
    std::vector<double> weighted;
    for (int32_t i = 0; i < values.count; i += 3) {
        for (int k = 0; k < 3; ++k) weighted.push_back(2 * values[i + k]);
        weighted.push_back(2);
    }
    values.count = 0;
    for (double x : weighted) values.append(x);
    data->rational = 1;
    data->vertexDim = 4;
    node->transformInPlace(SpTviewMATRIX(1000, 1000, 1000));
    SpTrefHOLDER<SpTgeomBSPLsrf> s(node->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    ASSERT_TRUE(s);
    double got[3];
    s->evalDerivs(0.5, 0.25, 0, got, nullptr, false);
    EXPECT_NEAR(got[0], 500, 1e-9);
    EXPECT_NEAR(got[1], 250, 1e-9);
    EXPECT_NEAR(got[2], 1000, 1e-9);
    EXPECT_EQ(values[3], 2);
}

// Curvature along a direction: the shell's size before the surface is kept; then the normal
// curvature of the parabolic cylinder z = x^2 (a quadratic in u through x 0, 0.5, 1 and z 0, 0, 1),
// 2 across it at x = 0 and 0 along its rulings.
TEST(XtBsplineSurfaces, CurvatureAlongADirection)
{
    SpTxtFILEcontext context;
    SpTxtBsurf* node = nurbsSurface(context, {2, 1, {0, 1}, {3, 3}, {0, 1}, {2, 2}});
    auto& values = node->nurbs.as<SpTxtNURBSsrf>()->bsplineVertices.as<SpTxtBvertices>()->vertices;
    // Vertex (i, j) at 3 (2 i + j): z of the first two rows is 0 and of the last row 1.
    values[2] = values[3 + 2] = values[3 * 2 + 2] = values[3 * 3 + 2] = 0;
    values[3 * 4 + 2] = values[3 * 5 + 2] = 1;
    SpTboxREC::initBox(&xtShellBox, 3);
    const double corners[2][3] = {{0, 0, 0}, {7, 1, 1}};
    extendBoxByPoint(&xtShellBox, corners[0]);
    extendBoxByPoint(&xtShellBox, corners[1]);
    const double uv[2] = {0, 0.5}, across[3] = {1, 0, 0}, along[3] = {0, 1, 0};
    EXPECT_EQ(node->curvatureAlong(uv, across), 7) << "nothing kept yet";
    ASSERT_NE(node->wholeSurface(), nullptr);
    EXPECT_NEAR(std::fabs(node->curvatureAlong(uv, across)), 2, 1e-9);
    EXPECT_NEAR(node->curvatureAlong(uv, along), 0, 1e-9);
}

// Inversion with extension on the bilinear patch of the plane z = u + 2v over [0, 1] x [0, 1]:
// a point inside has its foot at once; a point beyond a side (or a corner) is inverted onto the
// plane's continuation, its foot the point's projection, its (u, v) the largest real since the
// foot lies on the extension; the signed distance is along the unit normal (-1, -2, 1) / sqrt 6.
TEST(XtBsplineSurfaces, InversionExtendsBeyondTheBoundary)
{
    struct Case {
        const char* name;
        double u, v, height;
        bool inside;
    };
    const Case cases[] = {
        {"inside, on the plane", 0.3, 0.6, 0.0, true},
        {"inside, above", 0.3, 0.6, 0.25, true},
        {"beyond u = 1, on the plane", 1.5, 0.5, 0.0, false},
        {"beyond v = 0, below", 0.4, -0.7, -0.3, false},
        {"beyond a corner, above", 1.8, 1.6, 0.2, false},
    };
    const double root6 = std::sqrt(6.0), n[3] = {-1 / root6, -2 / root6, 1 / root6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTxtFILEcontext context;
        SpTxtBsurf* node = nurbsSurface(context, bilinear);
        double onPlane[3], q[3];
        planePoint(c.u, c.v, onPlane);
        for (int i = 0; i < 3; ++i) q[i] = onPlane[i] + c.height * n[i];
        double uv[2] = {0, 0}, foot[3], normal[3], distance = std::numeric_limits<double>::max();
        ASSERT_TRUE(node->invertPoint(q, uv, foot, normal, &distance, toleranceSettings, 1.0, nullptr));
        EXPECT_NEAR(distance, c.height, 1e-7);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(foot[i], onPlane[i], 1e-7);
            EXPECT_NEAR(normal[i], n[i], 1e-9);
        }
        if (c.inside) {
            EXPECT_NEAR(uv[0], c.u, 1e-7);
            EXPECT_NEAR(uv[1], c.v, 1e-7);
        } else {
            EXPECT_EQ(uv[0], std::numeric_limits<double>::max());
        }
    }
}

// A parameter-space line on a plain B-surface is composed, not sampled: the space curve lies on
// the plane z = u + 2v at every parameter, ends at the images of its ends.
TEST(XtBsplineSurfaces, ParameterCurvesAreComposedExactly)
{
    installAlgorithmHooks();
    SpTxtFILEcontext context;
    SpTxtBsurf* node = nurbsSurface(context, {3, 3, {0, 1}, {4, 4}, {0, 1}, {4, 4}});
    const double a[2] = {0.1, 0.2}, b[2] = {0.9, 0.7};
    SpTrefHOLDER<SpTgeomBSPLcrv> flat(makeLineBspline(a, b, 1, 2, false));
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(spaceCurveFromPcurve(*flat, *node, -1.0));
    ASSERT_NE(curve.get(), nullptr);
    for (double s : {0.0, 0.25, 0.5, 0.8, 1.0}) {
        const double t = curve->rangeStart() + s * (curve->rangeEnd() - curve->rangeStart());
        double p[3], want[3];
        curve->evalDerivs(t, 0, p, false, false);
        planePoint(p[0], p[1], want);
        EXPECT_NEAR(p[2], want[2], 1e-9) << "off the plane at " << s;
    }
    double start[3], end[3];
    curve->getStartPoint(start);
    curve->getEndPoint(end);
    EXPECT_NEAR(start[0], a[0], 1e-9);
    EXPECT_NEAR(start[1], a[1], 1e-9);
    EXPECT_NEAR(end[0], b[0], 1e-9);
    EXPECT_NEAR(end[1], b[1], 1e-9);
}
