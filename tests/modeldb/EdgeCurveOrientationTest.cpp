// Edge curves turned to their vertices: kept when an end is on its own vertex, turned when the
// ends sit at (or are nearer) the opposite vertices, left alone on an edge of one vertex.
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using P3 = std::array<double, 3>;

TEST(EdgeCurveOrientation, CurveTurnedToItsVertices)
{
    struct Case {
        P3 s, e, a, b;
        bool sameVertex;
        bool reversed;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 0}, {9, 0, 0}, {0, 0, 0}, {10, 0, 0}, false, false, "start on its vertex"},
        {{10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, false, true, "ends on the opposite vertices"},
        {{9.9, 0, 0}, {0.1, 0, 0}, {0, 0, 0}, {10, 0, 0}, false, true, "ends nearer the opposite vertices"},
        {{4, 0, 0}, {6, 0, 0}, {0, 0, 0}, {10, 0, 0}, false, false, "nearer its own vertices"},
        {{7, 0, 0}, {1, 0, 0}, {0, 0, 0}, {10, 0, 0}, false, true, "end nearest the start vertex"},
        {{10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, true, false, "one vertex at both ends"},
    };
    for (const Case& c : cases) {
        SpTdbMODEL model;
        auto* curve = new SpTgeomBSPLcrv(1, 1, 1, 0);
        const double knots[4] = {0, 0, 1, 1};
        std::copy(knots, knots + 4, curve->knotVector.knots);
        std::copy(c.s.begin(), c.s.end(), curve->points);
        std::copy(c.e.begin(), c.e.end(), curve->points + 3);
        auto* a = new SpTdbVERTEX(c.a.data(), &model.names, nullptr);
        auto* b = c.sameVertex ? a : new SpTdbVERTEX(c.b.data(), &model.names, nullptr);
        auto* edge = new SpTdbEDGE(a, b, curve, &model.names, nullptr);
        SpTrCOUNT::addRef(edge);
        edge->orientCurveToVertices(1e-10);
        double start[3];
        edge->curve->getStartPoint(start);
        EXPECT_EQ(start[0], c.reversed ? c.e[0] : c.s[0]) << c.what;
        SpTrCOUNT::release(edge);
    }
}

} // namespace
