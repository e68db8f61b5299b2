// The box tree of a face's loop edges: it finds the uses a plain box filter over the loops finds,
// in the loops' order, and the edges' points at an accuracy come out as the loops' walk makes them.
#include "tessellation/LoopEdgeBoxes.h"

#include "PlateFaces.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeDisplayPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qvxtest;

namespace {

// A plate 60 by 60 with 12 by 12 holes 5 apart, circles of radii 1.2 to 2.3 and squares by turns:
// neighbouring holes come within 0.2 to 2.6 of each other.
SpTdbFACE* holedPlate(SpTdbMODEL& model)
{
    SpTdbFACE* face = plateFace(model, 60, 60);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            const double x = 2.5 + 5 * i, y = 2.5 + 5 * j, r = 1.2 + 0.1 * ((7 * i + 3 * j) % 12);
            if ((i + j) % 2)
                addCircleHole(model, face, x, y, r);
            else
                addSquareHole(model, face, x - r, y - r, x + r, y + r);
        }
    return face;
}

std::vector<const SpTdbEDGE*> loopEdges(const SpTdbFACE& face)
{
    std::vector<const SpTdbEDGE*> edges;
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) edges.push_back(u.item()->edge());
    return edges;
}

// The uses whose control points' box meets the query box widened by reach, by a walk over all.
std::vector<int32_t> filtered(const std::vector<const SpTdbEDGE*>& edges, const double* lo, const double* hi,
                              double reach)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < edges.size(); ++i) {
        const SpTgeomBSPLcrv& c = *edges[i]->curve;
        bool meets = true;
        for (int k = 0; k < 3; ++k) {
            double least = 1e300, most = -1e300;
            for (int j = 0; j <= c.n(); ++j) {
                double p[3];
                c.getControlPoint(j, p);
                least = std::min(least, p[k]);
                most = std::max(most, p[k]);
            }
            meets = meets && least <= hi[k] + reach && most >= lo[k] - reach;
        }
        if (meets) out.push_back(int32_t(i));
    }
    return out;
}

// The edge parameters of the edge's display points.
std::vector<double> edgeParams(const SpTdbEDGE* edge)
{
    std::vector<double> out;
    const SpTdispPOINTarray* points = displayPointsOf(edge);
    for (int32_t i = 0; points && i < points->count; ++i) out.push_back((*points)[i]->edgeParam);
    return out;
}

} // namespace

struct LoopEdgeBoxesTest : ::testing::Test {
    LoopEdgeBoxesTest() { connectTessellationHooks(); }
    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(LoopEdgeBoxesTest, NearFindsTheUsesABoxFilterFindsInLoopOrder)
{
    SpTrefHOLDER<SpTdbFACE> face(holedPlate(model));
    const std::vector<const SpTdbEDGE*> edges = loopEdges(*face);
    ASSERT_EQ(edges.size(), 4u + 72u + 72u * 4u);
    const SpTloopEDGEboxes tree(*face);
    struct Query {
        const char* what;
        double lo[3], hi[3], reach;
    };
    const Query queries[] = {
        {"one hole's box", {26.3, 26.3, 0}, {28.7, 28.7, 0}, 0.0},
        {"a point between holes, reaching them", {30, 30, 0}, {30, 30, 0}, 1.3},
        {"a thin row across the plate", {-1, 12.4, 0}, {61, 12.6, 0}, 0.05},
        {"a corner of the outline", {59.5, 59.5, -1}, {61, 61, 1}, 0.0},
        {"the whole plate", {0, 0, 0}, {60, 60, 0}, 0.0},
        {"above the plate", {0, 0, 0.5}, {60, 60, 2}, 0.4},
        {"far off", {100, 100, 0}, {101, 101, 0}, 1.0},
    };
    std::vector<int32_t> found;
    for (const Query& q : queries) {
        SCOPED_TRACE(q.what);
        tree.near(q.lo, q.hi, q.reach, found);
        EXPECT_EQ(found, filtered(edges, q.lo, q.hi, q.reach));
        for (int32_t i : found) EXPECT_EQ(tree.edge(i), edges[size_t(i)]);
    }
    tree.near(queries[4].lo, queries[4].hi, 0.0, found);
    EXPECT_EQ(found.size(), edges.size());
    // The first circle's control points, as its curve gives them.
    const auto circle = int32_t(std::find_if(edges.begin(), edges.end(), [](const SpTdbEDGE* e) {
                                    return e->curve->n() > 1;
                                }) - edges.begin());
    const SpTgeomBSPLcrv& curve = *edges[size_t(circle)]->curve;
    ASSERT_EQ(tree.controlPoints(circle).size(), size_t(curve.n() + 1));
    for (int j = 0; j <= curve.n(); ++j) {
        double p[3];
        curve.getControlPoint(j, p);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(tree.controlPoints(circle)[size_t(j)][size_t(k)], p[k]);
    }
}

// A face of a few edges is walked: the run keeps no tree for it.
TEST_F(LoopEdgeBoxesTest, RunKeepsTreesForFacesOfManyEdgesAlone)
{
    SpTrefHOLDER<SpTdbFACE> plate(holedPlate(model));
    SpTrefHOLDER<SpTdbFACE> square(plateFace(model, 4, 4));
    addCircleHole(model, square.get(), 2, 2, 1);
    SpTfaceEDGEboxes boxes;
    boxes.addFace(*plate);
    boxes.addFace(*square);
    EXPECT_NE(boxes.find(plate.get()), nullptr);
    EXPECT_EQ(boxes.find(square.get()), nullptr);
}

// At accuracies where neighbouring holes lie within reach of an edge's chords (its points then
// come closer together) and where none do, each edge gets the points the walk over the loops gives.
TEST_F(LoopEdgeBoxesTest, EdgePointsAtAnAccuracyAreTheWalksPoints)
{
    SpTrefHOLDER<SpTdbFACE> face(holedPlate(model));
    SpTfaceEDGEboxes boxes;
    boxes.addFace(*face);
    std::vector<SpTdbEDGE*> edges;
    for (const SpTdbEDGE* e : loopEdges(*face)) edges.push_back(const_cast<SpTdbEDGE*>(e));
    auto clear = [&] {
        for (SpTdbEDGE* e : edges) {
            clearEdgeOwn(e);
            clearVertexOwn(e->start);
            clearVertexOwn(e->end);
        }
    };
    for (const double accuracy : {0.05, 0.2, 1.0}) {
        SCOPED_TRACE(accuracy);
        std::vector<std::vector<double>> walked, searched;
        const SpTfaceEDGEboxes* const choices[] = {nullptr, &boxes};
        for (const SpTfaceEDGEboxes* given : choices) {
            SpTtessCONTEXT context(40, nullptr);
            context.gridAccuracy = accuracy;
            for (SpTdbEDGE* e : edges) {
                computeEdgeDisplayPoints(e, context, 60.0, tol, given);
                (given ? searched : walked).push_back(edgeParams(e));
            }
            clear();
        }
        EXPECT_EQ(searched, walked);
    }
}
