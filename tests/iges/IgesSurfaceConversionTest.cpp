// IGES surfaces into the model: every free surface of a hand-made file becomes a model surface on
// its closed form with the analytic kind the entity describes; ruled and tabulated surfaces agree
// with the entities' own evaluation; a parametric spline loses its collapsed span.
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/IgesSurfaceConversion.h"
#include "iges/SpTigesSURFACES.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "../algorithms/CurveLoopFixtures.h"
#include "../algorithms/PatchCoverage.h"
#include "IgesConversionFixture.h"
#include "IgesSurfaceSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// The offset approximation measures through the closest-point hooks.
class IgesSurfaceConversion : public ::testing::Test {
protected:
    void SetUp() override { installAlgorithmHooks(); }
};

SpTgeomBSPLsrf* modelSurfaceOf(const qvxtest::IgesConverted& c, int de)
{
    SpTigesAent* e = c.entity<SpTigesAent>(de);
    if (!e) return nullptr;
    for (SpTdbENTITY* m : convertedEntities(*e))
        if (auto* top = dynamic_cast<SpTdbTOPbsplSRF*>(m)) return top->surface;
    return nullptr;
}

double worstResidual(SpTgeomBSPLsrf& s, const qvxtest::SurfaceSample& sample)
{
    double worst = 0.0;
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            const double u = s.rangeStart(0) + i * (s.rangeEnd(0) - s.rangeStart(0)) / 6;
            const double v = s.rangeStart(1) + j * (s.rangeEnd(1) - s.rangeStart(1)) / 6;
            double P[3];
            s.evalDerivs(u, v, 0, P, nullptr, false);
            worst = std::max(worst, std::abs(sample.residual(P)));
        }
    return worst;
}

} // namespace

TEST_F(IgesSurfaceConversion, EveryFreeSurfaceLiesOnItsClosedFormWithItsKind)
{
    qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    qvxtest::IgesConverted c = qvxtest::convertIgesText(f.file.text());
    const std::map<std::string, int> kinds = {
        {"118", kSrfRuled},       {"120 line", kSrfCone},     {"120 arc torus", kSrfTorus},
        {"120 arc sphere", kSrfSphere}, {"120 spline", kSrfRevolution}, {"122", kSrfTabulatedCylinder},
    };
    for (const qvxtest::SurfaceSample& sample : f.samples) {
        SpTgeomBSPLsrf* s = modelSurfaceOf(c, sample.de);
        ASSERT_NE(s, nullptr) << sample.what << "\n" << c.log;
        EXPECT_LT(worstResidual(*s, sample), 1e-7) << sample.what;
        if (auto k = kinds.find(sample.what); k != kinds.end()) {
            EXPECT_EQ(s->kind(), k->second) << sample.what;
            // A ruled surface has no analytic form of its own, only its kind.
            if (k->second != kSrfRuled) EXPECT_NE(s->analyticForm, nullptr) << sample.what;
        }
    }
    // Only the free surfaces are top-level: the curves they stand on are dependent.
    EXPECT_EQ(c.tops(kTypeSurface).size(), f.samples.size());
    EXPECT_TRUE(c.tops(kTypeCurve).empty());
}

TEST_F(IgesSurfaceConversion, RuledAndTabulatedSurfacesFollowTheEntitiesOwnParameters)
{
    qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    qvxtest::IgesConverted c = qvxtest::convertIgesText(f.file.text());
    for (const qvxtest::SurfaceSample& sample : f.samples) {
        if (sample.what != "118" && sample.what != "122") continue;
        SpTgeomBSPLsrf* s = modelSurfaceOf(c, sample.de);
        ASSERT_NE(s, nullptr);
        auto* e = c.entity<SpTigesAsrf>(sample.de);
        const double u0 = s->rangeStart(0), u1 = s->rangeEnd(0);
        for (double ue : {0.0, 0.3, 0.5, 1.0})
            for (double v : {0.0, 0.4, 1.0}) {
                // The entity's u runs over [0, 1] whatever range the curve it stands on has.
                const double uv[2] = {ue, v};
                double E[9], P[3];
                ASSERT_TRUE(e->evalInModel(uv, 0, E));
                s->evalDerivs(u0 + ue * (u1 - u0), v, 0, P, nullptr, false);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(P[k], E[k], 1e-9) << sample.what << " " << ue << " " << v;
            }
    }
}

TEST_F(IgesSurfaceConversion, ParametricSplineLosesTheSpanThatCollapsesToALine)
{
    qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    qvxtest::IgesConverted c = qvxtest::convertIgesText(f.file.text());
    const auto it = std::find_if(f.samples.begin(), f.samples.end(), [](auto& s) { return s.what == "114"; });
    ASSERT_NE(it, f.samples.end());
    SpTgeomBSPLsrf* s = modelSurfaceOf(c, it->de);
    ASSERT_NE(s, nullptr);
    // u over [0, 3] loses [0, 1], the patch whose points stay at (1, t, 0); what follows moves down.
    EXPECT_DOUBLE_EQ(s->rangeStart(0), 0.0);
    EXPECT_DOUBLE_EQ(s->rangeEnd(0), 2.0);
    EXPECT_EQ(s->n(0), 3);
    double P[3];
    s->evalDerivs(2.0, 0.5, 0, P, nullptr, false);
    EXPECT_NEAR(P[0], 3.0, 1e-12);
    EXPECT_NEAR(P[2], 2.0, 1e-12);
}

namespace {

// x' = R x + T: a quarter turn about x, then a move.
const char* kTurnAndMove = "124,1.,0.,0.,10.,0.,0.,-1.,5.,0.,1.,0.,-3.;";

void turnAndMove(SpTgeomBSPLcrv& c)
{
    c.promoteTo3D();
    for (int i = 0; i <= c.n(); ++i) {
        double p[3];
        c.getControlPoint(i, p);
        const double q[3] = {p[0] + 10.0, -p[2] + 5.0, p[1] - 3.0};
        c.setControlPoint(i, q);
    }
    c.clearCaches(true);
}

std::vector<SpTgeomBSPLcrv*> moved(std::vector<SpTgeomBSPLcrv*> curves)
{
    for (SpTgeomBSPLcrv* c : curves) turnAndMove(*c);
    return curves;
}

} // namespace

// Cylinder, cone and sphere patches are sized from the loops in the entity's own space, as the
// torus and revolution patches are, so a transformed entity's patch still covers its loops.
TEST_F(IgesSurfaceConversion, TransformedAnalyticPatchesCoverTheirModelSpaceLoops)
{
    struct Case {
        const char* what;
        std::function<int(qvxtest::IgesFile&, int, int, int)> add;  // (file, point, axis, xform) -> DE
        std::vector<SpTgeomBSPLcrv*> (*boundary)();
    };
    const Case cases[] = {
        {"192", [](qvxtest::IgesFile& f, int p, int a, int x) {
             qvxtest::IgesDe de;
             de.xform = x;
             return f.entity(192, "192," + std::to_string(p) + "," + std::to_string(a) + ",2.;", de);
         },
         [] { return qvxtest::cylinderPatchBoundary(2.0, 0.0, 3.0, 0.0, 3.0); }},
        {"196 without axis", [](qvxtest::IgesFile& f, int p, int, int x) {
             qvxtest::IgesDe de;
             de.xform = x;
             return f.entity(196, "196," + std::to_string(p) + ",2.;", de);
         },
         // A latitude circle about z: away from the poles on the x axis.
         [] { return std::vector<SpTgeomBSPLcrv*>{qvxtest::zArc(std::sqrt(3.0), 1.0, 0.0, 6.283185307179586)}; }},
        {"198", [](qvxtest::IgesFile& f, int p, int a, int x) {
             qvxtest::IgesDe de;
             de.xform = x;
             return f.entity(198, "198," + std::to_string(p) + "," + std::to_string(a) + ",5.,1.;", de);
         },
         [] { return std::vector<SpTgeomBSPLcrv*>{qvxtest::zArc(6.0, 0.0, 0.0, 2.0)}; }},
    };
    for (const Case& k : cases) {
        qvxtest::IgesFile f;
        qvxtest::IgesDe dependent;
        dependent.status = "00010000";
        const int p = f.entity(116, "116,0.,0.,0.;", dependent);
        const int a = f.entity(123, "123,0.,0.,1.;", dependent);
        const int x = f.entity(124, kTurnAndMove, dependent);
        const int de = k.add(f, p, a, x);
        qvxtest::IgesConverted c = qvxtest::convertIgesText(f.text());
        auto* e = c.entity<SpTigesAsrf>(de);
        ASSERT_NE(e, nullptr) << k.what;
        qvxtest::FaceLoops face;
        face.add(moved(k.boundary()));
        SpTrefHOLDER<SpTgeomBSPLsrf> patch(e->modelBsplinePatch(face.loops));
        ASSERT_TRUE(patch) << k.what << "\n" << c.log;
        EXPECT_LT(qvxtest::farthestBoundarySample(*patch, face.loops, 6.0), 1e-7) << k.what;
    }
}
