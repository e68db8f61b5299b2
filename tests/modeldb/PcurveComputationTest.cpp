// Edge-use chains projected from their edges: bodies stripped of their p-curves get them back,
// checked by mapping chain points through the surface onto the edge curve; an apex edge reports
// its collapse; the projection from a start point leaves a turned edge curve as it was, even when
// it throws; the side a chain runs along or stands for, and straight chains, on a unit square.
#include "BrepFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/NaturalBoundary.h"
#include "foundation/SpTtolerances.h"
#include "geometry/RevolutionPatches.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/TopologyHooks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace qvxtest;

namespace {

const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};

double gap(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

std::vector<SpTdbEDGEuse*> usesOf(const SpTdbBODY* body)
{
    std::vector<SpTdbEDGEuse*> out;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) out.push_back(u.item());
    return out;
}

// The largest distance, over 21 chain parameters across the chain, between the surface point of
// the chain and the edge curve's point at the matching edge parameter; the chain's ends against
// the use's vertices as well.
double chainStray(SpTdbEDGEuse* use)
{
    SpTgeomBSPLsrf* surface = use->getSurface();
    SpTgeomBSPLcrv* curve = use->edge()->curve;
    const double a = use->pcurves.head->value->rangeStart(), b = use->pcurves.head->previous->value->rangeEnd();
    double largest = 0.0;
    for (int k = 0; k <= 20; ++k) {
        const double s = a + (b - a) * k / 20.0;
        double uv[6], onSurface[3], normal[3], onCurve[6];
        int degenerate = 0, index = 0;
        use->evalPcurves(s, uv, 0, &index);
        surface->evalPointNormal(uv[0], uv[1], onSurface, normal, &degenerate, nullptr);
        curve->evalDerivs(use->edgeParameter(s), 0, onCurve, false, false);
        largest = std::max(largest, gap(onSurface, onCurve));
        if (k == 0) largest = std::max(largest, gap(onSurface, use->startVertex()->position));
        if (k == 20) largest = std::max(largest, gap(onSurface, use->endVertex()->position));
    }
    return largest;
}

// The bytes that describe a curve: its knots and control points.
std::vector<double> curveData(const SpTgeomBSPLcrv& c)
{
    const double* k = c.knots();
    std::vector<double> out(k, k + c.n() + c.degree() + 2);
    out.insert(out.end(), c.points, c.points + (c.n() + 1) * c.dim);
    return out;
}

struct Shape {
    const char* what;
    std::function<SpTgeomBSPLsrf*(SpTtolerances&)> make;
};

// The closed and open surfaces of revolution with their natural boundaries: seams used twice,
// poles as vertex uses.
std::vector<Shape> revolvedShapes()
{
    return {
        {"cylinder",
         [](SpTtolerances&) {
             const double p0[3] = {2, 0, 0}, p1[3] = {2, 0, 5};
             return makeRevolvedLineSurface(O, Z, p0, p1);
         }},
        {"cone",
         [](SpTtolerances&) {
             const double apex[3] = {0, 0, 4}, rim[3] = {3, 0, 0};
             return makeRevolvedLineSurface(O, Z, apex, rim);
         }},
        {"sphere", [](SpTtolerances& tol) { return makeFullSphereSurface(O, Z, X, 2.5, tol); }},
        {"torus", [](SpTtolerances&) { return makeFullTorusSurface(O, Z, X, X, 10, 2); }},
    };
}

class PcurveComputation : public ::testing::Test {
protected:
    void SetUp() override { installAlgorithmHooks(); }

    // Strips every edge use's chain, computes each again and checks it against its edge.
    void expectChainsComeBack(SpTdbBODY* body, const char* what)
    {
        const double tolerance = tol.currentAccuracy() * SpTdbBODY::largestExtent(body);
        const int scales = tol.scaleStack.count, accuracies = tol.accuracyStack.count;
        std::vector<SpTdbEDGEuse*> uses = usesOf(body);
        // Each given chain runs along a side of its face's rectangle; a seam's two uses along
        // opposite sides.
        std::vector<int> sides;
        for (SpTdbEDGEuse* use : uses) {
            sides.push_back(use->findSurfaceBoundary(1e-6, tol));
            if (!use->isVertexUse()) use->clearPcurves();
        }
        for (size_t i = 0; i < uses.size(); ++i) {
            SpTdbEDGEuse* use = uses[i];
            if (use->isVertexUse()) continue;
            const std::vector<double> edgeCurve = curveData(*use->edge()->curve);
            EXPECT_EQ(use->computePcurve(use->loop->largestExtent(), tol), 1) << what;
            EXPECT_EQ(curveData(*use->edge()->curve), edgeCurve) << what << ": the projection works on a copy";
            ASSERT_FALSE(use->pcurves.isEmpty()) << what;
            EXPECT_LT(chainStray(use), tolerance) << what;
            EXPECT_GE(sides[i], 0) << what;
            EXPECT_EQ(use->findSurfaceBoundary(1e-6, tol), sides[i]) << what;
        }
        for (SpTdbEDGEuse* use : uses) {
            if (use->isVertexUse()) continue;
            const double deviation = use->edge()->maxPcurveDeviation(3, tol);
            EXPECT_GE(deviation, 0.0) << what;
            EXPECT_LT(deviation, tolerance) << what;
        }
        EXPECT_EQ(tol.scaleStack.count, scales) << what;
        EXPECT_EQ(tol.accuracyStack.count, accuracies) << what;
    }

    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(PcurveComputation, StrippedBodiesGetEveryChainBack)
{
    Polyhedron box = boxBody(model, 2, 3, 1);
    expectChainsComeBack(box.body, "box");
    for (const Shape& s : revolvedShapes()) {
        SpTgeomBSPLsrf* surface = s.make(tol);
        ASSERT_NE(surface, nullptr) << s.what;
        SpTrefHOLDER<SpTgeomBSPLsrf> hold(surface);
        SpTdbLOOP* loop = makeSurfaceBoundaryLoop(*surface, tol, surface->largestExtent(), &model.names);
        auto* face = new SpTdbFACE(loop, surface, &model.names, nullptr);
        SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));
        expectChainsComeBack(body.get(), s.what);
    }
}

TEST_F(PcurveComputation, ExistingChainsAreKept)
{
    Polyhedron box = boxBody(model);
    SpTdbEDGEuse* use = box.faces[0]->loops.head->value->uses.head->value;
    SpTgeomBSPLcrv* before = use->pcurves.head->value;
    EXPECT_EQ(use->computePcurve(1.0, tol), 1);
    EXPECT_EQ(use->projectPcurve(1e-6, O, tol), 1);
    EXPECT_EQ(use->countPcurves(), 1);
    EXPECT_EQ(use->pcurves.head->value, before);
}

// Stands between computePcurve and the installed projection, adding status bits to its answers.
struct ProjectionSpy {
    ProjectionSpy()
    {
        real = topologyHooks.computePcurveOnSurface;
        topologyHooks.computePcurveOnSurface = spy;
    }
    ~ProjectionSpy()
    {
        topologyHooks.computePcurveOnSurface = real;
        added = 0;
    }
    static int spy(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance, double size,
                   SpTrefARRAY<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double* error)
    {
        return real(curve, surface, tolerance, size, out, tol, error) | added;
    }
    static inline decltype(topologyHooks.computePcurveOnSurface) real = nullptr;
    // Status bits added to every answer.
    static inline int added = 0;
};

// A cone whose apex is an edge in place of the pole's vertex use: a closed triangle a few
// millionths across, which the projection meets with a direction at the pole.
TEST_F(PcurveComputation, AnApexEdgeReportsItsCollapse)
{
    const double apex[3] = {0, 0, 4}, rim[3] = {3, 0, 0};
    SpTgeomBSPLsrf* surface = makeRevolvedLineSurface(O, Z, apex, rim);
    SpTrefHOLDER<SpTgeomBSPLsrf> hold(surface);
    SpTdbLOOP* loop = makeSurfaceBoundaryLoop(*surface, tol, surface->largestExtent(), &model.names);
    auto* face = new SpTdbFACE(loop, surface, &model.names, nullptr);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));
    SpTdbEDGEuse* pole = nullptr;
    for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();)
        if (u.item()->isVertexUse()) pole = u.item();
    ASSERT_NE(pole, nullptr);
    SpTdbVERTEX* top = pole->vertex();
    ASSERT_LT(gap(top->position, apex), 1e-9);
    // The cone's radius is three quarters of the depth below the apex.
    const double d = 4e-6, corners[4][3] = {{0, 0, 4}, {0.75 * d, 0, 4 - d}, {0, 0.75 * d, 4 - d}, {0, 0, 4}};
    auto* point = new SpTdbEDGE(top, top, makePolylineBspline(corners[0], 4, 3, false, 0), &model.names, nullptr);
    auto* use = new SpTdbEDGEuse(point, pole->ringNode, nullptr, true, &model.names, nullptr);
    pole->unlinkFromLoop();
    ProjectionSpy spy;
    const int result = use->computePcurve(loop->largestExtent(), tol);
    EXPECT_EQ(result & kEdgeCollapsed, kEdgeCollapsed) << std::hex << result;
    // Edges of real length keep their result when the projection reports a start at the pole.
    ProjectionSpy::added = kEdgeCollapsed;
    for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) {
        if (u.item() == use) continue;
        u.item()->clearPcurves();
        EXPECT_EQ(u.item()->computePcurve(loop->largestExtent(), tol), 1);
    }
    use->clearPcurves();
    EXPECT_EQ(use->computePcurve(loop->largestExtent(), tol), result);
}

// Restores the hook it replaced.
struct HookSwap {
    decltype(topologyHooks.computePcurveFromStart) saved = topologyHooks.computePcurveFromStart;
    ~HookSwap() { topologyHooks.computePcurveFromStart = saved; }
};

// Where the projection saw the curve start.
double seenStart[3];

TEST_F(PcurveComputation, ProjectionFromAStartLeavesTheEdgeCurveAsItWas)
{
    // A circle of a cylinder, turned so that its use runs against it.
    const double p0[3] = {2, 0, 0}, p1[3] = {2, 0, 5};
    SpTgeomBSPLsrf* surface = makeRevolvedLineSurface(O, Z, p0, p1);
    SpTrefHOLDER<SpTdbFACE> face(makeFaceFromSurface(surface, tol, &model.names, nullptr));
    ASSERT_TRUE(face);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face.get(), &model, nullptr));
    SpTdbEDGEuse* reversed = nullptr;
    for (SpTdbEDGEuse* use : usesOf(body.get()))
        if (!use->isVertexUse() && !use->edge()->isSeam()) reversed = use;
    ASSERT_NE(reversed, nullptr);
    if (reversed->sense == 0) reversed->edge()->reverse();
    ASSERT_EQ(reversed->sense, 1);
    SpTgeomBSPLcrv* curve = reversed->edge()->curve;
    // A knot range whose mirror image does not come back exactly when reversed twice.
    curve->reparametrize(0.1, 0.7, tol);
    const std::vector<double> before = curveData(*curve);
    double startUv[3];
    reversed->pcurves.head->value->getStartPoint(startUv);
    reversed->clearPcurves();
    EXPECT_EQ(reversed->projectPcurve(1e-3, startUv, tol), 1);
    EXPECT_EQ(curveData(*curve), before);
    ASSERT_FALSE(reversed->pcurves.isEmpty());
    EXPECT_LT(chainStray(reversed), 1e-3);

    // The projection sees the curve turned to run with the use, and a throw restores it.
    HookSwap swap;
    topologyHooks.computePcurveFromStart = [](SpTgeomBSPLcrv& c, SpTgeomBSPLsrf&, double, SpTtolerances&, double,
                                              SpTrefARRAY<SpTgeomBSPLcrv>&, const double*) -> int {
        c.getStartPoint(seenStart);
        throw std::runtime_error("projection");
    };
    reversed->clearPcurves();
    EXPECT_THROW(reversed->projectPcurve(1e-3, startUv, tol), std::runtime_error);
    EXPECT_LT(gap(seenStart, reversed->startVertex()->position), 1e-12);
    EXPECT_EQ(curveData(*curve), before);
    EXPECT_TRUE(reversed->pcurves.isEmpty());
}

} // namespace

namespace {

using UV = std::array<double, 2>;

// A Bezier piece of degree count - 1 over [0, 1] through the (u, v) control points.
SpTgeomBSPLcrv* bezier(const std::vector<UV>& points)
{
    const int n = static_cast<int>(points.size()) - 1;
    auto* c = new SpTgeomBSPLcrv(n, n, 1, 1);
    for (int i = 0; i <= n; ++i) {
        c->knots()[i] = 0.0;
        c->knots()[n + 1 + i] = 1.0;
        c->controlPoint(i)[0] = points[static_cast<size_t>(i)][0];
        c->controlPoint(i)[1] = points[static_cast<size_t>(i)][1];
    }
    return c;
}

// One use of a loop around the unit square of a plane face whose parameters are x and y.
class UnitSquareUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        face.reset(new SpTdbFACE(square.loop, makePlanePatch(O, 1.0, X, 1.0, Y), &model.names, nullptr));
        use = square.uses[0];
        ASSERT_EQ(face->surface->rangeStart(0), 0.0);
        ASSERT_EQ(face->surface->rangeEnd(1), 1.0);
    }
    void setChain(const std::vector<std::vector<UV>>& pieces)
    {
        use->clearPcurves();
        for (const auto& piece : pieces) use->addPcurve(bezier(piece));
    }

    SpTdbMODEL model;
    SpTtolerances tol;
    SpTrefHOLDER<SpTdbFACE> face;
    SpTdbEDGEuse* use = nullptr;
};

TEST_F(UnitSquareUse, TheSideAChainRunsAlong)
{
    struct Case {
        const char* what;
        std::vector<std::vector<UV>> chain;
        int side;
    } cases[] = {
        {"along v = vmin from a corner", {{{0, 0}, {0.5, 0}, {1, 0}}}, 0},
        {"one straight piece along u = umax", {{{1, 0}, {1, 1}}}, 1},
        {"two pieces along v = vmax", {{{0.8, 1}, {0.4, 1}}, {{0.4, 1}, {0.1, 1}}}, 2},
        {"along u = umin into a corner", {{{0, 0.7}, {0, 0}}}, 3},
        {"diagonal", {{{0, 0}, {1, 1}}}, -1},
        {"inside", {{{0.2, 0.3}, {0.6, 0.3}}}, -1},
        {"bulging off the side between its ends", {{{0, 0}, {0.5, 0.5}, {1, 0}}}, -1},
        {"round a corner", {{{0.5, 0}, {1, 0}}, {{1, 0}, {1, 0.5}}}, -1},
        {"a straight piece leaving the side in its middle", {{{0, 0}, {0.5, 0.0}, {0.5, 0.5}, {1, 0}}}, -1},
        {"staying at a corner: the v side first", {{{0, 0}, {0, 0}}}, 0},
        {"a step up within the corner: the u side by its chord", {{{0, 0}, {0, 1e-7}}}, 3},
    };
    for (const Case& c : cases) {
        setChain(c.chain);
        EXPECT_EQ(use->findSurfaceBoundary(1e-6, tol), c.side) << c.what;
    }
}

TEST_F(UnitSquareUse, TheSideAPoleChainStandsFor)
{
    struct Case {
        UV from, to;
        int side;
    } cases[] = {
        {{0, 0}, {1, 0}, 0}, {{1, 1}, {0, 1}, 2}, {{0.2, 0.9}, {0.8, 0.95}, 2},
        {{0, 1}, {0, 0}, 3}, {{1, 0}, {1, 1}, 1}, {{0.4, 0.2}, {0.45, 0.9}, 3},
    };
    for (const Case& c : cases) {
        setChain({{c.from, c.to}});
        EXPECT_EQ(use->degenerateSide(), c.side) << c.from[0] << " " << c.from[1];
    }
}

TEST_F(UnitSquareUse, StraightChains)
{
    struct Case {
        const char* what;
        std::vector<std::vector<UV>> chain;
        bool straight;
    } cases[] = {
        {"empty", {}, true},
        {"two pieces on one line", {{{0, 0}, {0.5, 0.5}}, {{0.5, 0.5}, {0.75, 0.75}, {1, 1}}}, true},
        {"running back along the line", {{{0, 0}, {1, 0}}, {{1, 0}, {0.5, 0}}}, true},
        {"a point piece between", {{{0, 0}, {0.5, 0}}, {{0.5, 0}, {0.5, 0}}, {{0.5, 0}, {1, 0}}}, true},
        {"a corner", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}}, false},
        {"a kink of a thousandth", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0.001}}}, false},
        {"a curved piece", {{{0, 0}, {0.5, 0.5}, {1, 0}}}, false},
    };
    for (const Case& c : cases) {
        setChain(c.chain);
        EXPECT_EQ(use->isStraightPcurveChain(), c.straight) << c.what;
    }
}

// The bottom face of the unit box (z = 0) and the use of its edge from corner 0 to corner 1.
struct BottomEdge {
    explicit BottomEdge(SpTdbMODEL& model) : box(boxBody(model))
    {
        edge = box.edges[{0, 1}];
        use = edge->findUseOnFace(box.faces[0]);
        which = use == edge->firstUse ? 1 : 2;
    }
    Polyhedron box;
    SpTdbEDGE* edge = nullptr;
    SpTdbEDGEuse* use = nullptr;
    int which = 0;
};

TEST(PcurveDeviation, AKeptSplitChainIsMeasuredInPlaceOfTheUsesOwn)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    BottomEdge b(model);
    SpTgeomBSPLcrv* own = b.use->pcurves.head->value;
    auto* kept = new SpTsplitPCURVES;
    kept->pieces.append(new SpTgeomBSPLcrv(*own));
    // The use's own chain moves 0.1 across the edge on the unit plane.
    for (int i = 0; i <= own->n(); ++i) own->controlPoint(i)[0] += 0.1;
    own->clearCaches(true);
    EXPECT_NEAR(b.edge->maxPcurveDeviation(b.which, toleranceSettings), 0.1, 1e-9);
    addAttribute(b.use->attributes, "splPscs", kAttriPointer, SpTattriVALUE::ofPointer(kept));
    EXPECT_NEAR(b.edge->maxPcurveDeviation(b.which, toleranceSettings), 0.0, 1e-9);
    EXPECT_NEAR(b.edge->maxPcurveDeviation(3, toleranceSettings), 0.0, 1e-9);
    ASSERT_EQ(b.use->countPcurves(), 1);
    EXPECT_EQ(b.use->pcurves.head->value, own) << "the own chain is back";
    ASSERT_EQ(kept->pieces.count(), 1);
    EXPECT_NE(kept->pieces.head->value, own);
    // The attribute does not own the record.
    removeAttribute(b.use->attributes, "splPscs");
    delete kept;
}

TEST(PcurveDeviation, AFaceSurfaceKeptAsideIsTheOneEvaluated)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    BottomEdge b(model);
    // The bottom plane lifted by 0.2 along z, over the same parameters.
    const Corner o{0, 0, 0.2}, a{0, 1, 0.2}, d{1, 0, 0.2};
    SpTrefHOLDER<SpTgeomBSPLsrf> lifted(quadPlane(o, a, d));
    double p[3], normal[3], expected[3] = {0.5, 0.5, 0.2};
    int degenerate = 0;
    lifted->evalPointNormal(0.5, 0.5, p, normal, &degenerate, nullptr);
    ASSERT_LT(gap(p, expected), 1e-12) << "the lifted plane has the bottom face's parameters";
    addAttribute(b.box.faces[0]->attributes, "acsSORsv", kAttriCounted, SpTattriVALUE::ofCounted(lifted.get()));
    EXPECT_EQ(b.use->evaluationSurface(), lifted.get());
    EXPECT_NEAR(b.edge->maxPcurveDeviation(b.which, toleranceSettings), 0.2, 1e-9);
    EXPECT_NEAR(b.edge->maxPcurveDeviation(3 - b.which, toleranceSettings), 0.0, 1e-9);
    removeAttribute(b.box.faces[0]->attributes, "acsSORsv");
    EXPECT_EQ(b.use->evaluationSurface(), b.box.faces[0]->surface);
}

} // namespace
