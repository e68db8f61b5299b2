// P-curves on surfaces of revolution, checked by evaluation: a new p-curve point (t, angle) turns
// the profile point at t by the angle about z, which must give the edge curve's point. Faces: the
// unit sphere and the northern unit hemisphere on their natural boundaries (seam meridians, pole
// vertex uses, the equator once round). The kept B-spline chains go once on each road.
#include "HeldObjects.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/NaturalBoundary.h"
#include "algorithms/RevolvedPcurves.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SurfaceFixtures.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBACKUP.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The northern unit hemisphere: u once round from +x, v from the equator to the pole.
SpTgeomBSPLsrf* makeHemisphere()
{
    const double h = std::sqrt(0.5);
    return qvxtest::makeRevolution(2, {0, 0, 0, 1, 1, 1}, {1, 0, 1, 1, 0, 1}, {1, h, 1}, kSrfSphere);
}

std::vector<SpTdbEDGEuse*> usesOf(const SpTdbFACE& face)
{
    std::vector<SpTdbEDGEuse*> out;
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) out.push_back(u.item());
    return out;
}

double segmentDistance(const double* p, const double* a, const double* b)
{
    double ab[3], ap[3], len2 = 0.0, along = 0.0;
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ap[k] = p[k] - a[k];
        len2 += ab[k] * ab[k];
        along += ab[k] * ap[k];
    }
    const double f = len2 > 0.0 ? std::clamp(along / len2, 0.0, 1.0) : 0.0;
    return std::hypot(ap[0] - f * ab[0], ap[1] - f * ab[1], ap[2] - f * ab[2]);
}

struct RevolvedFace {
    explicit RevolvedFace(SpTgeomBSPLsrf* s) : surface(s)
    {
        installAlgorithmHooks();
        SpTdbLOOP* loop = makeSurfaceBoundaryLoop(*surface, tol, surface->largestExtent(), &model.names);
        face = new SpTdbFACE(loop, surface, &model.names, nullptr);
        body.reset(new SpTdbBODY(face, &model, nullptr));
        const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
        revolution.reset(new SpTrevolveSRF(origin, z, 0));
        SpTrefHOLDER<SpTgeomBSPLcrv> meridian(surface->isoCurve(0.0, 1));
        revolution->setProfile(meridian.get());
    }
    // The largest distance of the turned profile along the use's new p-curve from the edge
    // curve, the curve taken as a dense polyline (its chords stray by less than 1e-6).
    double largestStray(SpTdbEDGEuse* use) const
    {
        SpTgeomBSPLcrv* p = use->pcurves.head->value;
        SpTgeomBSPLcrv* c = use->edge()->curve;
        std::vector<double> edge;
        for (int j = 0; j <= 2000; ++j) {
            double e[3];
            c->evalDerivs(c->rangeStart() + j * (c->rangeEnd() - c->rangeStart()) / 2000, 0, e, false, false);
            edge.insert(edge.end(), e, e + 3);
        }
        double worst = 0.0;
        for (int i = 0; i <= 100; ++i) {
            double tp[3], q[3];
            p->evalDerivs(p->rangeStart() + i * (p->rangeEnd() - p->rangeStart()) / 100, 0, tp, false, false);
            revolution->profile->evalDerivs(tp[0], 0, q, false, false);
            const double turned[3] = {q[0] * std::cos(tp[1]) - q[1] * std::sin(tp[1]),
                                      q[0] * std::sin(tp[1]) + q[1] * std::cos(tp[1]), q[2]};
            double nearest = 1e300;
            for (size_t j = 0; j + 3 < edge.size(); j += 3)
                nearest = std::min(nearest, segmentDistance(turned, &edge[j], &edge[j + 3]));
            worst = std::max(worst, nearest);
        }
        return worst;
    }

    SpTdbMODEL model;
    SpTtolerances tol;
    SpTgeomBSPLsrf* surface;
    SpTdbFACE* face = nullptr;
    SpTrefHOLDER<SpTdbBODY> body;
    SpTrefHOLDER<SpTrevolveSRF> revolution;
};

TEST(RevolvedPcurves, SphereMeridiansAndPoles)
{
    RevolvedFace f(qvxtest::makeUnitSphere());
    buildRevolvedPcurves(*f.face, *f.revolution, f.tol, nullptr);
    EXPECT_EQ(f.revolution->rowIndex, 1);
    double start[3];
    f.revolution->profile->getControlPoint(0, start);
    EXPECT_NEAR(start[2], 1.0, 1e-12) << "the profile now runs from the north pole";

    int meridians = 0, poles = 0;
    for (SpTdbEDGEuse* use : usesOf(*f.face)) {
        ASSERT_EQ(use->countPcurves(), 1);
        SpTgeomBSPLcrv* p = use->pcurves.head->value;
        double a[3], b[3];
        p->getControlPoint(0, a);
        p->getEndPoint(b);
        if (use->isVertexUse()) {
            ++poles;
            // Straight along the profile end between its neighbours' ends.
            EXPECT_EQ(a[0], b[0]);
            EXPECT_TRUE(a[0] == 0.0 || a[0] == 1.0);
            double prevEnd[3], nextStart[3];
            use->getPrevInLoop()->getPcurveEnd(prevEnd);
            use->getNextInLoop()->getPcurveStart(nextStart);
            EXPECT_EQ(prevEnd[0], a[0]);
            EXPECT_EQ(nextStart[0], b[0]);
            continue;
        }
        ++meridians;
        EXPECT_LT(f.largestStray(use), 1e-3);
        // A meridian keeps its angle up to both poles: 0 on one seam use, 2 pi on the other.
        const double angle = a[1];
        EXPECT_TRUE(std::fabs(angle) < 1e-9 || std::fabs(angle - kTwoPi) < 1e-9) << angle;
        for (int i = 0; i <= p->n(); ++i) {
            double c[3];
            p->getControlPoint(i, c);
            EXPECT_NEAR(c[1], angle, 1e-9);
        }
        EXPECT_NEAR(std::fabs(b[0] - a[0]), 1.0, 1e-6) << "pole to pole";
        EXPECT_NE(findSplitPcurves(use), nullptr);
    }
    EXPECT_EQ(meridians, 2);
    EXPECT_EQ(poles, 2);
}

TEST(RevolvedPcurves, EquatorRunsOnceRoundContinuously)
{
    RevolvedFace f(makeHemisphere());
    buildRevolvedPcurves(*f.face, *f.revolution, f.tol, nullptr);
    SpTdbEDGEuse* equator = nullptr;
    for (SpTdbEDGEuse* use : usesOf(*f.face)) {
        ASSERT_EQ(use->countPcurves(), 1);
        if (!use->isVertexUse()) EXPECT_LT(f.largestStray(use), 1e-3);
        if (use->edge() && use->edge()->start == use->edge()->end) equator = use;
    }
    ASSERT_NE(equator, nullptr);
    SpTgeomBSPLcrv* p = equator->pcurves.head->value;
    double first[3], last[3], previous = -1.0;
    p->evalDerivs(p->rangeStart(), 0, first, false, false);
    p->evalDerivs(p->rangeEnd(), 0, last, false, false);
    EXPECT_NEAR(first[1], 0.0, 1e-9);
    EXPECT_NEAR(last[1], kTwoPi, 1e-9);
    for (int i = 0; i <= 360; ++i) {
        double tp[3];
        p->evalDerivs(p->rangeStart() + i * (p->rangeEnd() - p->rangeStart()) / 360, 0, tp, false, false);
        // t = 1 on the equator (the profile runs from the pole); the angle climbs without a jump.
        EXPECT_NEAR(tp[0], 1.0, 1e-4);
        EXPECT_GT(tp[1], previous);
        if (i > 0) EXPECT_LT(tp[1] - previous, 0.05);
        previous = tp[1];
    }
}

TEST(RevolvedPcurves, KeptChainsGoOnceOnEachRoad)
{
    {
        // Restoring the backup puts the old chains back and frees the kept copies.
        RevolvedFace f(qvxtest::makeUnitSphere());
        std::vector<SpTgeomBSPLcrv*> before;
        for (SpTdbEDGEuse* use : usesOf(*f.face)) before.push_back(use->pcurves.head->value);
        SpTdbBACKUPmaster backup;
        backup.backupFace(f.face);
        buildRevolvedPcurves(*f.face, *f.revolution, f.tol, nullptr);
        // A second run keeps the first kept chain, the one on the B-spline surface.
        std::vector<const SpTsplitPCURVES*> kept;
        for (SpTdbEDGEuse* use : usesOf(*f.face)) kept.push_back(findSplitPcurves(use));
        buildRevolvedPcurves(*f.face, *f.revolution, f.tol, nullptr);
        size_t i = 0;
        for (SpTdbEDGEuse* use : usesOf(*f.face)) EXPECT_EQ(findSplitPcurves(use), kept[i++]);
        backup.restoreAll();
        i = 0;
        for (SpTdbEDGEuse* use : usesOf(*f.face)) {
            EXPECT_EQ(findSplitPcurves(use), nullptr);
            EXPECT_FALSE(findAttribute(use->attributes, "splPscs").present());
            EXPECT_EQ(use->pcurves.head->value, before[i++]);
        }
    }
    {
        // Released after the body: the attribute goes with the copy; the body dies cleanly.
        RevolvedFace f(qvxtest::makeUnitSphere());
        buildRevolvedPcurves(*f.face, *f.revolution, f.tol, nullptr);
        releaseSplitPcurvesOfBody(f.body.get());
        for (SpTdbEDGEuse* use : usesOf(*f.face)) EXPECT_EQ(findSplitPcurves(use), nullptr);
        releaseSplitPcurvesOfBody(f.body.get());
    }
    {
        // A body that dies with its kept chains frees them with its uses.
        RevolvedFace f(qvxtest::makeUnitSphere());
        buildRevolvedPcurves(*f.face, *f.revolution, f.tol, nullptr);
    }
}

TEST(RevolvedPcurves, PoleAnglesFromNeighbours)
{
    struct Case {
        const char* what;
        std::vector<double> angles;
        std::vector<bool> poles;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"next regular point", {9, 2, 3}, {true, false, false}, {2, 2, 3}},
        {"a chain of poles forwards", {9, 9, 3}, {true, true, false}, {3, 3, 3}},
        {"last point backwards", {1, 2, 9}, {false, false, true}, {1, 2, 2}},
        {"trailing chain backwards", {1, 9, 9}, {false, true, true}, {1, 1, 1}},
        // Open: with no regular point at all the sequence starts at angle 0.
        {"poles only", {9, 9}, {true, true}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> points;
        for (double a : c.angles) {
            points.push_back(0.5);
            points.push_back(a);
        }
        fillPoleAngles(points, c.poles);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(points[2 * i + 1], c.expected[i]);
    }
}

} // namespace
