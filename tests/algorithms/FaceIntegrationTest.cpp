// The face integration engine on the unit plane (u, v) -> (u, v, 0) against integrals by hand:
// triangles and rectangles, a pole vertex's quadrilateral, p-curve side corrections along a
// circle, the depth stop and a rectangle accepted on its u error alone.
#include "algorithms/FaceIntegration.h"

#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/PlateFaces.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

namespace {

struct Integrand {
    std::function<double(double, double)> f;
    int evaluations = 0;
    static void evaluate(double u, double v, double* out, void* self)
    {
        auto* me = static_cast<Integrand*>(self);
        ++me->evaluations;
        out[0] = me->f(u, v);
    }
};

integrationVertex at(double u, double v, int flags = 0, double t = 0.0)
{
    integrationVertex p;
    p.u = u;
    p.v = v;
    p.flags = flags;
    p.t = t;
    return p;
}

} // namespace

struct FaceIntegrationTest : ::testing::Test {
    FaceIntegrationTest()
    {
        const double O[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        plane.reset(makePlanePatch(O, 1.0, x, 1.0, y));
        set.surface = plane.get();
        set.evaluate = Integrand::evaluate;
        set.context = &integrand;
    }
    double triangle(const integrationVertex* V, SpTdbEDGEuse* const* uses, double tolerance, int rule = 2)
    {
        faceIntegrator engine(set, tolerance, rule, rule, tol);
        double out = 0.0;
        engine.integrateFaceTriangle(V, uses, DBL_MAX, &out);
        EXPECT_EQ(engine.depth, 0);
        return out;
    }
    // A vertex use carrying a counter-clockwise circle about (0.5, 0.5) of radius 0.4 over [0, 4],
    // from (0.9, 0.5) a quarter per unit.
    SpTdbEDGEuse* circleUse()
    {
        SpTdbVERTEX* v = qvxtest::vertexAt(&model.names, 0.9, 0.5);
        loop.reset(new SpTdbLOOP(&model.names, nullptr));
        return new SpTdbEDGEuse(v, loop.get(), qvxtest::uvCircle(0.5, 0.5, 0.4, true), &model.names, nullptr);
    }
    SpTtolerances tol;
    SpTdbMODEL model;
    SpTrefHOLDER<SpTgeomBSPLsrf> plane;
    SpTrefHOLDER<SpTdbLOOP> loop;
    Integrand integrand;
    SpTintegrandSET set;
};

TEST_F(FaceIntegrationTest, TrianglesMatchTheirIntegrals)
{
    SpTdbEDGEuse* none[3] = {nullptr, nullptr, nullptr};
    const integrationVertex unit[3] = {at(0, 0), at(1, 0), at(0, 1)};
    // A flat straight-sided triangle: both rules agree at once.
    integrand.f = [](double, double) { return 1.0; };
    EXPECT_NEAR(triangle(unit, none, 1e-9), 0.5, 1e-15);
    EXPECT_EQ(integrand.evaluations, 4 + 16);
    // u^2 v^2 over the unit triangle: 2! 2! / 6! = 1/180; the 2-point rule needs refining.
    integrand.f = [](double u, double v) { return u * u * v * v; };
    EXPECT_NEAR(triangle(unit, none, 1e-12), 1.0 / 180.0, 1e-12);
    // Order and orientation of the corners do not matter.
    const integrationVertex turned[3] = {at(0, 1), at(1, 0), at(0, 0)};
    EXPECT_NEAR(triangle(turned, none, 1e-12), 1.0 / 180.0, 1e-12);
}

TEST_F(FaceIntegrationTest, PoleVertexStandsForItsSide)
{
    SpTdbEDGEuse* none[3] = {nullptr, nullptr, nullptr};
    integrand.f = [](double u, double v) { return u * v; };
    // P on the v start side: the quadrilateral from (0.2, 0) and (0.8, 0) up to A and B.
    const integrationVertex pole[3] = {at(0.5, 0.0, 1), at(0.8, 0.6), at(0.2, 0.6)};
    EXPECT_NEAR(triangle(pole, none, 1e-12), 0.3 * 0.18, 1e-14);
    // On the u end side: from A and B across to u = 1.
    const integrationVertex east[3] = {at(1.0, 0.5, 2), at(0.4, 0.9), at(0.4, 0.1)};
    EXPECT_NEAR(triangle(east, none, 1e-12), 0.5 * (1 - 0.16) * 0.5 * (0.81 - 0.01), 1e-14);
    const integrationVertex twoPoles[3] = {at(0.5, 0.0, 1), at(0.5, 1.0, 3), at(0.2, 0.6)};
    EXPECT_EQ(triangle(twoPoles, none, 1e-12), 0.0);
}

TEST_F(FaceIntegrationTest, SidesOnCurvedUsesAddTheirSegment)
{
    SpTdbEDGEuse* use = circleUse();
    // The quarter disc between the centre and the arc from t = 0 to t = 1.
    const integrationVertex V[3] = {at(0.9, 0.5, kOnUse, 0.0), at(0.5, 0.9, kOnUse, 1.0), at(0.5, 0.5)};
    SpTdbEDGEuse* uses[3] = {use, nullptr, nullptr};
    const double r = 0.4, quarter = M_PI * r * r / 4;
    struct Case {
        const char* name;
        std::function<double(double, double)> f;
        double expected;
    };
    const Case cases[] = {
        {"area", [](double, double) { return 1.0; }, quarter},
        // The quarter disc's centroid lies 4r / (3 pi) from the centre along each axis.
        {"u moment", [](double u, double) { return u; }, quarter * (0.5 + 4 * r / (3 * M_PI))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        integrand.f = c.f;
        EXPECT_NEAR(triangle(V, uses, 1e-12), c.expected, 1e-11);
    }
    // Without a parameter at its ends the side runs over the whole chain: the full circle less
    // nothing, since the chord has no length.
    faceIntegrator engine(set, 1e-12, 2, 2, tol);
    double whole = 0.0;
    integrand.f = [](double, double) { return 1.0; };
    engine.pcurveSideCorrection(use, at(0.5, 0.5), at(0.5, 0.5), &whole);
    EXPECT_EQ(whole, 0.0);
    // A straight chain adds nothing.
    engine.straightUses.insert(use);
    engine.depth = 0;
    double straight = 0.0;
    engine.integrateFaceTriangle(V, uses, DBL_MAX, &straight);
    EXPECT_NEAR(straight, 0.08, 1e-15);
}

TEST_F(FaceIntegrationTest, UnconvergedTriangleKeepsItsHighValuesUncorrected)
{
    SpTdbEDGEuse* use = circleUse();
    const integrationVertex V[3] = {at(0.9, 0.5, kOnUse, 0.0), at(0.5, 0.9, kOnUse, 1.0), at(0.5, 0.5)};
    SpTdbEDGEuse* uses[3] = {use, nullptr, nullptr};
    // A kink the rule pair does not resolve, met at depth 4: the high rule's value stands, and
    // the curved side adds nothing (as a straight chain would not).
    integrand.f = [](double u, double v) { return std::exp(3 * std::fabs(u + v - 1.17)); };
    faceIntegrator curved(set, 1e-12, 2, 2, tol), straight(set, 1e-12, 2, 2, tol);
    straight.straightUses.insert(use);
    curved.depth = straight.depth = 4;
    double a = 0.0, b = 0.0, high = 0.0;
    curved.integrateFaceTriangle(V, uses, DBL_MAX, &a);
    EXPECT_EQ(integrand.evaluations, 4 + 16);
    straight.integrateFaceTriangle(V, uses, DBL_MAX, &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(curved.depth, 4);
    // The high rule with the largest angle (at the centre) first and the smallest next.
    int L = 0, S = 0;
    orderTriangleByAngles(V, &L, &S);
    EXPECT_EQ(L, 2);
    curved.triangleRule(V[L], V[S], V[3 - L - S], true, &high);
    EXPECT_EQ(a, high);
    // From depth 0 it refines, and the corrected sum moves away from the bare high value.
    curved.depth = 0;
    double refined = 0.0;
    curved.integrateFaceTriangle(V, uses, DBL_MAX, &refined);
    EXPECT_GT(std::fabs(refined - a), 1e-3);
}

TEST_F(FaceIntegrationTest, RectanglesAdaptAndStopOnTheirUError)
{
    const double u[2] = {0.0, 1.0}, v[2] = {0.0, 1.0};
    integrand.f = [](double a, double b) { return std::sin(3 * a) * std::cos(2 * b); };
    faceIntegrator engine(set, 1e-12, 2, 2, tol);
    engine.integrateRectangle(u, v);
    EXPECT_NEAR(engine.sums[0], (1 - std::cos(3.0)) / 3 * std::sin(2.0) / 2, 1e-12);
    // Constant in u: the u error vanishes and v is never examined (HH and LH only), even though
    // the 4-point rule misses v^9.
    integrand.f = [](double, double b) { return std::pow(b, 9); };
    integrand.evaluations = 0;
    faceIntegrator loose(set, 1e-12, 2, 2, tol);
    loose.integrateRectangle(u, v);
    EXPECT_EQ(integrand.evaluations, 16 + 8);
    EXPECT_GT(std::fabs(loose.sums[0] - 0.1), 1e-6);
}
