// Faces of an Irit file read with a tessellation accuracy: a quartic face becomes bicubic within
// the accuracy, its uses' p-curves land on their edges, and bodies of an earlier read stay as read.
#include "IgesFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "formats/vda/PolynomialApproximation.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/CurveOnSurfaceInterpolation.h"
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
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvxtest::IgesFile;

std::string num(double v) { return qvxtest::igesReal(v); }

// A Bezier patch of degree 4 in u and 2 in v over [0, 10] x [0, 10], bumped in z.
constexpr int kPu = 4, kPv = 2;
double netZ(int i, int j)
{
    const double c[kPu + 1] = {0.0, 2.0, -1.0, 3.0, 0.5}, w[kPv + 1] = {1.0, -0.5, 1.0};
    return c[i] * w[j] + 0.5 * j;
}

double bernstein(int p, int i, double t)
{
    return std::tgamma(p + 1) / (std::tgamma(i + 1) * std::tgamma(p - i + 1)) * std::pow(t, i) * std::pow(1 - t, p - i);
}

// The patch evaluated from its net, apart from any B-spline code.
void patchPoint(double u, double v, double* out)
{
    out[0] = out[1] = out[2] = 0.0;
    for (int j = 0; j <= kPv; ++j)
        for (int i = 0; i <= kPu; ++i) {
            const double b = bernstein(kPu, i, u) * bernstein(kPv, j, v);
            out[0] += b * 10.0 * i / kPu;
            out[1] += b * 10.0 * j / kPv;
            out[2] += b * netZ(i, j);
        }
}

int quarticPatch(IgesFile& f)
{
    std::string t = "128," + std::to_string(kPu) + "," + std::to_string(kPv) + "," + std::to_string(kPu) + "," +
                    std::to_string(kPv) + ",0,0,1,0,0";
    for (int k = 0; k < 2 * (kPu + 1); ++k) t += k <= kPu ? ",0." : ",1.";
    for (int k = 0; k < 2 * (kPv + 1); ++k) t += k <= kPv ? ",0." : ",1.";
    for (int k = 0; k < (kPu + 1) * (kPv + 1); ++k) t += ",1.";
    for (int j = 0; j <= kPv; ++j)
        for (int i = 0; i <= kPu; ++i) t += "," + num(10.0 * i / kPu) + "," + num(10.0 * j / kPv) + "," + num(netZ(i, j));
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
std::string iritFile(const std::string& sender, bool twoSpans = false)
{
    IgesFile f;
    const std::string from = "5HMaker";
    f.globalText.replace(f.globalText.find(from), from.size(), std::to_string(sender.size()) + "H" + sender);
    const int surface = twoSpans ? twoSpanPatch(f) : quarticPatch(f);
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
    const std::vector<SpTdbFACE*> earlier = readInto(model, iritFile("Maker"));
    ASSERT_EQ(earlier.size(), 1u);
    ASSERT_TRUE(earlier[0]);
    SpTgeomBSPLsrf* earlierSurface = earlier[0]->surface;
    ASSERT_EQ(earlierSurface->degree(0), kPu);

    const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Irit 11"));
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
            patchPoint(0.1 * a, 0.1 * b, point);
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
    const std::vector<SpTdbFACE*> original = readInto(model, iritFile("Maker", true));
    const std::vector<SpTdbFACE*> faces = readInto(model, iritFile("Irit 11", true));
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

} // namespace
