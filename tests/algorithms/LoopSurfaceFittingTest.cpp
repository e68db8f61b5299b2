// Fitting a loop into its surface: rectangles of quadratic p-curves inside or slightly beyond the
// parameter rectangle of an open bicubic, a cylinder closed in u and a sphere with poles at v = 0
// and v = 1. Extension is checked by sampling the old surface against the new one, clamping by
// sampling the p-curves against the side.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/LoopSurfaceFitting.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbFACE.h"

#include "../geometry/SurfaceFixtures.h"
#include "../modeldb/TopologyFixtures.h"
#include "LoopFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A loop whose uses carry the quadratic p-curves of the rectangle [u0, u1] x [v0, v1].
SpTdbLOOP* rectangleLoop(SpTdbNAMEregistry* names, double u0, double v0, double u1, double v1)
{
    auto* loop = new SpTdbLOOP(names, nullptr);
    const double corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    SpTdbVERTEX* v[4];
    for (int i = 0; i < 4; ++i) v[i] = qvxtest::vertexAt(names, corners[i][0], corners[i][1]);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        auto* use = new SpTdbEDGEuse(qvxtest::lineEdge(names, v[i], v[j]), loop, nullptr, true, names, nullptr, false);
        use->addPcurve(qvxtest::quadraticEdge(corners[i][0], corners[i][1], corners[j][0], corners[j][1]).release());
    }
    return loop;
}

// The largest amount by which a p-curve sample of the loop passes beyond the side.
double overrun(SpTdbLOOP& loop, SpTgeomBSPLsrf& s, int side)
{
    const int d = side % 2 == 0 ? 1 : 0;
    const double sign = side == 1 || side == 2 ? 1.0 : -1.0, value = s.sideParameter(side);
    double worst = -1.0;
    for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(&loop); it.advance();)
        for (SpTpLiter<SpTgeomBSPLcrv> pc(it.item()->pcurves); pc.advance();) {
            SpTgeomBSPLcrv& c = *pc.item();
            for (int i = 0; i <= 20; ++i) {
                double p[3];
                c.evalDerivs(c.rangeStart() + (c.rangeEnd() - c.rangeStart()) * i / 20.0, 0, p, false, false);
                worst = std::fmax(worst, sign * (p[d] - value));
            }
        }
    return worst;
}

} // namespace

TEST(LoopSurfaceFitting, ExtendOrClampAtEachKindOfSide)
{
    installAlgorithmHooks();
    struct Case {
        const char* what;
        std::function<SpTgeomBSPLsrf*()> surface;
        double u0, v0, u1, v1;
        bool extends;
        int clampedSide; // -1: none
        int clear[4];
    };
    // The bicubic's u range [0, 1] ends with a span of 0.6, its v range is [0, 2].
    const Case cases[] = {
        {"inside", qvxtest::makeReferenceBicubic, 0.2, 0.5, 0.8, 1.5, false, -1, {1, 1, 1, 1}},
        {"touching u start", qvxtest::makeReferenceBicubic, 0.0, 0.5, 0.8, 1.5, false, -1, {1, 1, 1, 0}},
        {"near v end", qvxtest::makeReferenceBicubic, 0.2, 0.5, 0.8, 1.995, false, -1, {1, 1, 0, 1}},
        {"u end overrun by 0.02", qvxtest::makeReferenceBicubic, 0.2, 0.5, 1.02, 1.5, true, -1, {1, 0, 1, 1}},
        {"u end overrun by more than a tenth of its span", qvxtest::makeReferenceBicubic, 0.2, 0.5, 1.1, 1.5, false, 1,
         {1, 0, 1, 1}},
        {"closed in u", [] { return qvxtest::makeCylinder(2.0, 3.0); }, 0.2, 0.2, 1.01, 0.8, false, 1, {1, 0, 1, 1}},
        {"pole at v end", qvxtest::makeUnitSphere, 0.2, 0.2, 0.8, 1.01, false, 2, {1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SpTdbMODEL model;
        SpTrefHOLDER<SpTgeomBSPLsrf> s(c.surface());
        SpTdbLOOP* loop = rectangleLoop(&model.names, c.u0, c.v0, c.u1, c.v1);
        SpTrefHOLDER<SpTdbFACE> face(new SpTdbFACE(loop, s.get(), &model.names, nullptr));
        const double beforeOverrun = c.clampedSide < 0 ? 0.0 : overrun(*loop, *s, c.clampedSide);
        int clear[4] = {7, 7, 7, 7};
        loop->allSeams = 1;
        EXPECT_EQ(fitLoopToFaceSurface(*loop, clear, toleranceSettings), 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(clear[i], c.clear[i]) << c.what << " side " << i;
        SpTgeomBSPLsrf* surface = face->surface;
        EXPECT_EQ(surface != s.get(), c.extends) << c.what;
        EXPECT_EQ(loop->allSeams, c.extends ? 0 : 1) << c.what;
        if (c.extends) {
            EXPECT_NEAR(surface->rangeEnd(0), c.u1, 1e-12) << c.what;
            EXPECT_EQ(surface->rangeStart(0), s->rangeStart(0));
            EXPECT_EQ(surface->rangeEnd(1), s->rangeEnd(1));
            // Over the old rectangle the extended surface is the old one.
            for (int i = 0; i <= 10; ++i)
                for (int j = 0; j <= 10; ++j) {
                    double p[3], q[3];
                    s->evalDerivs(i / 10.0, 0.2 * j, 0, p, nullptr, false);
                    surface->evalDerivs(i / 10.0, 0.2 * j, 0, q, nullptr, false);
                    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-12) << c.what;
                }
            EXPECT_NEAR(overrun(*loop, *surface, 1), 0.0, 1e-12) << "the p-curves reach the new side";
        }
        if (c.clampedSide >= 0) {
            EXPECT_GT(beforeOverrun, 0.005) << c.what;
            EXPECT_LT(overrun(*loop, *s, c.clampedSide), 1e-9) << c.what;
        }
    }
}

TEST(LoopSurfaceFitting, LoopWithoutFaceChangesNothing)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbLOOP> loop(rectangleLoop(&model.names, 0.2, 0.2, 1.5, 0.8));
    int clear[4] = {7, 7, 7, 7}, sides[4];
    EXPECT_EQ(extendFaceSurfaceForLoop(*loop, sides, clear, toleranceSettings), 0);
    EXPECT_EQ(fitLoopToFaceSurface(*loop, clear, toleranceSettings), 1);
    for (int flag : clear) EXPECT_EQ(flag, 0);
    double p[3];
    loop->uses.head->next->value->pcurves.head->value->getStartPoint(p);
    EXPECT_EQ(p[0], 1.5);
}
