// Splitting, collapsing and re-homing edges on the unit box: loops stay closed chains of uses,
// the Euler characteristic holds, and every new use's p-curve, mapped through its face's
// surface, follows the 3-D edge curve.
#include "BrepFixtures.h"
#include "geometry/SurfaceFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/SpTdbSHELL.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvxtest;

namespace {

double gap(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// V - E + F of the one-shell body, edges and vertices counted by the walker.
int eulerCharacteristic(const Polyhedron& p)
{
    int v = 0, e = 0;
    SpTdbBREPiter edges, vertices;
    edges.startOnBody(p.body);
    vertices.startOnBody(p.body);
    while (edges.nextEdge()) ++e;
    while (vertices.nextVertex()) ++v;
    return v - e + p.shell->faces.count();
}

// Each use ends where the next one starts.
void expectClosedLoop(const SpTdbLOOP* loop)
{
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();)
        EXPECT_EQ(it.item()->endVertex(), it.item()->getNextInLoop()->startVertex());
}

// The chain spans the edge's range, and at five chain parameters its surface point is the edge
// curve's point at the matching edge parameter.
void expectChainFollowsEdge(SpTdbEDGEuse* use)
{
    SpTgeomBSPLcrv* curve = use->edge()->curve;
    ASSERT_FALSE(use->pcurves.isEmpty());
    const double a = curve->rangeStart(), b = curve->rangeEnd();
    int index = 0;
    EXPECT_NEAR(use->pcurves.head->value->rangeStart(), a, 1e-12);
    EXPECT_NEAR(use->pcurves.head->previous->value->rangeEnd(), b, 1e-12);
    for (int k = 0; k <= 4; ++k) {
        const double s = a + (b - a) * k / 4.0;
        double uv[6], onSurface[3], normal[3], onCurve[6];
        int degenerate = 0;
        use->evalPcurves(s, uv, 0, &index);
        use->getSurface()->evalPointNormal(uv[0], uv[1], onSurface, normal, &degenerate, nullptr);
        curve->evalDerivs(use->edgeParameter(s), 0, onCurve, false, false);
        EXPECT_LT(gap(onSurface, onCurve), 1e-9) << "s " << s;
    }
}

SpTdbLOOP* loopOf(const Polyhedron& p, int face) { return p.faces[static_cast<size_t>(face)]->loops.head->value; }

// The bottom face (0) runs the edge from corner 1 to corner 0 along it; the front face (2) against it.
constexpr int kBottom = 0, kFront = 2;

} // namespace

TEST(EdgeSplitting, SplitSharedEdgeGivesChainsInLoopOrder)
{
    installAlgorithmHooks();
    struct Case {
        std::vector<double> params;
        bool ok;
        std::vector<double> xs; // new vertices along x, in parameter order
    };
    // {0.5, 1.0}: the second cut falls on the end, so only the first is made.
    const Case cases[] = {{{0.75, 0.25}, true, {0.75, 0.25}}, {{0.5, 1.0}, false, {0.5}}, {{0.0, 0.5}, false, {}}};
    for (const Case& c : cases) {
        SpTdbMODEL model;
        Polyhedron p = boxBody(model);
        SpTdbEDGE* edge = p.edges[{0, 1}];
        ASSERT_EQ(edge->start, p.vertices[1]);
        SpTbasicARRAY<SpTdbVERTEX*> vertices;
        SpTbasicARRAY<SpTdbEDGE*> edges;
        EXPECT_EQ(edge->splitAtParameters(c.params.data(), 2, &model, toleranceSettings, &vertices, &edges), c.ok);
        const int made = static_cast<int>(c.xs.size());
        ASSERT_EQ(vertices.count, made);
        EXPECT_EQ(edges.count, made == 0 ? 0 : made + 1);
        for (int i = 0; i < made; ++i) {
            const double expected[3] = {c.xs[static_cast<size_t>(i)], 0, 0};
            EXPECT_LT(gap(vertices[i]->position, expected), 1e-12);
        }
        EXPECT_EQ(eulerCharacteristic(p), 2);
        for (int f : {kBottom, kFront}) {
            SpTdbLOOP* loop = loopOf(p, f);
            EXPECT_EQ(loop->countEdgeUses(), 4 + (made == 0 ? 0 : made));
            expectClosedLoop(loop);
            for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) expectChainFollowsEdge(it.item());
        }
        if (made == 0) continue;
        // Bottom: the new uses follow the parameter order; front: they run against it.
        SpTdbEDGEuse* first = edges[0]->findUseOnFace(p.faces[kBottom]);
        SpTdbEDGEuse* last = edges[edges.count - 1]->findUseOnFace(p.faces[kFront]);
        ASSERT_TRUE(first && last);
        EXPECT_EQ(first->getNextInLoop()->edge(), edges[1]);
        EXPECT_EQ(last->getNextInLoop()->edge(), edges[edges.count - 2]);
        EXPECT_EQ(first->partner, edges[0]->findUseOnFace(p.faces[kFront]));
    }
}

TEST(EdgeSplitting, CollapseMergesVerticesOrRemovesSliverFaces)
{
    {
        SpTdbMODEL model;
        Polyhedron p = boxBody(model);
        SpTdbEDGE* edge = p.edges[{0, 1}];
        SpTdbFACE* faces[2];
        SpTdbLOOP* loops[2];
        edge->collapse(faces, loops);
        EXPECT_TRUE(!faces[0] && !faces[1] && !loops[0] && !loops[1]);
        EXPECT_EQ(loopOf(p, kBottom)->countEdgeUses(), 3);
        EXPECT_EQ(loopOf(p, kFront)->countEdgeUses(), 3);
        for (int f = 0; f < 6; ++f) expectClosedLoop(loopOf(p, f));
        // Equal edge counts: the start (corner 1) goes into the end (corner 0).
        EXPECT_EQ(p.vertices[0]->edges.count(), 4);
        EXPECT_EQ(eulerCharacteristic(p), 2);
    }
    for (uint8_t batch : {uint8_t(0), uint8_t(1)}) {
        SpTdbMODEL model;
        translatorOptions.batchMode = batch;
        LogToString log;
        SpTdbVERTEX* v = vertexAt(&model.names, 1, 2, 3);
        SpTdbEDGE* edge = lineEdge(&model.names, v, v);
        auto* loop = new SpTdbLOOP(&model.names, nullptr);
        new SpTdbEDGEuse(edge, loop, nullptr, true, &model.names, nullptr, false);
        const Corner o = {0, 0, 0}, a = {1, 0, 0}, d = {0, 1, 0};
        auto* face = new SpTdbFACE(loop, quadPlane(o, a, d), &model.names, u"sliver");
        auto* body = new SpTdbBODY(&model, nullptr);
        auto* shell = new SpTdbSHELL(&model.names, nullptr, 2);
        body->addShell(shell);
        shell->addFace(face, true);
        SpTdbFACE* faces[2];
        SpTdbLOOP* loops[2];
        edge->collapse(faces, loops);
        EXPECT_EQ(faces[0], face);
        EXPECT_EQ(loops[0], loop);
        EXPECT_EQ(shell->faces.count(), 0);
        EXPECT_EQ(log.str().find("[Info]:Removed sliver face ") != std::string::npos, batch == 1) << log.str();
        SpTrCOUNT::release(loops[0]);
        SpTrCOUNT::release(faces[0]);
    }
    translatorOptions.batchMode = 1;
}

TEST(EdgeSplitting, RemoveUseAndMoveUseOnto)
{
    SpTdbMODEL model;
    Polyhedron p = boxBody(model);
    SpTdbEDGE* edge = p.edges[{0, 1}];
    SpTdbEDGEuse* first = edge->firstUse;
    SpTdbEDGEuse* other = first->partner;
    SpTrefHOLDER<SpTdbEDGE> hold(edge);
    SpTrefHOLDER<SpTdbEDGEuse> taken(first);
    edge->removeUse(first);
    EXPECT_EQ(edge->firstUse, other);
    EXPECT_EQ(other->partner, nullptr);
    EXPECT_EQ(first->partner, nullptr);
    EXPECT_EQ(first->getEdge(), nullptr);
    first->unlinkFromLoop();

    // Two free edges: one use moves onto the other edge, run the other way.
    for (bool refit : {true, false}) {
        SpTdbMODEL m;
        SpTdbVERTEX* a = vertexAt(&m.names, 0, 0);
        SpTdbVERTEX* b = vertexAt(&m.names, 1, 0);
        SpTdbEDGE* from = lineEdge(&m.names, a, b);
        SpTdbEDGE* onto = lineEdge(&m.names, b, a);
        onto->curve->reparametrize(10, 20, toleranceSettings);
        auto* l1 = new SpTdbLOOP(&m.names, nullptr);
        auto* l2 = new SpTdbLOOP(&m.names, nullptr);
        SpTrefHOLDER<SpTdbLOOP> h1(l1), h2(l2);
        auto* moved = new SpTdbEDGEuse(from, l1, nullptr, true, &m.names, nullptr, false);
        auto* stay = new SpTdbEDGEuse(onto, l2, nullptr, true, &m.names, nullptr, false);
        moved->addPcurve(uvLine(0, 0, 1, 0));
        EXPECT_EQ(from->moveUseOnto(1, onto, refit, toleranceSettings), onto);
        EXPECT_EQ(moved->edge(), onto);
        EXPECT_EQ(moved->partner, stay);
        EXPECT_EQ(stay->partner, moved);
        EXPECT_EQ(moved->sense, 1);
        EXPECT_EQ(moved->startVertex(), a);
        if (refit) {
            ASSERT_EQ(moved->countPcurves(), 1);
            EXPECT_DOUBLE_EQ(moved->pcurves.head->value->rangeStart(), 10.0);
            EXPECT_DOUBLE_EQ(moved->pcurves.head->value->rangeEnd(), 20.0);
        } else {
            EXPECT_TRUE(moved->pcurves.isEmpty());
        }
    }
}

TEST(LoopSplitting, PointSplitsNearbyEdgesOnceAwayFromTheirEnds)
{
    installAlgorithmHooks();
    struct Case {
        double point[3];
        double distance;
        bool split;
    };
    const Case cases[] = {
        {{0.5, 0.0, 0.0}, 0.01, true},    // on the edge shared with the front face
        {{0.5, 0.005, 0.0}, 0.01, true},  // within 2 d of it
        {{0.01, 0.0, 0.0}, 0.01, false},  // within 2 d of the corner
        {{0.5, 0.05, 0.0}, 0.01, false},  // beyond 2 d of every edge
    };
    for (const Case& c : cases) {
        SpTdbMODEL model;
        Polyhedron p = boxBody(model);
        EXPECT_EQ(loopOf(p, kBottom)->splitAtPoint(c.point, &model, c.distance, toleranceSettings, 1.0), c.split);
        const int uses = c.split ? 5 : 4;
        EXPECT_EQ(loopOf(p, kBottom)->countEdgeUses(), uses);
        EXPECT_EQ(loopOf(p, kFront)->countEdgeUses(), uses);
        EXPECT_EQ(eulerCharacteristic(p), 2);
        expectClosedLoop(loopOf(p, kBottom));
        expectClosedLoop(loopOf(p, kFront));
    }
    // Five times the p-curve accuracy, at least 1e-6; unknown accuracy: the same-point distance.
    const double table[][2] = {{1e-8, 1e-6}, {0.001, 0.005}, {0.0, 0.0}, {-1.0, 1e-4}};
    SpTdbEDGEuse use;
    for (const auto& row : table) {
        use.pcurveAccuracy = row[0];
        EXPECT_DOUBLE_EQ(localUseTolerance(&use, toleranceSettings), row[1]) << row[0];
    }
}

TEST(LoopSplitting, CurvesSplitTheEdgesTheyCrossUnlessTheyRunAlongOne)
{
    installAlgorithmHooks();
    // Cutting lines in the bottom face's plane z = 0; the bottom edges run along y = 0 (corners 0
    // and 1) and y = 1 (corners 3 and 2).
    const double tan20 = std::tan(20.0 * 3.141592653589793 / 180.0);
    struct Case {
        double a[2][2];
        double b[2][2]; // unused for count 1
        int count;
        bool tangency;
        bool stopped;
        int bottomUses, frontUses;
    } cases[] = {
        // Across the face: both y = 0 and y = 1 are cut at x = 0.5.
        {{{0.5, -0.5}, {0.5, 1.5}}, {}, 1, false, false, 6, 5},
        // Along the edge y = 0 (meeting the side edges only at their ends): stop, with or without
        // the tangency flag.
        {{{-0.5, 0}, {1.5, 0}}, {}, 1, false, true, 4, 4},
        {{{-0.5, 0}, {1.5, 0}}, {}, 1, true, true, 4, 4},
        // Crossing y = 0 at 20 degrees: shallow, so a stop only with the tangency flag.
        {{{0.2, -0.3 * tan20}, {0.8, 0.3 * tan20}}, {}, 1, true, true, 4, 4},
        {{{0.2, -0.3 * tan20}, {0.8, 0.3 * tan20}}, {}, 1, false, false, 5, 5},
        // Two cutters across y = 0: one edge cut twice.
        {{{0.3, -0.5}, {0.3, 0.5}}, {{0.6, -0.5}, {0.6, 0.5}}, 2, false, false, 6, 6},
    };
    for (const Case& c : cases) {
        SpTdbMODEL model;
        Polyhedron p = boxBody(model);
        auto line = [](const double (&ends)[2][2]) {
            const double s[3] = {ends[0][0], ends[0][1], 0.0}, e[3] = {ends[1][0], ends[1][1], 0.0};
            return SpTrefHOLDER<SpTgeomBSPLcrv>(makeLineBspline(s, e, 1, 3, false));
        };
        SpTrefHOLDER<SpTgeomBSPLcrv> a = line(c.a), b = line(c.b);
        const size_t at = static_cast<size_t>(&c - cases);
        EXPECT_EQ(loopOf(p, kBottom)->splitAtCurves(c.count, a.get(), b.get(), &model, c.tangency, toleranceSettings),
                  c.stopped)
            << at;
        EXPECT_EQ(loopOf(p, kBottom)->countEdgeUses(), c.bottomUses) << at;
        EXPECT_EQ(loopOf(p, kFront)->countEdgeUses(), c.frontUses) << at;
        EXPECT_EQ(eulerCharacteristic(p), 2) << at;
        expectClosedLoop(loopOf(p, kBottom));
        // The new vertices lie where the cutters cross y = 0.
        for (SpTpLiter<SpTdbEDGEuse> it(loopOf(p, kFront)->uses); it.advance();) {
            const double* v = it.item()->startVertex()->position;
            if (v[2] != 0.0 || v[0] == 0.0 || v[0] == 1.0) continue;
            const double x = v[0];
            EXPECT_TRUE(std::fabs(x - 0.5) < 1e-9 || std::fabs(x - 0.3) < 1e-9 || std::fabs(x - 0.6) < 1e-9) << x;
            EXPECT_NEAR(v[1], 0.0, 1e-9);
        }
    }
}

TEST(LoopSplitting, CuttersAlongASeamPassItBy)
{
    installAlgorithmHooks();
    // The cylinder of radius 1 and height 2 bounded by its natural loop: the seam x = 1, y = 0 is
    // used twice, the circles at z = 0 and z = 2 start and end on it.
    const double along[2][3] = {{1, 0, -1}, {1, 0, 3}};
    const double away[2][3] = {{5, 5, -1}, {5, 5, 3}};
    struct Case {
        const double (*a)[3];
        const double (*b)[3];
        int count;
        bool stopped;
    } cases[] = {
        // One cutter: a seam use whose p-curve is a u iso-line at a u end is not cut by it.
        {along, nullptr, 1, false},
        // Two cutters: the first passes by seams at a v end only, the second any u iso-line.
        {along, away, 2, true},
        {away, along, 2, false},
    };
    for (const Case& c : cases) {
        SpTdbMODEL model;
        SpTrefHOLDER<SpTgeomBSPLsrf> surface(makeCylinder(1.0, 2.0));
        SpTdbLOOP* loop = brepHooks.makeSurfaceBoundaryLoop(*surface, toleranceSettings, 1e-6, &model.names);
        SpTrefHOLDER<SpTdbFACE> face(new SpTdbFACE(loop, surface.get(), &model.names, nullptr));
        auto line = [](const double (*ends)[3]) {
            return SpTrefHOLDER<SpTgeomBSPLcrv>(ends ? makeLineBspline(ends[0], ends[1], 1, 3, false) : nullptr);
        };
        SpTrefHOLDER<SpTgeomBSPLcrv> a = line(c.a), b = line(c.b);
        const int uses = loop->countEdgeUses();
        EXPECT_EQ(loop->splitAtCurves(c.count, a.get(), b.get(), &model, false, toleranceSettings), c.stopped)
            << &c - cases;
        EXPECT_EQ(loop->countEdgeUses(), uses) << &c - cases;
    }
}

TEST(LoopSplitting, GapsAfterListedUsesAreBridged)
{
    SpTdbMODEL model;
    Polyhedron p = boxBody(model);
    SpTdbLOOP* bottom = loopOf(p, kBottom);
    SpTdbEDGEuse* first = bottom->uses.head->value;
    SpTdbEDGEuse* second = first->getNextInLoop();
    double start[3];
    second->getPcurveStart(start);
    start[1] += 0.25;
    second->setPcurveStart(start);
    SpTbasicARRAY<SpTdbEDGEuse*> uses(1);
    SpTbasicARRAY<int32_t> sides(1);
    uses.append(first);
    sides.append(3);
    closeGapsAfterUses(uses, sides);
    SpTdbEDGEuse* bridge = first->getNextInLoop();
    ASSERT_TRUE(bridge->isVertexUse());
    EXPECT_EQ(bridge->getNextInLoop(), second);
    double end[3];
    bridge->getPcurveEnd(end);
    EXPECT_EQ(end[1], start[1]);
    EXPECT_EQ(bottom->countEdgeUses(), 4);
}

TEST(EdgeQueries, PcurveDeviationSamplesTheChainsAgainstTheCurve)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    Polyhedron p = boxBody(model);
    SpTdbEDGE* edge = p.edges[{0, 1}];
    for (int which : {1, 2, 3}) EXPECT_NEAR(edge->maxPcurveDeviation(which, toleranceSettings), 0.0, 1e-9) << which;
    // The bottom use's chain moved 0.1 across the edge on a unit plane: every sample is 0.1 off.
    SpTdbEDGEuse* bottom = edge->findUseOnFace(p.faces[kBottom]);
    SpTgeomBSPLcrv* chain = bottom->pcurves.head->value;
    for (int i = 0; i <= chain->knotVector.n; ++i) {
        double pt[3];
        chain->getControlPoint(i, pt);
        pt[0] += 0.1;
        chain->setControlPoint(i, pt);
    }
    chain->clearCaches(true);
    const int whichBottom = bottom == edge->firstUse ? 1 : 2;
    EXPECT_NEAR(edge->maxPcurveDeviation(whichBottom, toleranceSettings), 0.1, 1e-9);
    EXPECT_NEAR(edge->maxPcurveDeviation(3 - whichBottom, toleranceSettings), 0.0, 1e-9);
    EXPECT_NEAR(edge->maxPcurveDeviation(3, toleranceSettings), 0.1, 1e-9);
    bottom->clearPcurves();
    EXPECT_EQ(edge->maxPcurveDeviation(whichBottom, toleranceSettings), -1.0);
}
