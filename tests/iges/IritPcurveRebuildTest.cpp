// Faces of an Irit file read with a tessellation accuracy: a quartic face becomes bicubic within
// the accuracy, its uses' p-curves land on their edges (a use whose fit fails keeps its own), and bodies
// of an earlier read stay as read.
#include "IgesFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/PointInterpolation.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "formats/vda/PolynomialApproximation.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/PcurvesOnBsplineSurfaces.h"
#include "iges/IritPcurveRebuild.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvxtest::IgesFile;

std::string num(double v) { return qvxtest::igesReal(v); }

// A Bezier patch over [0, size] x [0, size] with heights size / 10 x (c[i] w[j] + j / 2).
struct BezierNET {
    int pu;
    int pv;
    double size;
    std::vector<double> c;
    std::vector<double> w;
    double x(int i) const { return size * i / pu; }
    double y(int j) const { return size * j / pv; }
    double z(int i, int j) const { return size / 10.0 * (c[i] * w[j] + 0.5 * j); }
};

// Degree 4 in u and 2 in v, bumped in z.
constexpr int kPu = 4, kPv = 2;
const BezierNET kQuartic{kPu, kPv, 10.0, {0.0, 2.0, -1.0, 3.0, 0.5}, {1.0, -0.5, 1.0}};

double bernstein(int p, int i, double t)
{
    return std::tgamma(p + 1) / (std::tgamma(i + 1) * std::tgamma(p - i + 1)) * std::pow(t, i) * std::pow(1 - t, p - i);
}

// The patch evaluated from its net, apart from any B-spline code.
void patchPoint(const BezierNET& net, double u, double v, double* out)
{
    out[0] = out[1] = out[2] = 0.0;
    for (int j = 0; j <= net.pv; ++j)
        for (int i = 0; i <= net.pu; ++i) {
            const double b = bernstein(net.pu, i, u) * bernstein(net.pv, j, v);
            out[0] += b * net.x(i);
            out[1] += b * net.y(j);
            out[2] += b * net.z(i, j);
        }
}

int bezierPatch(IgesFile& f, const BezierNET& net)
{
    std::string t = "128," + std::to_string(net.pu) + "," + std::to_string(net.pv) + "," + std::to_string(net.pu) +
                    "," + std::to_string(net.pv) + ",0,0,1,0,0";
    for (int k = 0; k < 2 * (net.pu + 1); ++k) t += k <= net.pu ? ",0." : ",1.";
    for (int k = 0; k < 2 * (net.pv + 1); ++k) t += k <= net.pv ? ",0." : ",1.";
    for (int k = 0; k < (net.pu + 1) * (net.pv + 1); ++k) t += ",1.";
    for (int j = 0; j <= net.pv; ++j)
        for (int i = 0; i <= net.pu; ++i) t += "," + num(net.x(i)) + "," + num(net.y(j)) + "," + num(net.z(i, j));
    return f.entity(128, t + ",0.,1.,0.,1.;", qvxtest::kDependentDe);
}

// Two quartic spans in u meeting at u = 0.5 with a knot of multiplicity 3 (tangent continuous only).
int twoSpanPatch(IgesFile& f)
{
    const int nu = 7;
    std::string t = "128," + std::to_string(nu) + "," + std::to_string(kPv) + "," + std::to_string(kPu) + "," +
                    std::to_string(kPv) + ",0,0,1,0,0,0.,0.,0.,0.,0.,0.5,0.5,0.5,1.,1.,1.,1.,1.";
    for (int k = 0; k < 2 * (kPv + 1); ++k) t += k <= kPv ? ",0." : ",1.";
    for (int k = 0; k < (nu + 1) * (kPv + 1); ++k) t += ",1.";
    const double z[nu + 1] = {0.0, 2.0, -1.0, 1.5, 0.0, 2.5, -2.0, 1.0};
    for (int j = 0; j <= kPv; ++j)
        for (int i = 0; i <= nu; ++i) t += "," + num(10.0 * i / nu) + "," + num(10.0 * j / kPv) + "," + num(z[i] + j);
    return f.entity(128, t + ",0.,1.,0.,1.;", qvxtest::kDependentDe);
}

// A triangle in the patch's parameters: two iso-lines and a diagonal, trimming the patch.
std::string iritFile(const std::string& sender, const BezierNET* net)
{
    IgesFile f;
    const std::string from = "5HMaker";
    f.globalText.replace(f.globalText.find(from), from.size(), std::to_string(sender.size()) + "H" + sender);
    const int surface = net ? bezierPatch(f, *net) : twoSpanPatch(f);
    const double uv[3][2] = {{0.15, 0.2}, {0.85, 0.2}, {0.85, 0.9}};
    std::string members;
    for (int k = 0; k < 3; ++k) {
        const double* p = uv[k];
        const double* q = uv[(k + 1) % 3];
        members += "," + std::to_string(f.entity(110,
                                                 "110," + num(p[0]) + "," + num(p[1]) + ",0.," + num(q[0]) + "," +
                                                     num(q[1]) + ",0.;",
                                                 qvxtest::kDependentDe));
    }
    const int composite = f.entity(102, "102,3" + members + ";", qvxtest::kDependentDe);
    const int boundary = f.entity(142, "142,0," + std::to_string(surface) + "," + std::to_string(composite) + ",0,1;",
                                  qvxtest::kDependentDe);
    f.entity(144, "144," + std::to_string(surface) + ",1,0," + std::to_string(boundary) + ";");
    return f.text();
}

// The services a read uses at start-up and a tessellation accuracy of 0.01; the options put back after.
struct IritReadSetup {
    int32_t sender = translatorOptions.sendingSystemCode;
    double accuracy = translatorOptions.meshAccuracy;
    IritReadSetup()
    {
        installAlgorithmHooks();
        installIgesGeometryHooks();
        igesSurfaceGridFit = cubicInterpolateSurface;
        translatorOptions.meshAccuracy = 0.01;
    }
    ~IritReadSetup()
    {
        translatorOptions.sendingSystemCode = sender;
        translatorOptions.meshAccuracy = accuracy;
    }
};

std::vector<SpTdbFACE*> readInto(SpTdbMODEL& model, const std::string& text)
{
    qvxtest::LogToString log;
    std::istringstream in(text);
    SpTigesFILEctx context(in, u"irit.igs", 512);
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> results(convertIgesFile(&model, context, nullptr));
    std::vector<SpTdbFACE*> faces;
    forEachItem(*results, [&](SpTdbTOPent* e) {
        if (e && e->type == kTypeBody) faces.push_back(static_cast<SpTdbBODY*>(e)->getSingleFace());
    });
    return faces;
}

double distanceToSurface(SpTgeomBSPLsrf& surface, const double* point, double u, double v)
{
    double uv[2] = {u, v}, foot[3], d = DBL_MAX;
    EXPECT_EQ(refineClosestPointOnSurface(surface, point, uv, foot, &d, toleranceSettings, 10.0, nullptr, false, nullptr,
                                          nullptr, nullptr),
              1);
    return d;
}

TEST(IritPcurveRebuild, QuarticFaceBecomesBicubicWithItsPcurvesOnTheEdgesAndEarlierBodiesKept)
{
    IritReadSetup keep;
    SpTdbMODEL model;

    // An earlier read from another sender keeps its quartic surface.
    const std::vector<SpTdbFACE*> earlier = readInto(model, iritFile("Maker", &kQuartic));
    ASSERT_EQ(earlier.size(), 1u);
    ASSERT_TRUE(earlier[0]);
    SpTgeomBSPLsrf* earlierSurface = earlier[0]->surface;
    ASSERT_EQ(earlierSurface->degree(0), kPu);

    const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Irit 11", &kQuartic));
    ASSERT_EQ(translatorOptions.sendingSystemCode, 17);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(faces[0]);
    EXPECT_EQ(earlier[0]->surface, earlierSurface);
    EXPECT_EQ(earlierSurface->degree(0), kPu);

    SpTgeomBSPLsrf& rebuilt = *faces[0]->surface;
    EXPECT_LE(rebuilt.degree(0), 3);
    EXPECT_LE(rebuilt.degree(1), 3);
    const double acc = translatorOptions.meshAccuracy;
    // Points of the quartic, from its net, lie on the rebuilt surface.
    for (int a = 0; a <= 10; ++a)
        for (int b = 0; b <= 10; ++b) {
            double point[3];
            patchPoint(kQuartic, 0.1 * a, 0.1 * b, point);
            EXPECT_LT(distanceToSurface(rebuilt, point, 0.1 * a, 0.1 * b), 5.0 * acc) << a << " " << b;
        }

    int rebuiltUses = 0;
    for (SpTpLiter<SpTdbLOOP> l(faces[0]->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> it(l.item()->uses); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            if (use->isVertexUse()) continue;
            ASSERT_EQ(use->countPcurves(), 1);
            SpTpLiter<SpTgeomBSPLcrv> pc(use->pcurves);
            ASSERT_TRUE(pc.advance());
            SpTgeomBSPLcrv& p = *pc.item();
            SpTgeomBSPLcrv& c = *use->edge()->curve;
            ASSERT_TRUE(p.is2D);
            ++rebuiltUses;
            for (int k = 0; k <= 8; ++k) {
                double uv[6], onSurface[3], t = c.rangeStart(), foot[3], d = DBL_MAX;
                p.evalDerivs(p.rangeStart() + (p.rangeEnd() - p.rangeStart()) * k / 8.0, 0, uv, false, false);
                rebuilt.evalDerivs(uv[0], uv[1], 0, onSurface, nullptr, false);
                ASSERT_EQ(curveClosestPoint(c, onSurface, &t, foot, &d, toleranceSettings, 10.0, 0), 1);
                EXPECT_LT(d, 5.0 * acc) << "p-curve of use " << rebuiltUses << " at " << k;
                // The edge still runs on the surface the file gave.
                EXPECT_LT(distanceToSurface(*earlierSurface, foot, uv[0], uv[1]), 5.0 * acc)
                    << "edge of use " << rebuiltUses << " at " << k;
            }
        }
    EXPECT_EQ(rebuiltUses, 3);
}

// Split at the knot line, fitted apart and joined: the rebuild stays on the file's surface
// (evaluated as read) on both sides of the line.
TEST(IritPcurveRebuild, KnotLineOfLowContinuitySplitsThePatches)
{
    IritReadSetup keep;
    SpTdbMODEL model;
    const std::vector<SpTdbFACE*> original = readInto(model, iritFile("Maker", nullptr));
    const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Irit 11", nullptr));
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(original[0] && faces[0]);
    SpTgeomBSPLsrf& rebuilt = *faces[0]->surface;
    EXPECT_LE(rebuilt.degree(0), 3);
    EXPECT_EQ(original[0]->surface->degree(0), kPu);
    // The patches meet at the knot line, joined with every point kept there.
    const SpTknotVEC& u = rebuilt.knotVec(0);
    EXPECT_GE(std::count_if(u.knots, u.knots + u.n + u.degree + 2, [](double k) { return std::abs(k - 0.5) < 1e-9; }),
              u.degree);
    for (int a = 0; a <= 20; ++a)
        for (int b = 0; b <= 4; ++b) {
            double point[3];
            original[0]->surface->evalDerivs(0.05 * a, 0.25 * b, 0, point, nullptr, false);
            EXPECT_LT(distanceToSurface(rebuilt, point, 0.05 * a, 0.25 * b), 5.0 * translatorOptions.meshAccuracy)
                << a << " " << b;
        }
}

// Every grid fit of a rebuild: its grid and control-point counts. A shift moves each fit off its
// surface in z, so that no fit is ever good enough.
struct FitRECORD {
    size_t uValues;
    size_t vValues;
    double controlPoints;
};
std::vector<FitRECORD> fitLog;
double fitShift = 0.0;

SpTgeomBSPLsrf* loggedFit(SpTgeomBSPLsrf& source, int f, const std::vector<double>& u, const std::vector<double>& v)
{
    SpTgeomBSPLsrf* fit = cubicInterpolateSurface(source, f, u, v);
    if (!fit) return nullptr;
    const int points = (fit->n(0) + 1) * (fit->n(1) + 1);
    for (int k = 0; k < points; ++k) fit->net[3 * k + 2] += fitShift;
    fitLog.push_back({u.size(), v.size(), double(points)});
    return fit;
}

// Fits logged and options put back after.
struct LoggedFits : IritReadSetup {
    int32_t maxControlPoints = translatorOptions.maxControlPoints;
    LoggedFits()
    {
        igesSurfaceGridFit = loggedFit;
        fitLog.clear();
        fitShift = 0.0;
    }
    ~LoggedFits()
    {
        igesSurfaceGridFit = cubicInterpolateSurface;
        translatorOptions.maxControlPoints = maxControlPoints;
        fitShift = 0.0;
    }
};

// Faces of degree 5 x 3 whose first grid is too coarse: the fit is refined until every point of
// the face, from its net, lies within 4.2 accuracies. On the second, a fit measured at its cell
// centres only is taken at once though it strays by 6.6 accuracies along the side u = 1.
TEST(IritPcurveRebuild, CoarseFirstFitsAreRefinedUntilTheFaceIsWithinTheAccuracy)
{
    const struct {
        BezierNET net;
        size_t leastFits;
    } cases[] = {
        {{5, 3, 3000.0, {0.0, 2.0, -1.0, 3.0, 0.5, 1.5}, {1.0, -0.5, -0.5, 1.0}}, 2},
        {{5, 3, 300.0, {0.0, 2.0, -1.0, 2.0, -0.5, 1.0}, {1.0, -0.5, 0.5, 1.0}}, 2},
        // Within at the first fit.
        {kQuartic, 1},
    };
    for (const auto& c : cases) {
        LoggedFits keep;
        SpTdbMODEL model;
        const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Irit 11", &c.net));
        ASSERT_EQ(faces.size(), 1u);
        ASSERT_TRUE(faces[0]);
        SCOPED_TRACE(c.net.size);
        EXPECT_GE(fitLog.size(), c.leastFits);
        EXPECT_LE(fitLog.size(), 5u);
        SpTgeomBSPLsrf& rebuilt = *faces[0]->surface;
        EXPECT_EQ(rebuilt.degree(0), 3);
        EXPECT_EQ(rebuilt.degree(1), 3);
        const double acc = translatorOptions.meshAccuracy;
        double worst = 0.0;
        for (int a = 0; a <= 50; ++a)
            for (int b = 0; b <= 50; ++b) {
                double point[3];
                patchPoint(c.net, 0.02 * a, 0.02 * b, point);
                worst = std::max(worst, distanceToSurface(rebuilt, point, 0.02 * a, 0.02 * b));
            }
        EXPECT_LT(worst, 4.2 * acc);
    }
}

// A fit that never comes within the accuracy: five fits and the fifth taken; with a cap on the
// control points, the fit before the first one beyond it.
TEST(IritPcurveRebuild, RefinementStopsAtFiveFitsOrAtTheControlPointCap)
{
    LoggedFits keep;
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(nullptr);
    {
        SpTdbMODEL model;
        const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Maker", &kQuartic));
        ASSERT_EQ(faces.size(), 1u);
        patch.reset(faces[0]->surface);
    }
    fitShift = 0.05;
    translatorOptions.maxControlPoints = 100000000;
    std::vector<double> u, v;
    SpTrefHOLDER<SpTgeomBSPLsrf> fifth(
        approximatePatchAdaptive(*patch, 0.01, 1.0, toleranceSettings, patch->largestExtent(), &u, &v));
    ASSERT_TRUE(fifth);
    ASSERT_EQ(fitLog.size(), 5u);
    for (size_t k = 1; k < 5; ++k) EXPECT_GT(fitLog[k].controlPoints, fitLog[k - 1].controlPoints);
    EXPECT_EQ(u.size(), fitLog[4].uValues);
    EXPECT_EQ(v.size(), fitLog[4].vValues);
    EXPECT_EQ((fifth->n(0) + 1) * (fifth->n(1) + 1), fitLog[4].controlPoints);

    // The cap falls between the second fit and the third.
    const std::vector<FitRECORD> uncapped = fitLog;
    fitLog.clear();
    translatorOptions.maxControlPoints = static_cast<int32_t>(10.0 * (uncapped[1].controlPoints + 1.0));
    SpTrefHOLDER<SpTgeomBSPLsrf> second(
        approximatePatchAdaptive(*patch, 0.01, 1.0, toleranceSettings, patch->largestExtent(), &u, &v));
    ASSERT_TRUE(second);
    ASSERT_EQ(fitLog.size(), 3u);
    EXPECT_EQ(u.size(), uncapped[1].uValues);
    EXPECT_EQ(v.size(), uncapped[1].vValues);
    EXPECT_EQ((second->n(0) + 1) * (second->n(1) + 1), uncapped[1].controlPoints);
}

SpTgeomBSPLsrf* noFit(SpTgeomBSPLsrf&, int, const std::vector<double>&, const std::vector<double>&) { return nullptr; }

// No fit can be made: the face keeps the quartic's geometry.
TEST(IritPcurveRebuild, FaceWhoseFitsFailKeepsItsSurface)
{
    LoggedFits keep;
    igesSurfaceGridFit = noFit;
    SpTdbMODEL model;
    const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Irit 11", &kQuartic));
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(faces[0]);
    SpTgeomBSPLsrf& kept = *faces[0]->surface;
    EXPECT_EQ(kept.degree(0), kPu);
    for (int a = 0; a <= 4; ++a)
        for (int b = 0; b <= 4; ++b) {
            double point[3];
            patchPoint(kQuartic, 0.25 * a, 0.25 * b, point);
            EXPECT_LT(distanceToSurface(kept, point, 0.25 * a, 0.25 * b), 1e-9);
        }
}

// The edge-curve fit fails for the diagonal only (the one use refitted through its samples).
int failedCurveFits = 0;
SpTgeomBSPLcrv* failRebuildCurve(const double* points, const double* tangents, int count, double tolerance,
                                 const double* params)
{
    // The read fits its edges at the linear accuracy, the rebuild at the tessellation accuracy.
    if (tolerance != translatorOptions.meshAccuracy)
        return interpolatePointSequence(points, tangents, count, tolerance, params);
    ++failedCurveFits;
    return nullptr;
}

struct FailingRebuildCurves : IritReadSetup {
    FailingRebuildCurves() { failedCurveFits = 0; }
    ~FailingRebuildCurves() { interpolateCurveThroughPoints = interpolatePointSequence; }
};

struct UseCURVES {
    SpTgeomBSPLcrv* pcurve;
    SpTgeomBSPLcrv* edge;
};

// The uses of the face's loops with their one p-curve and edge curve.
std::vector<UseCURVES> useCurves(SpTdbFACE& face)
{
    std::vector<UseCURVES> out;
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> it(l.item()->uses); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            if (use->isVertexUse()) continue;
            SpTpLiter<SpTgeomBSPLcrv> pc(use->pcurves);
            out.push_back({pc.advance() ? pc.item() : nullptr, use->edge()->curve});
        }
    return out;
}

// Same knots and control points, the end points apart when ends is false (they follow the
// vertices, which the rebuild moves to the mean of the curve ends meeting there).
bool sameControlNet(const SpTgeomBSPLcrv& a, const SpTgeomBSPLcrv& b, bool ends = true)
{
    if (a.n() != b.n() || a.degree() != b.degree() || a.dim != b.dim) return false;
    const size_t knots = size_t(a.n() + a.degree() + 2), skip = ends ? 0 : size_t(a.dim);
    const size_t values = size_t(a.n() + 1) * a.dim - skip;
    return std::equal(a.knots(), a.knots() + knots, b.knots()) &&
           std::equal(a.points + skip, a.points + values, b.points + skip);
}

// Whether the p-curve runs from one corner of the fixture's triangle to the other, either way.
bool joins(SpTgeomBSPLcrv& p, const double* a, const double* b)
{
    double s[6], e[6];
    p.evalDerivs(p.rangeStart(), 0, s, false, false);
    p.evalDerivs(p.rangeEnd(), 0, e, false, false);
    const auto at = [](const double* x, const double* y) { return std::hypot(x[0] - y[0], x[1] - y[1]) < 1e-9; };
    return (at(s, a) && at(e, b)) || (at(s, b) && at(e, a));
}

// The use whose curve fit fails keeps the p-curve and edge curve it was read with, point for
// point but for the edge's ends at the averaged vertices; the iso-line uses are rebuilt as in a
// read where every fit succeeds, and the read goes on.
TEST(IritPcurveRebuild, UseWhoseCurveFitFailsKeepsItsOldCurves)
{
    FailingRebuildCurves keep;
    ASSERT_NE(toleranceSettings.linearAccuracy(), translatorOptions.meshAccuracy);
    SpTdbMODEL model;
    std::vector<SpTdbFACE*> asRead;
    {
        // An Irit read makes its edges at the whole computation accuracy, another sender's at a
        // share of it (kFilePcurveShare): read at an accuracy that much looser, the same edges.
        SpTtolBRACKET whole(toleranceSettings);
        whole.pushAccuracy(toleranceSettings.currentAccuracy() / kFilePcurveShare);
        asRead = readInto(model, iritFile("Maker", &kQuartic));
    }
    interpolateCurveThroughPoints = interpolatePointSequence;
    const std::vector<SpTdbFACE*> allFitted = readInto(model, iritFile("Irit 11", &kQuartic));
    interpolateCurveThroughPoints = failRebuildCurve;
    const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Irit 11", &kQuartic));
    ASSERT_EQ(asRead.size(), 1u);
    ASSERT_EQ(allFitted.size(), 1u);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(asRead[0] && allFitted[0] && faces[0]);
    EXPECT_EQ(failedCurveFits, 1);
    EXPECT_LE(faces[0]->surface->degree(0), 3);

    const double acc = translatorOptions.meshAccuracy;
    const double diagonalStart[2] = {0.85, 0.9}, diagonalEnd[2] = {0.15, 0.2};
    const std::vector<UseCURVES> old = useCurves(*asRead[0]), fitted = useCurves(*allFitted[0]),
                                 uses = useCurves(*faces[0]);
    ASSERT_EQ(old.size(), 3u);
    ASSERT_EQ(fitted.size(), 3u);
    ASSERT_EQ(uses.size(), 3u);
    int kept = 0;
    for (size_t k = 0; k < uses.size(); ++k) {
        ASSERT_TRUE(uses[k].pcurve && uses[k].edge && old[k].pcurve && old[k].edge && fitted[k].edge);
        SpTgeomBSPLcrv& p = *uses[k].pcurve;
        SpTgeomBSPLcrv& c = *uses[k].edge;
        SCOPED_TRACE(k);
        if (!joins(p, diagonalStart, diagonalEnd)) {
            // An iso-line: rebuilt whatever became of the diagonal.
            EXPECT_FALSE(sameControlNet(c, *old[k].edge, false));
            EXPECT_TRUE(sameControlNet(c, *fitted[k].edge, false));
            continue;
        }
        ++kept;
        EXPECT_TRUE(sameControlNet(p, *old[k].pcurve));
        EXPECT_TRUE(sameControlNet(c, *old[k].edge, false));
        EXPECT_FALSE(sameControlNet(c, *fitted[k].edge, false));
        // The kept edge still follows the diagonal on the quartic, evaluated from its net.
        for (int i = 0; i <= 8; ++i) {
            const double s = i / 8.0;
            double point[3], t = c.rangeStart(), foot[3], d = DBL_MAX;
            patchPoint(kQuartic, 0.85 - 0.7 * s, 0.9 - 0.7 * s, point);
            ASSERT_EQ(curveClosestPoint(c, point, &t, foot, &d, toleranceSettings, 10.0, 0), 1);
            EXPECT_LT(d, acc) << i;
        }
    }
    EXPECT_EQ(kept, 1);
}

// Insertions worked out by hand from the cell values, worst cell first, each interval counted once.
TEST(IritPcurveRebuild, RefinementIsSharedBetweenTheIntervalsOfTheWorstCells)
{
    const std::vector<double> halves{0.0, 0.5, 1.0}, thirds{0.0, 1.0 / 3, 2.0 / 3, 1.0};
    const struct Case {
        const char* what;
        int nu, nv;
        std::vector<float> cells; // u fastest
        std::vector<double> u, v;
        int uDegree;
        double aspect;
        std::vector<int> uCounts, vCounts;
    } cases[] = {
        // Roots of 16 and 9 in both directions.
        {"balanced", 2, 2, {16, 0, 0, 9}, halves, halves, 3, 1.0, {4, 3}, {4, 3}},
        // g = 1/4: u takes the root of 4 x 16, v the root of 16 / 4.
        {"aspect 4", 2, 2, {16, 0, 0, 9}, halves, halves, 3, 4.0, {8, 6}, {2, 1}},
        // A linear u takes nothing; v takes 50, limited to 10.
        {"linear u", 2, 2, {50, 30, 0, 0}, halves, halves, 1, 1.0, {0, 0}, {10, 0}},
        // One each at the first cell: its row has more positive cells than its column, so the row
        // keeps it; the row's second cell then gives its column 2.5 / 2.
        {"tie by positives", 2, 2, {2.5f, 2.5f, 0, 0}, halves, halves, 3, 1.0, {0, 1}, {1, 0}},
        // One each: the row's mean 3 over the column's 1.75 keeps the column; the others in the
        // row give their columns 3 / 1.
        {"tie by means", 3, 2, {3, 3, 3, 0.5f, 0, 0}, thirds, halves, 3, 1.5, {1, 3, 3}, {0, 0}},
        // An interval of 5e-5 holds 2 insertions at most.
        {"short interval", 2, 1, {16, 0}, {0.0, 5e-5, 1.0}, {0.0, 1.0}, 3, 2.0, {2, 0}, {4}},
    };
    for (const Case& c : cases) {
        const IritCellGRID cells{c.nu, c.nv, c.cells};
        std::vector<int> uCounts, vCounts;
        int totals[2];
        distributeGridRefinement(cells, c.u, c.v, c.uDegree, 3, uCounts, vCounts, totals, c.aspect);
        EXPECT_EQ(uCounts, c.uCounts) << c.what;
        EXPECT_EQ(vCounts, c.vCounts) << c.what;
        EXPECT_EQ(totals[0], std::accumulate(c.uCounts.begin(), c.uCounts.end(), 0)) << c.what;
        EXPECT_EQ(totals[1], std::accumulate(c.vCounts.begin(), c.vCounts.end(), 0)) << c.what;
    }
}

} // namespace
