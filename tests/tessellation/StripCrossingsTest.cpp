// A thin strip of a plane whose two boundary parabolas leave a vertex tangent: the sparse one's
// chord crosses the dense one's points in the plane. The edges' lists are refined before the face
// is meshed, and the face's outline runs along exactly the points of its edges' lists.
#include "tessellation/StripCrossings.h"

#include "MeshCollector.h"
#include "PlateFaces.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbBODY.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeDisplayPoints.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

using namespace qvxtest;

namespace {

using Place = std::array<double, 3>;

// y = y0 + k (x - x0)^2 for x from x0 to x0 + L as a quadratic Bezier, in 3-D (z = 0) or, as a
// p-curve of the plane uv = xy, in 2-D (reversed: from its far end back).
SpTgeomBSPLcrv* parabola(double x0, double y0, double L, double k, bool uv, bool reversed = false)
{
    auto* c = new SpTgeomBSPLcrv(2, 2, 1, uv ? 1 : 0);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    std::copy(knots, knots + 6, c->knots());
    const double xy[3][2] = {{x0, y0}, {x0 + 0.5 * L, y0}, {x0 + L, y0 + k * L * L}};
    const int dim = uv ? 2 : 3;
    for (int i = 0; i < 3; ++i) {
        const double* p = xy[reversed ? 2 - i : i];
        c->points[dim * i] = p[0];
        c->points[dim * i + 1] = p[1];
        if (!uv) c->points[dim * i + 2] = 0.0;
    }
    return c;
}

Place placeOf(const SpTdispBDRYpt* p)
{
    Place x{};
    getBoundaryNodePoint(*p, x.data());
    return x;
}

std::vector<Place> placesOf(const SpTdbEDGE* edge)
{
    std::vector<Place> out;
    const SpTdispPOINTarray& points = *displayPointsOf(edge);
    for (int32_t i = 0; i < points.count; ++i) out.push_back(placeOf(points[i]));
    return out;
}

double orient(const Place& a, const Place& b, const Place& c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Segments of the two polylines (both from the shared vertex) that cross, the two first ones left
// out; in the plane z = 0 of the face, whose parameters are x and y.
int crossings(const std::vector<Place>& one, const std::vector<Place>& two)
{
    int n = 0;
    for (size_t i = 0; i + 1 < one.size(); ++i)
        for (size_t j = i == 0 ? 1 : 0; j + 1 < two.size(); ++j)
            n += orient(one[i], one[i + 1], two[j]) * orient(one[i], one[i + 1], two[j + 1]) < 0 &&
                 orient(two[j], two[j + 1], one[i]) * orient(two[j], two[j + 1], one[i + 1]) < 0;
    return n;
}

struct StripCrossingsTest : ::testing::Test {
    void SetUp() override
    {
        installAlgorithmHooks();
        connectTessellationHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
};

} // namespace

TEST_F(StripCrossingsTest, TangentEdgesAreRefinedUntilTheirChordsNoLongerCrossAndTheOutlineKeepsTheirPoints)
{
    // V (0.2, 1) to Q along y = 1 + 0.25 dx^2, up to P, back to V along y = 1 + 0.3 dx^2: a strip
    // 0.05 dx^2 wide, tangent at V. A flat net is sampled at its corners alone: no grid line crosses it.
    SpTdbVERTEX* V = vertexAt(&model.names, 0.2, 1.0);
    SpTdbVERTEX* Q = vertexAt(&model.names, 3.2, 3.25);
    SpTdbVERTEX* P = vertexAt(&model.names, 3.2, 3.7);
    auto* lower = new SpTdbEDGE(V, Q, parabola(0.2, 1.0, 3.0, 0.25, false), &model.names, nullptr);
    auto* side = lineEdge(&model.names, Q, P);
    auto* upper = new SpTdbEDGE(V, P, parabola(0.2, 1.0, 3.0, 0.3, false), &model.names, nullptr);
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    (new SpTdbEDGEuse(lower, loop, nullptr, true, &model.names, nullptr, false))
        ->addPcurve(parabola(0.2, 1.0, 3.0, 0.25, true));
    (new SpTdbEDGEuse(side, loop, nullptr, true, &model.names, nullptr, false))->addPcurve(uvLine(3.2, 3.25, 3.2, 3.7));
    (new SpTdbEDGEuse(upper, loop, nullptr, false, &model.names, nullptr, false))
        ->addPcurve(parabola(0.2, 1.0, 3.0, 0.3, true, true));
    auto* face = new SpTdbFACE(loop, integerNetPlane(4, 4, false), &model.names, nullptr);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));

    // The lower edge sampled once between its ends, the upper one every twentieth of its range:
    // the lower chord from V runs above the upper edge's points up to dx 1.25.
    SpTtessCONTEXT context(40, nullptr);
    auto list = [&](SpTdbEDGE* edge, const std::vector<double>& inner) {
        SpTdispPOINTarray* points = createDisplayArray(edge);
        points->append(vertexPoint(edge->start, context));
        for (const double t : inner) {
            SpTdispBDRYpt* p = context.newPoint(false);
            p->edgeParam = t;
            p->owner = edge;
            p->flags = kCurvePoint;
            points->append(p);
        }
        points->append(vertexPoint(edge->end, context));
    };
    std::vector<double> dense;
    for (int k = 1; k < 20; ++k) dense.push_back(k / 20.0);
    list(lower, {0.5});
    list(side, {});
    list(upper, dense);
    ASSERT_GT(crossings(placesOf(upper), placesOf(lower)), 0);

    tessellateBodyFaces(body.get(), context, tol, 4.0);
    EXPECT_EQ(crossings(placesOf(upper), placesOf(lower)), 0);
    EXPECT_GT(displayPointsOf(lower)->count, 3);
    EXPECT_EQ(displayPointsOf(side)->count, 2);
    // Each edge's one list: its own curve points in rising order between its vertices' points.
    for (const SpTdbEDGE* edge : {lower, upper}) {
        const SpTdispPOINTarray& points = *displayPointsOf(edge);
        for (int32_t i = 1; i + 1 < points.count; ++i) {
            EXPECT_EQ(points[i]->kind(), kCurvePoint);
            EXPECT_EQ(points[i]->owner, edge);
            EXPECT_GT(points[i]->edgeParam, i > 1 ? points[i - 1]->edgeParam : 0.0);
        }
    }

    // The outline (sides no other triangle of the face runs back along) is, in exact doubles, the
    // sides between neighbouring points of the edges' lists, in the loop's sense: what a face on
    // the other side of each edge meshes against.
    const MeshCollector mesh = meshFace(face, tol);
    std::map<std::pair<Place, Place>, int> sides;
    for (const auto& t : mesh.triangles)
        for (int c = 0; c < 3; ++c) {
            const Place a{t[3 * c], t[3 * c + 1], t[3 * c + 2]};
            const Place b{t[3 * ((c + 1) % 3)], t[3 * ((c + 1) % 3) + 1], t[3 * ((c + 1) % 3) + 2]};
            ++sides[{a, b}];
        }
    std::map<std::pair<Place, Place>, int> outline, expected;
    for (const auto& [side, n] : sides) {
        const auto back = sides.find({side.second, side.first});
        const int excess = n - (back == sides.end() ? 0 : back->second);
        if (excess > 0) outline[side] = excess;
    }
    for (const auto& [edge, forward] : {std::pair{lower, true}, {side, true}, {upper, false}}) {
        const std::vector<Place> places = placesOf(edge);
        for (size_t i = 0; i + 1 < places.size(); ++i)
            ++expected[forward ? std::pair{places[i], places[i + 1]} : std::pair{places[i + 1], places[i]}];
    }
    EXPECT_EQ(outline, expected);
    clearBodyTessellation(body.get());
}
