// Display points of edges: vertex points at both ends, the uses' grid points and the curve's
// interior samples in edge-parameter order, one shared vertex point per vertex, also when two
// edges at a vertex are computed on two threads at once.
#include "tessellation/EdgeDisplayPoints.h"

#include "algorithms/AlgorithmSetup.h"

#include "modeldb/TopologyFixtures.h"
#include "modeldb/SpTdbFACE.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTattri.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qvxtest;

namespace {

// The point is a crossing with a v line whose edge and use parameters are both t, as holds for a
// use that runs along its edge in the edge's own direction. The context makes the point, so the
// tests never delete it.
SpTdispBDRYpt* gridPoint(SpTtessCONTEXT& context, SpTdbEDGEuse* use, double t)
{
    SpTdispBDRYpt* p = context.newPoint(false);
    p->flags = kVLineCrossing;
    p->owner = use;
    p->edgeParam = t;
    p->useParam = t;
    return p;
}

// The parameters are read from the curve's own sampling at the current fineness setting and copied
// out, so the tests compare against the sampling itself instead of numbers written down here.
// Index 0 is the one parameter direction a curve has.
std::vector<double> sampleParams(SpTdbEDGE* edge)
{
    SpTmeshINFO* info = edge->curve->getMeshInfo(curveFinenessSetting());
    return std::vector<double>(info->sampleParams[0], info->sampleParams[0] + info->sampleCount[0]);
}

} // namespace

// The hooks are connected before a test body runs. Members are destroyed in reverse order, so the
// context and its points go before the model. The context gets no pool here; the test with two
// threads makes its own contexts.
struct EdgeDisplayPointsTest : ::testing::Test {
    EdgeDisplayPointsTest() { connectTessellationHooks(); }
    SpTdbMODEL model;
    SpTtolerances tol;
    SpTtessCONTEXT context{40, nullptr};
};

TEST_F(EdgeDisplayPointsTest, VertexPointsFramePointsInEdgeOrder)
{
    PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    SpTrefHOLDER<SpTdbLOOP> loop(square.loop);
    SpTdbEDGE* straight = square.edges[0];
    std::vector<double> t = sampleParams(straight);
    ASSERT_EQ(t.size(), 2u) << "a line is sampled at its ends only";
    auto* grid = new SpTdispPOINTarray(4);
    // With no interior curve samples on a line, the points between the ends can come only from the
    // grid. They are placed as fractions of the curve's range, so the test does not depend on how
    // the line is parameterized.
    double span = t[1] - t[0];
    SpTdispBDRYpt* late = gridPoint(context, square.uses[0], t[0] + 0.75 * span);
    SpTdispBDRYpt* early = gridPoint(context, square.uses[0], t[0] + 0.25 * span);
    // The grid array is filled in rising edge parameter, 0.25 before 0.75 of the span, although
    // the points were made the other way round.
    grid->append(early);
    grid->append(late);
    square.uses[0]->polyline = grid;
    computeEdgeDisplayPoints(straight, context, 4.0, tol);
    SpTdispPOINTarray* points = displayPointsOf(straight);
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->count, 4);
    EXPECT_EQ((*points)[0]->flags, kVertexPoint);
    EXPECT_EQ((*points)[0]->owner, straight->start);
    // Pointers are compared, not values: the grid points themselves stand in the edge's array,
    // between the two vertex points, so faces that hold them share them with the edge.
    EXPECT_EQ((*points)[1], early);
    EXPECT_EQ((*points)[2], late);
    EXPECT_EQ((*points)[3]->owner, straight->end);
    // The vertex keeps its point in the attribute "dispBdry". That is how the next edge at the
    // vertex comes to use the same point instead of making a second one.
    EXPECT_EQ(findAttribute(straight->start->attributes, "dispBdry").p, (*points)[0]);

    // The next edge, without grid points: just its two vertex points, the first shared with the
    // edge computed before.
    computeEdgeDisplayPoints(square.edges[1], context, 4.0, tol);
    SpTdispPOINTarray* next = displayPointsOf(square.edges[1]);
    ASSERT_EQ(next->count, 2);
    // Edge 1 starts where edge 0 ends, so its first point must be entry 3, the last of the four
    // points of edge 0.
    EXPECT_EQ((*next)[0], (*points)[3]);
}

TEST_F(EdgeDisplayPointsTest, CurveSamplesBetweenTheEndsAndGridPointsSuppressTheirs)
{
    const double zigzag[] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0};
    SpTrefHOLDER<SpTdbVERTEX> a(vertexAt(&model.names, 0, 0)), b(vertexAt(&model.names, 4, 0));
    SpTrefHOLDER<SpTdbEDGE> edge(new SpTdbEDGE(a.get(), b.get(), makePolylineBspline(zigzag, 5, 3, false, 0),
                                               &model.names, nullptr));
    std::vector<double> t = sampleParams(edge.get());
    // At least four samples are needed for t[2] to lie strictly between the ends, because the grid
    // point below is put there.
    ASSERT_GT(t.size(), 3u);
    auto* use = new SpTdbEDGEuse(edge.get(), new SpTdbLOOP(&model.names, nullptr), nullptr, true, &model.names,
                                 nullptr, false);
    SpTrefHOLDER<SpTdbLOOP> loop(use->loop);
    auto* grid = new SpTdispPOINTarray(4);
    // The grid point has exactly the parameter of sample 2. It must take that sample's place, so
    // the total stays at t.size() instead of growing by one.
    SpTdispBDRYpt* onSample = gridPoint(context, use, t[2]);
    grid->append(onSample);
    use->polyline = grid;

    computeEdgeDisplayPoints(edge.get(), context, 4.0, tol);
    SpTdispPOINTarray* points = displayPointsOf(edge.get());
    ASSERT_EQ(points->count, int32_t(t.size()));
    // The loop leaves out the first and last entries, which are vertex points. Between them each
    // entry has its sample's parameter, and entry 2 alone is a crossing instead of a curve point.
    for (size_t k = 1; k + 1 < t.size(); ++k) {
        SpTdispBDRYpt* p = (*points)[int32_t(k)];
        EXPECT_EQ(p->edgeParam, t[k]);
        EXPECT_EQ(p->flags, k == 2 ? kVLineCrossing : kCurvePoint);
    }
    EXPECT_EQ((*points)[2], onSample);
}

// A ring's curve points carry their parameter on the use's p-curve chain, with the uv there, so the
// ring's readers need not query again. The chain runs through the edge's zigzag at half its speed;
// at a corner the plane normal to the edge holds a whole leg of it, and the query's answer may lie
// a leg off the edge point (at the middle of the leg before): the chain point on the edge point
// stands, at twice the edge parameter.
TEST_F(EdgeDisplayPointsTest, RingCurvePointsKeepTheirChainParameter)
{
    // The chain searches are the algorithms' (a p-curve is only evaluated without them).
    installAlgorithmHooks();
    const double o[3] = {0, 0, 0}, ux[3] = {1, 0, 0}, vy[3] = {0, 1, 0};
    SpTrefHOLDER<SpTdbFACE> face(new SpTdbFACE(makePlanePatch(o, 10, ux, 10, vy), &model.names, nullptr));
    SpTgeomBSPLsrf* plane = face->surface;
    // The patch is 10 units long each way, so du and dv are the parameter steps for one unit of
    // length. A model point (x, y) then has the uv (u0 + x * du, v0 + y * dv).
    const double u0 = plane->rangeStart(0), du = (plane->rangeEnd(0) - u0) / 10.0;
    const double v0 = plane->rangeStart(1), dv = (plane->rangeEnd(1) - v0) / 10.0;
    const double zigzag[] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0};
    double halves[18];
    for (int i = 0; i < 9; ++i) {
        // Nine points at half steps of x retrace the zigzag with the middle of each leg added: y
        // runs 0, 0.5, 1, 0.5 and repeats. Point i = 2 is the corner (1, 1) and i = 4 the corner
        // (2, 0), so a corner at edge parameter k has chain parameter 2k.
        const double x = 0.5 * i, y = i % 4 == 0 ? 0.0 : i % 4 == 2 ? 1.0 : 0.5;
        halves[2 * i] = u0 + x * du;
        halves[2 * i + 1] = v0 + y * dv;
    }
    SpTrefHOLDER<SpTdbVERTEX> a(vertexAt(&model.names, 0, 0)), b(vertexAt(&model.names, 4, 0));
    SpTrefHOLDER<SpTdbEDGE> edge(new SpTdbEDGE(a.get(), b.get(), makePolylineBspline(zigzag, 5, 3, false, 0),
                                               &model.names, nullptr));
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    auto* use = new SpTdbEDGEuse(edge.get(), loop, nullptr, true, &model.names, nullptr, false);
    use->addPcurve(makePolylineBspline(halves, 9, 2, false, 0));
    face->addLoop(loop);
    computeEdgeDisplayPoints(edge.get(), context, 4.0, tol);
    SpTdispBDRYpt* ring = buildFaceBoundaryRing(loop, context, tol);
    ASSERT_NE(ring, nullptr);
    std::vector<double> corners;
    // The walk starts after the ring's first point, the copy for the start vertex. All that follow
    // must be curve points, so the end vertex gets no point from this use. The limit of ten keeps
    // a wrongly linked ring from looping forever.
    for (SpTdispBDRYpt* p = ring->next; p && p != ring && corners.size() < 10; p = p->next) {
        ASSERT_EQ(p->kind(), kCurvePoint);
        corners.push_back(p->edgeParam);
        const double k = p->edgeParam;
        EXPECT_NEAR(p->useParam, 2.0 * k, 1e-9);
        EXPECT_NEAR(p->u, u0 + k * du, 1e-9);
        // For a curve point, position holds v. The zigzag is at y = 1 for odd edge parameters and
        // y = 0 for even ones, so k = 1 and 3 give v0 + dv and k = 2 gives v0.
        EXPECT_NEAR(p->position, v0 + (int(k) % 2) * dv, 1e-9);
    }
    EXPECT_EQ(corners, (std::vector<double>{1, 2, 3}));
}

TEST_F(EdgeDisplayPointsTest, ClosedEdgeHasOneVertexPointAtBothEnds)
{
    // The polyline returns to its first point, and the edge gets the same vertex as start and end.
    // The first and last entries must therefore be one pointer, not two points at equal places.
    const double ring[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0};
    SpTrefHOLDER<SpTdbVERTEX> v(vertexAt(&model.names, 0, 0));
    SpTrefHOLDER<SpTdbEDGE> closed(new SpTdbEDGE(v.get(), v.get(), makePolylineBspline(ring, 4, 3, false, 0),
                                                 &model.names, nullptr));
    computeEdgeDisplayPoints(closed.get(), context, 2.0, tol);
    SpTdispPOINTarray* points = displayPointsOf(closed.get());
    ASSERT_GE(points->count, 2);
    EXPECT_EQ((*points)[0], (*points)[points->count - 1]);
    EXPECT_EQ((*points)[0]->owner, v.get());
}

TEST_F(EdgeDisplayPointsTest, EdgesMeetingAtAVertexOnTwoThreadsShareItsPoint)
{
    SpTworkPOOL pool(true);
    // Which thread reaches the middle vertex first depends on timing, so the race is run twenty
    // times. Each round has new vertices and a new context, so the middle point has to be made
    // afresh every time.
    for (int round = 0; round < 20; ++round) {
        SpTtessCONTEXT shared(40, &pool);
        SpTrefHOLDER<SpTdbVERTEX> middle(vertexAt(&model.names, 0, 0));
        SpTrefHOLDER<SpTdbVERTEX> left(vertexAt(&model.names, -1, 0)), right(vertexAt(&model.names, 1, 0));
        SpTrefHOLDER<SpTdbEDGE> one(lineEdge(&model.names, left.get(), middle.get()));
        SpTrefHOLDER<SpTdbEDGE> two(lineEdge(&model.names, middle.get(), right.get()));
        struct Job {
            SpTdbEDGE* edge;
            SpTtessCONTEXT* context;
        };
        Job jobs[2] = {{one.get(), &shared}, {two.get(), &shared}};
        auto task = [](SpTworkPOOL*, void* item, SpTworkITEM*) {
            auto* job = static_cast<Job*>(item);
            // Each task has its own tolerances, which leaves the context and the middle vertex as
            // what the two tasks share. The jobs live on this stack frame, so waitAll must return
            // before the round ends.
            SpTtolerances own;
            computeEdgeDisplayPoints(job->edge, *job->context, 1.0, own);
        };
        for (Job& job : jobs) pool.submit(task, &job);
        pool.waitAll();
        SpTdispPOINTarray* first = displayPointsOf(one.get());
        SpTdispPOINTarray* second = displayPointsOf(two.get());
        ASSERT_TRUE(first && second);
        EXPECT_EQ((*first)[first->count - 1], (*second)[0]);
        EXPECT_EQ(middle->attributes.size(), 1);
        // Three points are left, middle and right, since the lines add no interior samples. A
        // count of four would mean that both threads had made a point for the middle vertex, even
        // if only one of them was kept.
        EXPECT_EQ(shared.pointCount(), 3);
    }
}

TEST_F(EdgeDisplayPointsTest, VertexWithoutEdgesGetsItsPointOnDemand)
{
    SpTrefHOLDER<SpTdbVERTEX> lonely(vertexAt(&model.names, 3, 3));
    SpTdispBDRYpt* p = vertexPoint(lonely.get(), context);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flags, kVertexPoint);
    // A second request returns the point made by the first, so asking on demand follows the same
    // rule of one point per vertex as computing the edges does.
    EXPECT_EQ(vertexPoint(lonely.get(), context), p);
    double xyz[3];
    ASSERT_TRUE(getBoundaryNodePoint(*p, xyz));
    EXPECT_EQ(xyz[0], 3.0);
}

// The ring of a square loop: each use starts with a copy of its start vertex point carrying the
// use and its p-curve start, then the use's grid points.
TEST_F(EdgeDisplayPointsTest, SquareLoopRingRunsUseByUse)
{
    PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    SpTrefHOLDER<SpTdbLOOP> loop(square.loop);
    std::vector<double> t = sampleParams(square.edges[0]);
    auto* grid = new SpTdispPOINTarray(4);
    SpTdispBDRYpt* crossing = gridPoint(context, square.uses[0], 0.5 * (t[0] + t[1]));
    grid->append(crossing);
    square.uses[0]->polyline = grid;
    for (SpTdbEDGE* e : square.edges) computeEdgeDisplayPoints(e, context, 4.0, tol);

    SpTdispBDRYpt* ring = buildFaceBoundaryRing(square.loop, context, tol);
    const double corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    std::vector<SpTdispBDRYpt*> walked;
    SpTdispBDRYpt* p = ring;
    do {
        walked.push_back(p);
        p = p->next;
    } while (p && p != ring && walked.size() < 20);
    // Four uses give one start point each and the crossing makes five. A use adds no point for its
    // end, because the next use's start point stands for that corner.
    ASSERT_EQ(walked.size(), 5u);
    EXPECT_EQ(walked[1], crossing);
    size_t use = 0;
    for (SpTdispBDRYpt* q : walked) {
        if (q == crossing) continue;
        SCOPED_TRACE(use);
        EXPECT_EQ(q->flags, kVertexPoint);
        EXPECT_EQ(q->ringUse, square.uses[use]);
        EXPECT_EQ(q->u, corners[use][0]);
        EXPECT_EQ(q->position, corners[use][1]);
        // The ring holds a copy and not the vertex's shared point. A point has one next link, one
        // use and one uv, while the vertex may be met by several uses, each with its own.
        EXPECT_NE(q, findAttribute(static_cast<SpTdbVERTEX*>(q->owner)->attributes, "dispBdry").p);
        ++use;
    }
}

// A loop of one vertex use whose vertex ends no edge still gets a ring point.
TEST_F(EdgeDisplayPointsTest, LoneVertexUseMakesItsVertexPoint)
{
    SpTrefHOLDER<SpTdbVERTEX> v(vertexAt(&model.names, 1, 2));
    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(&model.names, nullptr));
    // The p-curve starts and ends at the same uv, (0.25, 0.5), which is where the ring point takes
    // its uv from. With no edge there is nothing more to add, so the single point links to itself,
    // and its leader is the vertex's shared point.
    new SpTdbEDGEuse(v.get(), loop.get(), uvLine(0.25, 0.5, 0.25, 0.5), &model.names, nullptr);
    SpTdispBDRYpt* ring = buildFaceBoundaryRing(loop.get(), context, tol);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->next, ring);
    EXPECT_EQ(ring->u, 0.25);
    EXPECT_EQ(ring->position, 0.5);
    EXPECT_EQ(ring->leader, findAttribute(v->attributes, "dispBdry").p);
}

// A slit loop runs out along edge S and back: both sides of the seam get their own copies.
TEST_F(EdgeDisplayPointsTest, SeamSidesGetSeparateCopies)
{
    SpTrefHOLDER<SpTdbVERTEX> c(vertexAt(&model.names, 0, 0)), d(vertexAt(&model.names, 0, 1));
    SpTrefHOLDER<SpTdbEDGE> seam(lineEdge(&model.names, c.get(), d.get()));
    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(&model.names, nullptr));
    auto* out = new SpTdbEDGEuse(seam.get(), loop.get(), nullptr, true, &model.names, nullptr, false);
    // The outward side runs at u = 1 from v = 0 to 1 and the return side at u = 0 from v = 1 to 0.
    // The same edge thus lies at two places in uv, which one shared point could not carry.
    out->addPcurve(uvLine(1, 0, 1, 1));
    auto* back = new SpTdbEDGEuse(seam.get(), loop.get(), out, false, &model.names, nullptr, false);
    back->addPcurve(uvLine(0, 1, 0, 0));
    ASSERT_TRUE(seam->isSeam());
    computeEdgeDisplayPoints(seam.get(), context, 1.0, tol);
    SpTdispBDRYpt* ring = buildFaceBoundaryRing(loop.get(), context, tol);
    ASSERT_NE(ring, nullptr);
    SpTdispBDRYpt* other = ring->next;
    ASSERT_NE(other, ring);
    EXPECT_EQ(other->next, ring);
    EXPECT_EQ(ring->ringUse, out);
    EXPECT_EQ(other->ringUse, back);
    // The outward use starts at c, and the return use, being reversed, starts at d. The ring
    // therefore has just these two points, each with the u of its own side.
    EXPECT_EQ(ring->owner, c.get());
    EXPECT_EQ(other->owner, d.get());
    EXPECT_EQ(ring->u, 1.0);
    EXPECT_EQ(other->u, 0.0);
    SpTdispPOINTarray* shared = displayPointsOf(seam.get());
    for (SpTdispBDRYpt* q : {ring, other}) EXPECT_TRUE(q != (*shared)[0] && q != (*shared)[1]);
}

TEST_F(EdgeDisplayPointsTest, GridUvAndRingsThatStayNear)
{
    // These arrays belong to the test and are only lent to the sampling. The u values go in as
    // sample parameters of direction 0 and the v values as line parameters of direction 1.
    double us[4] = {0, 0.5, 1.5, 3}, vs[3] = {0, 2, 4};
    SpTmeshINFO sampling;
    sampling.sampleParams[0] = us;
    sampling.sampleCount[0] = 4;
    sampling.lineParams[1] = vs;
    sampling.lineCount[1] = 3;
    struct GridCase {
        uint32_t kind;
        int32_t gridU, gridV;
        double position;
        bool known;
        double u, v;
    };
    for (GridCase c : {GridCase{kVLineCrossing, -1, 1, 0.7, true, 0.7, 2}, GridCase{kULineCrossing, 2, -1, 3.3, true, 1.5, 3.3},
                       GridCase{kGridVertex, 3, 2, 0, true, 3, 4}, GridCase{kGridVertex, 4, 2, 0, false, 0, 0}}) {
        SpTdispBDRYpt p;
        p.flags = c.kind;
        p.gridU = c.gridU;
        p.gridV = c.gridV;
        p.position = c.position;
        double uv[2] = {-1, -1};
        ASSERT_EQ(gridUv(p, sampling, uv), c.known);
        if (!c.known) continue;
        EXPECT_EQ(uv[0], c.u);
        EXPECT_EQ(uv[1], c.v);
    }

    // Rings of curve points with their uv: A, B, a point 1e-6 away, and a vertex point on B.
    const double A[2] = {1, 1}, B[2] = {2, 1};
    auto curvePoint = [&](const double* uv) {
        SpTdispBDRYpt* p = context.newPoint(false);
        p->flags = kCurvePoint;
        p->u = uv[0];
        p->position = uv[1];
        return p;
    };
    const double far[2] = {1 + 1e-6, 1};
    struct RingCase {
        std::vector<const double*> between;
        bool vertexAtB;
        bool stays, touches;
    };
    // Each ring runs from A through the listed points to B. Points exactly on A or B stay near,
    // while one 1e-6 from A already does not. Only the ring with a vertex point between its ends
    // reports a touch. Ten points between the ends are still accepted and eleven are not.
    const RingCase rings[] = {
        {{A, B, A}, false, true, false},
        {{A, far}, false, false, false},
        {{}, true, true, true},
        {{A, A, A, A, A, A, A, A, A, A}, false, true, false},
        {{A, A, A, A, A, A, A, A, A, A, A}, false, false, false}, // eleven points: too long
    };
    for (const RingCase& r : rings) {
        SpTdispBDRYpt* start = curvePoint(A);
        SpTdispBDRYpt* last = start;
        // Each new point is linked behind the last one, and last then moves on to it. The chain
        // ends at end and is not closed, since the check is given both its first and its last
        // point.
        for (const double* uv : r.between) last = last->next = curvePoint(uv);
        if (r.vertexAtB) {
            last = last->next = curvePoint(B);
            last->flags = kVertexPoint;
        }
        SpTdispBDRYpt* end = curvePoint(B);
        last->next = end;
        bool touches = false;
        EXPECT_EQ(ringStaysNear(*start, end, A, B, sampling, nullptr, tol, &touches), r.stays);
        EXPECT_EQ(touches, r.touches);
    }
    // The sampling must not still point at the arrays on the stack when it is destroyed, so they
    // are taken back first.
    sampling.sampleParams[0] = nullptr;
    sampling.lineParams[1] = nullptr;
}

// Grid points on a plane face: one on the edge takes the edge parameter of its surface point,
// one off the edge keeps its use parameter (mirrored for the reversed partner side).
TEST_F(EdgeDisplayPointsTest, GridPointsTakeTheEdgeParameterOfTheirSurfacePoint)
{
    const double o[3] = {0, 0, 0}, ux[3] = {1, 0, 0}, vy[3] = {0, 1, 0};
    SpTrefHOLDER<SpTdbFACE> face(new SpTdbFACE(makePlanePatch(o, 10, ux, 10, vy), &model.names, nullptr));
    PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    face->addLoop(square.loop);
    SpTgeomBSPLsrf* plane = face->surface;
    double u0 = plane->rangeStart(0), u1 = plane->rangeEnd(0), v0 = plane->rangeStart(1);
    // u lines at 1/4 and 3/10 of the plane's 10 units: x = 2.5 and 3 on the bottom edge.
    double us[2] = {u0 + 0.25 * (u1 - u0), u0 + 0.3 * (u1 - u0)};
    SpTmeshINFO sampling;
    sampling.sampleParams[0] = us;
    sampling.sampleCount[0] = 2;
    SpTdbEDGEuse* bottom = square.uses[0];
    SpTgeomBSPLcrv* line = square.edges[0]->curve;
    struct Case {
        int32_t gridU;
        double position; // v on the plane
        double useParam;
        bool projected;
        double x; // expected curve point x when projected
    };
    // One tenth of the patch's v range is one unit above the bottom edge, far enough that the
    // surface point does not count as lying on the edge.
    const double off = v0 + 0.1 * (plane->rangeEnd(1) - v0);
    for (Case c : {Case{0, v0, 0.0, true, 2.5}, Case{1, v0, 0.0, true, 3.0}, Case{0, off, 0.125, false, 0}}) {
        SpTdispBDRYpt p;
        p.flags = kULineCrossing;
        p.gridU = c.gridU;
        p.position = c.position;
        // The case gives the use parameter as a fraction of the line's range. The two points on
        // the edge start at fraction 0, so reaching x = 2.5 or 3 shows that the edge parameter
        // came from the surface point and not from the use parameter.
        p.useParam = line->rangeStart() + c.useParam * (line->rangeEnd() - line->rangeStart());
        double xyz[3];
        EXPECT_EQ(computeEdgeParam(p, bottom, sampling, xyz, tol, 10.0) == 1, c.projected);
        if (!c.projected) {
            EXPECT_EQ(p.edgeParam, p.useParam);
            continue;
        }
        double on[3];
        // The edge parameter is checked by evaluating the curve there, so the test need not know
        // how the line's range maps to its four units of length.
        line->evalDerivs(p.edgeParam, 0, on, false, false);
        EXPECT_NEAR(on[0], c.x, 1e-9);
        EXPECT_NEAR(on[1], 0.0, 1e-9);
    }
    sampling.sampleParams[0] = nullptr;
}
