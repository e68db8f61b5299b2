// Loops on the plane z = 0 (u = x, v = y) whose edges leave a vertex along each other: an edge
// that wanders across its neighbour by 4e-4 before it turns off is moved back onto its side, a
// loop that only turns at its vertices is left alone.
#include "../modeldb/TopologyFixtures.h"
#include "TopologyTest.h"
#include "algorithms/LoopCuspUntwisting.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTdbFACE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace qvxtest;

namespace {

using UV = std::array<double, 2>;

// A wire of the ground end of a spring: from (0, 0) up along u = 0, 4e-4 to either side of it,
// then off to (3, 3). A clamped quadratic over [0, 5].
const std::vector<UV> kWanderer = {{0, 0}, {0, 0.3}, {-0.0004, 0.7}, {0.0002, 1.1}, {-0.0003, 1.5}, {0.3, 2.2}, {3, 3}};

SpTgeomBSPLcrv* quadratic(std::vector<UV> points, bool reversed)
{
    if (reversed) std::reverse(points.begin(), points.end());
    const int n = int(points.size()) - 1;
    auto* c = new SpTgeomBSPLcrv(n, 2, 1, 1);
    double* k = c->knots();
    for (int i = 0; i <= n + 3; ++i) k[i] = std::clamp(i - 2, 0, n - 1);
    for (int i = 0; i <= n; ++i) {
        const double p[3] = {points[size_t(i)][0], points[size_t(i)][1], 0.0};
        c->setControlPoint(i, p);
    }
    return c;
}

std::vector<UV> samples(SpTgeomBSPLcrv& c)
{
    std::vector<UV> out;
    for (int i = 0; i <= 2000; ++i) {
        double P[3];
        c.evalDerivs(c.rangeStart() + (c.rangeEnd() - c.rangeStart()) * i / 2000.0, 0, P, false, false);
        out.push_back({P[0], P[1]});
    }
    return out;
}

class LoopCuspUntwistingTest : public TopologyTest {
protected:
    // The face over [0, 4] x [0, 4] with one loop through the corners, each use's p-curve given.
    SpTdbLOOP* loop(const std::vector<UV>& corners, const std::vector<SpTgeomBSPLcrv*>& pcurves)
    {
        const double o[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
        SpTdbFACE* face = keep(new SpTdbFACE(makePlanePatch(o, 4.0, U, 4.0, V), names, nullptr));
        auto* l = new SpTdbLOOP(names, nullptr);
        face->addLoop(l);
        std::vector<SpTdbVERTEX*> vertices;
        for (const UV& c : corners) vertices.push_back(vertexAt(names, c[0], c[1]));
        for (size_t i = 0; i < corners.size(); ++i) {
            auto* edge = new SpTdbEDGE(vertices[i], vertices[(i + 1) % corners.size()], nullptr, names, nullptr);
            auto* use = new SpTdbEDGEuse(edge, l, nullptr, true, names, nullptr, false);
            use->addPcurve(pcurves[i]);
        }
        return l;
    }
    int untwist(SpTdbLOOP* l)
    {
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(4.0); // a linear accuracy of 4 x 8e-5
        return untwistLoopCusps(*l, tol);
    }
};

// The sliver between the wanderer and the straight edge it leaves (0, 0) with lies in the face
// (an outer loop, the wanderer after the straight edge) or outside it (a hole run the other way,
// the wanderer before it). Either way the wanderer must keep off u = 0 but at (0, 0): the straight
// edge, one span with both ends on vertices, cannot bend.
TEST_F(LoopCuspUntwistingTest, AWandererKeepsToTheSideItTurnsOffTo)
{
    for (bool hole : {false, true}) {
        SCOPED_TRACE(hole ? "hole" : "outer loop");
        SpTgeomBSPLcrv* wanderer = quadratic(kWanderer, hole);
        SpTgeomBSPLcrv* straight = hole ? uvLine(0, 0, 0, 4) : uvLine(0, 4, 0, 0);
        SpTdbLOOP* l = hole ? loop({{0, 0}, {0, 4}, {3, 3}}, {straight, uvLine(0, 4, 3, 3), wanderer})
                            : loop({{0, 0}, {3, 3}, {0, 4}}, {wanderer, uvLine(3, 3, 0, 4), straight});
        const std::vector<UV> before = samples(*wanderer);
        int crossingsBefore = 0;
        for (size_t i = 1; i + 1 < before.size(); ++i) crossingsBefore += before[i][0] <= 0.0 ? 1 : 0;
        ASSERT_GT(crossingsBefore, 0);

        EXPECT_EQ(untwist(l), 1);
        const std::vector<UV> after = samples(*wanderer);
        double moved = 0.0;
        for (size_t i = 0; i < after.size(); ++i) {
            const bool end = i == 0 || i + 1 == after.size();
            if (!end) {
                EXPECT_GT(after[i][0], 0.0) << "v " << after[i][1];
            }
            moved = std::max(moved, std::hypot(after[i][0] - before[i][0], after[i][1] - before[i][1]));
        }
        EXPECT_EQ(after.front(), before.front());
        EXPECT_EQ(after.back(), before.back());
        // Within a few linear accuracies of where it was.
        EXPECT_LT(moved, 1e-3);
        double P[3];
        straight->getControlPoint(1, P);
        EXPECT_EQ(P[0], 0.0);
    }
}

// Corners that turn, and edges that meet along each other without crossing: nothing moves.
TEST_F(LoopCuspUntwistingTest, LoopsThatDoNotTwistAreLeft)
{
    PolygonLoop square = polygonLoop(names, {{0, 0}, {3, 0}, {3, 3}, {0, 3}});
    const double o[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    SpTdbFACE* face = keep(new SpTdbFACE(makePlanePatch(o, 4.0, U, 4.0, V), names, nullptr));
    face->addLoop(square.loop);
    EXPECT_EQ(untwist(square.loop), 0);

    std::vector<UV> clear = kWanderer;
    for (size_t i = 1; i + 1 < clear.size(); ++i) clear[i][0] = std::fabs(clear[i][0]) + 0.001;
    SpTgeomBSPLcrv* wanderer = quadratic(clear, false);
    SpTdbLOOP* l = loop({{0, 0}, {3, 3}, {0, 4}}, {wanderer, uvLine(3, 3, 0, 4), uvLine(0, 4, 0, 0)});
    const std::vector<UV> before = samples(*wanderer);
    EXPECT_EQ(untwist(l), 0);
    EXPECT_EQ(samples(*wanderer), before);
}

} // namespace
