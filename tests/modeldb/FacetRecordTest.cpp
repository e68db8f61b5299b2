// Facet records: the quad check, point and line queries, transformation and the stored form,
// against values worked out by hand.
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTfacetREC.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using P3 = std::array<double, 3>;

// The record is returned unchecked, so tests can pass corners that coincide or lie in line and run
// checkFacet on them themselves.
SpTfacetREC quad(P3 a, P3 b, P3 c, P3 d)
{
    SpTfacetREC f;
    initQuadFacet(f, a.data(), b.data(), c.data(), d.data());
    return f;
}

void expectPoint(const double* p, P3 q, const char* what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-12) << what << " coordinate " << i;
}

TEST(FacetRecord, QuadCheckCasesTable)
{
    // With downNormal the stored normal is replaced by -z before the check. The field removed is
    // the index of the dropped corner in the original order, or -1 for none. The result lists the
    // corners left, in their new order; for refused facets it is empty and not read.
    struct Case {
        const char* what;
        std::array<P3, 4> corners;
        bool downNormal;
        bool accepted;
        int removed;
        bool reversed;
        std::vector<P3> result;
    };
    // Neighbouring corners that coincide cost one corner and leave a triangle; opposite corners
    // that coincide (2 on 0, 3 on 1) get the facet refused. When corner 0 is the one dropped, the
    // list starts at the old corner 1. Reversing a quad keeps corner 0 in place and swaps 1 and 3.
    const std::vector<Case> cases = {
        {"plain square", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, false, true, -1, false,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"corners 0 and 1 coincide", {{{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, false, true, 1, false,
         {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"corner 3 on corner 0", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}}, false, true, 0, false,
         {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}},
        {"corner 2 on corner 0", {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}}, false, false, -1, false, {}},
        {"corner 3 on corner 1", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}}}, false, false, -1, false, {}},
        // Corner 2 lies between corners 1 and 3: it goes.
        {"corners 1, 2, 3 in line", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}}}, false, true, 2, false,
         {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}},
        {"corners 0, 1, 2 in line", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}}, false, true, 1, false,
         {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}}},
        {"order against the normal", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, true, true, -1, true,
         {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    };
    const SpTtolREC tol{kTolAbsolute, 1e-6};
    for (const Case& c : cases) {
        SpTfacetREC f = quad(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        const double down[3] = {0, 0, -1};
        // The corners run counter-clockwise seen from +z, so the normal has to be overwritten
        // after the record is built to disagree with them.
        if (c.downNormal) std::memcpy(f.normal, down, sizeof down);
        // 7 is no corner index and true is wrong for all accepted cases but the reversed one, so a
        // check that failed to set its outputs would show up.
        int removed = 7;
        bool reversed = true;
        EXPECT_EQ(checkFacet(f, tol, &removed, &reversed), c.accepted) << c.what;
        if (!c.accepted) continue;
        EXPECT_EQ(removed, c.removed) << c.what;
        EXPECT_EQ(reversed, c.reversed) << c.what;
        ASSERT_EQ(facetCornerCount(f), int(c.result.size())) << c.what;
        for (size_t k = 0; k < c.result.size(); ++k) expectPoint(f.corner[k], c.result[k], c.what);
    }
}

TEST(FacetRecord, TrianglesCheckAndCollinearCornersHaveNoNormal)
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {3, 0, 0}, d[3] = {0, 1, 0};
    const SpTtolREC tol{kTolAbsolute, 1e-6};
    SpTfacetREC line;
    initTriangleFacet(line, a, b, c);
    // The corners lie on the x axis at 0, 1 and 3 and span no area. The record still counts three
    // corners; it is the missing normal that marks it as degenerate.
    EXPECT_FALSE(facetHasNormal(line));
    EXPECT_EQ(facetCornerCount(line), 3);
    int removed = 0;
    bool reversed = false;
    EXPECT_FALSE(checkFacet(line, tol, &removed, &reversed));

    // Weights along the longest side (0 to 2) for a point off the line: half each end.
    const double Q[3] = {1.5, 1.0, 0.0};
    double w[3];
    // Q drops onto the line at x = 1.5, and 1.5 / 3 = 0.5 along the side from corner 0 to corner
    // 2. Corner 1 gets no weight, although at x = 1 it is the nearest corner.
    facetBarycentric(line, Q, w);
    EXPECT_NEAR(w[0], 0.5, 1e-15);
    EXPECT_NEAR(w[1], 0.0, 1e-15);
    EXPECT_NEAR(w[2], 0.5, 1e-15);

    SpTfacetREC t;
    initTriangleFacet(t, a, b, d);
    const double down[3] = {0, 0, -1};
    // Corners a, b, d run counter-clockwise about +z, so this normal forces a reversal. For a
    // triangle the reversal swaps corners 0 and 2 and keeps the middle one, unlike the quad, which
    // keeps corner 0.
    std::memcpy(t.normal, down, sizeof down);
    ASSERT_TRUE(checkFacet(t, tol, &removed, &reversed));
    EXPECT_TRUE(reversed);
    expectPoint(t.corner[0], {0, 1, 0}, "corner 0 after reversal");
    expectPoint(t.corner[2], {0, 0, 0}, "corner 2 after reversal");
}

TEST(FacetRecord, DistancesAndWeightsOnATriangle)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
    SpTfacetREC t;
    initTriangleFacet(t, a, b, c);
    expectPoint(t.normal, {0, 0, 1}, "normal");

    struct Case {
        const char* what;
        P3 q;
        double distance;
        P3 nearest;
    };
    // One case for each kind of nearest point: inside, corner, short side and long side. For the
    // raised point the foot is (1, 0, 0), the offset is (0, -1, 2) and the distance is sqrt(1 +
    // 4). The long side is x + y = 2, so (2, 2) drops onto (1, 1).
    const Case cases[] = {
        {"above the inside", {0.5, 0.5, 3}, 3.0, {0.5, 0.5, 0}},
        {"beyond corner 0", {-1, -1, 0}, std::sqrt(2.0), {0, 0, 0}},
        {"off side 0 and raised", {1, -1, 2}, std::sqrt(5.0), {1, 0, 0}},
        {"off the long side", {2, 2, 0}, std::sqrt(2.0), {1, 1, 0}},
    };
    for (const Case& k : cases) {
        double nearest[3];
        EXPECT_NEAR(facetDistance(t, k.q.data(), nearest), k.distance, 1e-12) << k.what;
        expectPoint(nearest, k.nearest, k.what);
    }
    const double Q[3] = {0.5, 0.5, 7};
    double w[3];
    // The height of 7 has no effect. In the plane 2 * w[1] = 0.5 and 2 * w[2] = 0.5, so both are
    // 0.25, and corner 0 gets the remaining 0.5.
    facetBarycentric(t, Q, w);
    EXPECT_NEAR(w[0], 0.5, 1e-15);
    EXPECT_NEAR(w[1], 0.25, 1e-15);
    EXPECT_NEAR(w[2], 0.25, 1e-15);
}

TEST(FacetRecord, LinesThroughAndBesideAQuad)
{
    SpTfacetREC f = quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    double hit[3];
    const double down[3] = {0, 0, -1};
    const double through[3] = {0.25, 0.5, 5};
    // A line that pierces the facet gives exactly 0, and hit is the piercing point; the 5 units
    // from the start point to the facet do not count.
    EXPECT_EQ(intersectLineFacet(f, through, down, hit), 0.0);
    expectPoint(hit, {0.25, 0.5, 0}, "piercing point");

    const double outside[3] = {3, 0.5, 5};
    // The line meets the plane at x = 3, two units beyond the side x = 1. On a miss, hit is the
    // nearest point on the facet and not the point on the line.
    EXPECT_NEAR(intersectLineFacet(f, outside, down, hit), 2.0, 1e-12);
    expectPoint(hit, {1, 0.5, 0}, "nearest side point");

    const double parallelAt[3] = {2, 0.5, 1}, along[3] = {0, 1, 0};
    // The line stays one unit outside the side x = 1 and one above it, hence sqrt(1 + 1). Only x
    // and z of hit are compared, because all points of that side are equally near.
    EXPECT_NEAR(intersectLineFacet(f, parallelAt, along, hit), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(hit[0], 1.0, 1e-12);
    EXPECT_NEAR(hit[2], 0.0, 1e-12);
}

TEST(FacetRecord, TransformTurnsTheNormalAndReversalSwapsCorners)
{
    SpTfacetREC f = quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    const SpTviewMATRIX m(std::acos(-1.0) / 2, 0); // a quarter turn about x takes +z to -y
    transformFacet(f, m);
    expectPoint(f.normal, {0, -1, 0}, "turned normal");
    EXPECT_EQ(facetCornerCount(f), 4);

    SpTfacetREC g = quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    // Only the corner order changes. The normal stays +z, so afterwards the corners run clockwise
    // about it; a caller that wants the two to agree has to turn the normal as well.
    reverseFacet(g);
    expectPoint(g.corner[1], {0, 1, 0}, "corner 1");
    expectPoint(g.corner[3], {1, 0, 0}, "corner 3");
    expectPoint(g.normal, {0, 0, 1}, "normal kept");
    double dir[3];
    // Side 3 wraps round to corner 0. After the reversal corner 3 is (1, 0, 0), so the direction
    // is -x.
    EXPECT_EQ(facetSideDirection(g, 3, dir), 1);
    expectPoint(dir, {-1, 0, 0}, "side from corner 3 back to corner 0");
}

TEST(FacetRecord, StoredFormKeepsTheAbsentMarkersBitForBit)
{
    const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    SpTfacetREC f;
    initTriangleFacet(f, a, b, c); // collinear corners: both markers absent
    ASSERT_FALSE(facetHasNormal(f));
    SpTdbWRITEstream out(nullptr);
    ASSERT_TRUE(writeFacetNative(f, out));
    // Fifteen doubles of 8 bytes: four corners take 96 bytes and the normal 24. The fourth corner
    // therefore starts at byte 72 and the normal at byte 96, the offsets compared below.
    ASSERT_EQ(out.used(), 120u);
    const uint8_t maxBytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F};
    EXPECT_EQ(std::memcmp(out.buffer().data() + 72, maxBytes, 8), 0) << "fourth corner x";
    EXPECT_EQ(std::memcmp(out.buffer().data() + 96, maxBytes, 8), 0) << "normal x";

    SpTdbREADstream in(out.buffer().data(), out.used());
    SpTfacetREC back;
    // The whole record is compared byte by byte later, so it starts from zero; a field the reader
    // skipped would then not match by leftover memory.
    std::memset(&back, 0, sizeof back);
    ASSERT_TRUE(readFacetNative(back, in));
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
    // One byte less than a full record has to make the read fail. What back holds after that is
    // not examined.
    SpTdbREADstream shortIn(out.buffer().data(), 119);
    EXPECT_FALSE(readFacetNative(back, shortIn));
}

} // namespace
