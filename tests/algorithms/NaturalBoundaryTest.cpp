// Natural boundary loops of a plane patch, cylinder, cone, sphere and torus, checked by their
// vertex, edge and use counts against the Euler characteristic of each surface (disc 1, tube 0,
// cone 1, sphere 2, torus 0); the faces built on them, the natural boundary a closed face gains
// around its holes, and a surface that is all one point.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/NaturalBoundary.h"
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};

// One row of the table: a surface builder and the counts its boundary loop must give. vertexUses
// is the part of uses that carries a vertex instead of an edge, and euler is vertices - edges + 1,
// the 1 being the single face. make takes the tolerances because the sphere builder needs them;
// the other rows ignore them.
struct Shape {
    const char* what;
    std::function<SpTgeomBSPLsrf*(SpTtolerances&)> make;
    int vertices, edges, uses, vertexUses, euler, kind;
};

std::vector<Shape> shapes()
{
    // Uses exceed edges where a seam is run twice or a side collapses to a point. Cylinder: two
    // rims used once and a seam used twice give 3 edges and 4 uses, so 2 - 3 + 1 = 0. Cone: one
    // rim, a seam used twice and the apex as a vertex use give 2 edges and 4 uses, so 2 - 2 + 1 =
    // 1. Torus: two seams, each used twice, meet in one vertex, so 1 - 2 + 1 = 0. The last column
    // is 1 for the two surfaces without a rim and 2 for the rest.
    return {
        {"plane patch", [](SpTtolerances&) { return makePlanePatch(O, 3, X, 2, Y); }, 4, 4, 4, 0, 1, 2},
        {"cylinder",
         [](SpTtolerances&) {
             const double p0[3] = {2, 0, 0}, p1[3] = {2, 0, 5};
             return makeRevolvedLineSurface(O, Z, p0, p1);
         },
         2, 3, 4, 0, 0, 2},
        {"cone",
         [](SpTtolerances&) {
             // The apex lies on the axis, so this end of the line revolves into a single point;
             // that side becomes the row's one vertex use.
             const double apex[3] = {0, 0, 4}, rim[3] = {3, 0, 0};
             return makeRevolvedLineSurface(O, Z, apex, rim);
         },
         2, 2, 4, 1, 1, 2},
        {"sphere", [](SpTtolerances& tol) { return makeFullSphereSurface(O, Z, X, 2.5, tol); }, 2, 1, 4, 2, 2, 1},
        {"torus", [](SpTtolerances&) { return makeFullTorusSurface(O, Z, X, X, 10, 2); }, 1, 2, 4, 0, 0, 1},
    };
}

class NaturalBoundary : public ::testing::Test {
protected:
    void SetUp() override
    {
        installAlgorithmHooks();
        tol.pushAccuracy(1e-6);
    }
    // Being a fixture member, the model outlives the holders local to each test, whose entities
    // are built with its name registry.
    SpTdbMODEL model;
    SpTtolerances tol;
};

// Every p-curve is a degree-2 straight segment of three points on one line; an edge use's spans
// its edge curve's knot range.
void expectStraightPcurves(const SpTdbLOOP* loop, const char* what)
{
    for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) {
        const SpTdbEDGEuse* use = u.item();
        // A failed ASSERT leaves only this helper, not the test that called it; it also guards the
        // read of the list head below.
        ASSERT_EQ(use->countPcurves(), 1) << what;
        SpTgeomBSPLcrv* c = use->pcurves.head->value;
        EXPECT_EQ(c->degree(), 2) << what;
        EXPECT_EQ(c->n(), 2) << what;
        double a[3], b[3], m[3];
        c->getControlPoint(0, a);
        c->getControlPoint(1, m);
        c->getControlPoint(2, b);
        // The cross product of a-to-m and a-to-b is twice the area of the triangle a, m, b, so
        // zero puts the middle point on the line through the ends. It does not show that m lies
        // between them.
        EXPECT_NEAR((m[0] - a[0]) * (b[1] - a[1]) - (m[1] - a[1]) * (b[0] - a[0]), 0.0, 1e-12) << what;
        // A vertex use has no edge curve whose knot range could be compared.
        if (use->isVertexUse()) continue;
        EXPECT_DOUBLE_EQ(c->rangeStart(), use->edge()->curve->rangeStart()) << what;
        EXPECT_DOUBLE_EQ(c->rangeEnd(), use->edge()->curve->rangeEnd()) << what;
    }
}

TEST_F(NaturalBoundary, EachSurfaceGetsTheTopologyOfItsShape)
{
    for (const Shape& s : shapes()) {
        SpTgeomBSPLsrf* surface = s.make(tol);
        ASSERT_NE(surface, nullptr) << s.what;
        SpTrefHOLDER<SpTgeomBSPLsrf> hold(surface);
        SpTdbLOOP* loop = makeSurfaceBoundaryLoop(*surface, tol, surface->largestExtent(), &model.names);
        ASSERT_NE(loop, nullptr) << s.what;
        EXPECT_EQ(loop->allSeams, 1);
        auto* face = new SpTdbFACE(loop, surface, &model.names, nullptr);
        SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));
        int vertexUses = 0;
        for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) vertexUses += u.item()->isVertexUse() ? 1 : 0;
        EXPECT_EQ(loop->uses.count(), s.uses) << s.what;
        EXPECT_EQ(vertexUses, s.vertexUses) << s.what;
        // Shared vertices count once: the cylinder's four uses have eight ends but only two
        // vertices.
        const int v = body->countVertices();
        EXPECT_EQ(v, s.vertices) << s.what;
        EXPECT_EQ(body->countEdges(nullptr), s.edges) << s.what;
        // Uses the expected edge count, which the line above has just compared with the body's
        // own.
        EXPECT_EQ(v - s.edges + 1, s.euler) << s.what;
        EXPECT_EQ(body->kind, s.kind) << s.what;
        expectStraightPcurves(loop, s.what);
    }
}

TEST_F(NaturalBoundary, TheSphereHasOneMeridianUsedBothWaysAndTwoPoles)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(makeFullSphereSurface(O, Z, X, 2.5, tol));
    SpTrefHOLDER<SpTdbLOOP> loop(makeSurfaceBoundaryLoop(*sphere, tol, 2.5, &model.names));
    std::vector<SpTdbEDGEuse*> uses;
    for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) uses.push_back(u.item());
    ASSERT_EQ(uses.size(), 4u);
    std::vector<SpTdbEDGEuse*> meridian, poles;
    // Sorts the uses by kind, so the checks below do not depend on which side of the parameter
    // rectangle the loop starts with.
    for (SpTdbEDGEuse* use : uses) (use->isVertexUse() ? poles : meridian).push_back(use);
    ASSERT_EQ(meridian.size(), 2u);
    EXPECT_EQ(meridian[0]->edge(), meridian[1]->edge());
    // Both uses share one edge, so opposite senses mean the seam is run once in each direction.
    EXPECT_NE(meridian[0]->sense, meridian[1]->sense);
    EXPECT_EQ(meridian[0]->partner, meridian[1]);
    ASSERT_EQ(poles.size(), 2u);
    EXPECT_NE(poles[0]->vertex(), poles[1]->vertex());
    // The poles' p-curves run along v = vmin and v = vmax (or u, whichever side collapses).
    for (SpTdbEDGEuse* pole : poles) {
        double a[3], b[3];
        pole->pcurves.head->value->getStartPoint(a);
        pole->pcurves.head->value->getEndPoint(b);
        // Exact equality is intended: one parameter must stay constant along a collapsed side.
        EXPECT_TRUE(a[0] == b[0] || a[1] == b[1]);
    }
}

TEST_F(NaturalBoundary, FacesOnBareSurfacesAndAroundHoles)
{
    // A face on a bare plane: its parameters become the balanced lengths (3 and 2 here).
    SpTrefHOLDER<SpTdbFACE> plane(makeFaceFromSurface(makePlanePatch(O, 30, X, 20, Y), tol, &model.names, nullptr));
    ASSERT_NE(plane.get(), nullptr);
    EXPECT_EQ(plane->loops.count(), 1);
    // Only the ratio is tested, 30 / 20 = 1.5, so the absolute scale of the parameters stays free.
    EXPECT_NEAR(plane->surface->rangeEnd(0) / plane->surface->rangeEnd(1), 1.5, 1e-12);
    // A positive signed area means the loop runs counter-clockwise, as an outer boundary does.
    EXPECT_GT(plane->loops.head->value->signedArea(1e-10), 0.0);

    // A torus face with two clockwise holes gains its outer boundary first.
    SpTgeomBSPLsrf* torus = makeFullTorusSurface(O, Z, X, X, 10, 2);
    auto* face = new SpTdbFACE(torus, &model.names, nullptr);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));
    // Holes are placed as fractions of the parameter ranges, so the test does not rely on the
    // torus's actual knot values. They cover 0.2 to 0.3 and 0.6 to 0.7 in u, apart from each other
    // and clear of the seams.
    const double u0 = torus->rangeStart(0), v0 = torus->rangeStart(1);
    const double du = torus->rangeEnd(0) - u0, dv = torus->rangeEnd(1) - v0;
    std::vector<SpTdbLOOP*> holes;
    for (double at : {0.2, 0.6}) {
        auto* hole = new SpTdbLOOP(&model.names, nullptr);
        const double pts[4][2] = {{at, 0.3}, {at, 0.5}, {at + 0.1, 0.5}, {at + 0.1, 0.3}}; // clockwise
        SpTdbVERTEX* vs[4];
        for (int k = 0; k < 4; ++k) {
            double uv[2] = {u0 + pts[k][0] * du, v0 + pts[k][1] * dv}, p[3];
            torus->evalDerivs(uv[0], uv[1], 0, p, nullptr, false);
            vs[k] = new SpTdbVERTEX(p, &model.names, nullptr);
        }
        for (int k = 0; k < 4; ++k) {
            const int j = (k + 1) % 4;
            // The edge curve is a straight chord whose ends lie on the torus but whose inside does
            // not. That is enough here, since the checks below concern loop order, counts and
            // links, not fit.
            auto* e = new SpTdbEDGE(vs[k], vs[j], makeLineBspline(vs[k]->position, vs[j]->position, 1, 3, false),
                                    &model.names, nullptr);
            auto* use = new SpTdbEDGEuse(e, hole, nullptr, true, &model.names, nullptr, false);
            const double a[3] = {u0 + pts[k][0] * du, v0 + pts[k][1] * dv, 0}, b[3] = {u0 + pts[j][0] * du, v0 + pts[j][1] * dv, 0};
            use->addPcurve(makeLineBspline(a, b, 1, 2, false));
        }
        face->addLoop(hole);
        holes.push_back(hole);
    }
    ASSERT_TRUE(face->addNaturalBoundaryLoop(tol, torus->largestExtent()));
    ASSERT_EQ(face->loops.count(), 3);
    // The first hole now comes second, so the new loop went in at the front.
    EXPECT_EQ(face->loops.head->next->value, holes[0]);
    EXPECT_EQ(face->loops.head->value->face, face);
    // The same four uses as in the torus row of the table: two seams, each run both ways.
    EXPECT_EQ(face->loops.head->value->uses.count(), 4);

    // A sphere face whose only loop runs counter-clockwise is not a hole: nothing is added.
    SpTgeomBSPLsrf* sphere = makeFullSphereSurface(O, Z, X, 2.5, tol);
    auto* ball = new SpTdbFACE(makeSurfaceBoundaryLoop(*sphere, tol, 2.5, &model.names), sphere, &model.names, nullptr);
    SpTrefHOLDER<SpTdbBODY> ballBody(new SpTdbBODY(ball, &model, nullptr));
    EXPECT_FALSE(ball->addNaturalBoundaryLoop(tol, 2.5));
    EXPECT_EQ(ball->loops.count(), 1);
    // A plane never qualifies.
    EXPECT_FALSE(plane->addNaturalBoundaryLoop(tol, 1.0));
}

TEST_F(NaturalBoundary, ASurfaceThatIsOnePointGivesFourVertexUsesAndRoundTrips)
{
    registerNativeRecords();
    // With all four corners equal, every side of the patch has zero length, so no side can carry
    // an edge. The extent passed below is 0.0 for the same reason.
    const double p[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    SpTgeomBSPLsrf* point = makeBilinearSurface(&p[0][0], 2, 2, false);
    SpTdbLOOP* loop = makeSurfaceBoundaryLoop(*point, tol, 0.0, &model.names);
    ASSERT_EQ(loop->uses.count(), 4);
    for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) EXPECT_TRUE(u.item()->isVertexUse());
    auto* face = new SpTdbFACE(loop, point, &model.names, nullptr);
    // No holder is needed to reach the body: it is built into the model, and writeBody is called
    // on the model.
    new SpTdbBODY(face, &model, nullptr);
    SpTdbWRITEstream out(nullptr, &model);
    ASSERT_TRUE(model.writeBody(out, kNativeVersion));
    const std::vector<uint8_t> bytes(out.buffer().begin(), out.buffer().end());
    SpTdbMODEL copy;
    SpTdbREADstream in(bytes.data(), bytes.size());
    {
        // The context is scoped to the read alone and is gone before the copy is written.
        SpTnativeREADcontext context(in);
        ASSERT_TRUE(copy.readBody(in, kNativeVersion, nullptr));
    }
    SpTdbWRITEstream again(nullptr, &copy);
    ASSERT_TRUE(copy.writeBody(again, kNativeVersion));
    // Comparing bytes covers whatever the writer emits, so a vertex use changed or lost in reading
    // would show up here without a check of its own.
    EXPECT_EQ(std::vector<uint8_t>(again.buffer().begin(), again.buffer().end()), bytes);
}

} // namespace
