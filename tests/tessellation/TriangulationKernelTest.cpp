// The polygon triangulation kernel: hand-worked cases, self-crossing and spiked rings, random
// simple polygons checked against the shoelace area, determinism and reuse of storage.
#include "tessellation/SpTuvPOLYGONset.h"

#include "AllocationCounter.h"

#include "foundation/SpTrCOUNT.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Pt {
    double u, v;
};
using Polygon = std::vector<Pt>;
struct Triangle {
    Pt a, b, c;
};

double signedArea(const Triangle& t)
{
    return 0.5 * ((t.b.u - t.a.u) * (t.c.v - t.a.v) - (t.b.v - t.a.v) * (t.c.u - t.a.u));
}

// The shoelace formula in long double, independent of the kernel's arithmetic.
double shoelace(const Polygon& p)
{
    long double sum = 0.0L;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& a = p[i];
        const Pt& b = p[(i + 1) % p.size()];
        sum += (long double)a.u * b.v - (long double)b.u * a.v;
    }
    return double(sum / 2.0L);
}

// Every output polygon, read back as the kernel's clients do.
std::vector<Polygon> run(SpTuvPOLYGONset& kernel, const Polygon& polygon)
{
    kernel.reset();
    for (const Pt& p : polygon) kernel.addVertex(p.u, p.v, nullptr);
    kernel.finishPolygon();
    std::vector<Polygon> out;
    while (kernel.nextUvPolygon()) {
        out.emplace_back();
        while (SpTuvVERTEX* x = kernel.nextUvPolygonVertex()) out.back().push_back({x->uv[0], x->uv[1]});
    }
    return out;
}

std::vector<Triangle> fans(const std::vector<Polygon>& pieces)
{
    std::vector<Triangle> out;
    for (const Polygon& p : pieces)
        for (size_t i = 1; i + 1 < p.size(); ++i) out.push_back({p[0], p[i], p[i + 1]});
    return out;
}

// Separating-axis test on the edges of both triangles; shared edges and corners do not count.
bool interiorsOverlap(const Triangle& s, const Triangle& t, double slack)
{
    auto separated = [slack](const Triangle& a, const Triangle& b) {
        const Pt pa[3] = {a.a, a.b, a.c};
        const Pt pb[3] = {b.a, b.b, b.c};
        for (int i = 0; i < 3; ++i) {
            Pt p = pa[i], q = pa[(i + 1) % 3];
            double nx = q.v - p.v, ny = p.u - q.u; // outward for a counter-clockwise triangle
            double len = std::hypot(nx, ny);
            if (len == 0.0) return true;
            bool allOut = true;
            for (const Pt& r : pb) allOut = allOut && ((r.u - p.u) * nx + (r.v - p.v) * ny) / len >= -slack;
            if (allOut) return true;
        }
        return false;
    };
    return !separated(s, t) && !separated(t, s);
}

struct FanCheck {
    size_t overlaps = 0;
    size_t clockwise = 0;
    double area = 0.0;
};

FanCheck checkFans(const std::vector<Triangle>& tris, double scale)
{
    FanCheck c;
    long double sum = 0.0L;
    for (const Triangle& t : tris) {
        double a = signedArea(t);
        sum += a;
        if (a < -1e-12 * scale * scale) ++c.clockwise;
    }
    c.area = double(sum);
    // Sweep over x-sorted boxes keeps the pair test near-linear for thousands of triangles.
    std::vector<size_t> order(tris.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto lo = [&](size_t i) { return std::min({tris[i].a.u, tris[i].b.u, tris[i].c.u}); };
    auto hi = [&](size_t i) { return std::max({tris[i].a.u, tris[i].b.u, tris[i].c.u}); };
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return lo(x) < lo(y); });
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size() && lo(order[j]) < hi(order[i]); ++j)
            if (signedArea(tris[order[i]]) > 0 && signedArea(tris[order[j]]) > 0 &&
                interiorsOverlap(tris[order[i]], tris[order[j]], 1e-9 * scale))
                ++c.overlaps;
    return c;
}

bool hasEdge(const std::vector<Triangle>& tris, Pt p, Pt q)
{
    auto same = [](Pt a, Pt b) { return a.u == b.u && a.v == b.v; };
    for (const Triangle& t : tris) {
        const Pt c[3] = {t.a, t.b, t.c};
        for (int i = 0; i < 3; ++i)
            if ((same(c[i], p) && same(c[(i + 1) % 3], q)) || (same(c[i], q) && same(c[(i + 1) % 3], p))) return true;
    }
    return false;
}

bool usesPoint(const std::vector<Triangle>& tris, Pt p)
{
    for (const Triangle& t : tris)
        for (Pt c : {t.a, t.b, t.c})
            if (c.u == p.u && c.v == p.v) return true;
    return false;
}

Polygon regular(int n, double radius, double phase = 0.0)
{
    Polygon p;
    for (int i = 0; i < n; ++i) {
        double a = phase + 2.0 * M_PI * i / n;
        p.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return p;
}

// Star-shaped about the origin: each vertex in its own angular slot, so no gap reaches a half turn.
Polygon randomStar(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> jitter(0.0, 0.45), radius(0.2, 1.0);
    Polygon p;
    for (int i = 0; i < n; ++i) {
        double a = 2.0 * M_PI * (i + jitter(rng)) / n, r = radius(rng);
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// A comb: a solid back along v = 0 .. 1 with teeth of random width, gap and length above it.
Polygon randomComb(std::mt19937& rng, int teeth)
{
    std::uniform_real_distribution<double> width(0.2, 1.0), gap(0.1, 0.8), length(0.5, 5.0);
    std::vector<double> edges{0.0};
    for (int k = 0; k < teeth; ++k) {
        edges.push_back(edges.back() + width(rng));
        if (k + 1 < teeth) edges.push_back(edges.back() + gap(rng));
    }
    Polygon p{{0.0, 0.0}, {edges.back(), 0.0}};
    for (int k = teeth - 1; k >= 0; --k) {
        double left = edges[size_t(2 * k)], right = edges[size_t(2 * k + 1)], top = 1.0 + length(rng);
        p.push_back({right, k == teeth - 1 ? 0.5 : 1.0});
        p.push_back({right, top});
        p.push_back({left, top});
        if (k > 0) p.push_back({left, 1.0});
    }
    return p;
}

double extent(const Polygon& p)
{
    double size = 0.0;
    for (const Pt& x : p) size = std::max({size, std::fabs(x.u), std::fabs(x.v)});
    return size;
}

} // namespace

TEST(TriangulationKernel, HandWorkedPolygons)
{
    SpTuvPOLYGONset kernel;
    // A strictly convex square goes out whole and is split from its stored node's end.
    auto square = fans(run(kernel, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(square.size(), 2u);
    EXPECT_TRUE(hasEdge(square, {1, 0}, {0, 1}));

    // The L's notch at (1,1): the bisector of its 270-degree corner runs to (0,0).
    auto ell = fans(run(kernel, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
    EXPECT_TRUE(hasEdge(ell, {1, 1}, {0, 0}));
    EXPECT_NEAR(checkFans(ell, 2).area, 3.0, 1e-12);

    // A vertex in the middle of a straight run is a notch and gets a diagonal.
    auto run5 = fans(run(kernel, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}));
    EXPECT_NEAR(checkFans(run5, 2).area, 2.0, 1e-12);
    bool diagonalAtMiddle = hasEdge(run5, {1, 0}, {2, 1}) || hasEdge(run5, {1, 0}, {0, 1});
    EXPECT_TRUE(diagonalAtMiddle);

    EXPECT_TRUE(run(kernel, {{0, 0}, {1, 0}}).empty());
    EXPECT_TRUE(run(kernel, {{0, 0}, {1, 0}, {1, 0}, {0, 0}}).empty());
}

TEST(TriangulationKernel, ClosingRepeatAndDuplicatesChangeNothing)
{
    SpTuvPOLYGONset kernel;
    Polygon ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    auto plain = run(kernel, ell);
    Polygon closed = ell;
    closed.push_back(ell[0]);
    EXPECT_EQ(fans(run(kernel, closed)).size(), fans(plain).size());
    Polygon doubled;
    for (const Pt& p : closed) doubled.insert(doubled.end(), {p, p});
    auto again = fans(run(kernel, doubled));
    auto first = fans(plain);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].a.u, first[i].a.u);
        EXPECT_EQ(again[i].c.v, first[i].c.v);
    }
}

// Self-crossing and self-touching rings above the repair threshold, and spikes.
TEST(TriangulationKernel, CrossingsTouchesAndSpikes)
{
    struct Case {
        const char* name;
        Polygon ring;
        double area; // covered area, from the pieces' own shoelace areas
        Pt absent;   // a point the output must not use
    };
    std::vector<Case> cases;

    // Figure eight of 22 vertices: a counter-clockwise lobe about (-1,0) and a clockwise one about
    // (1,0) whose joining edges cross at the origin; each lobe is covered with the origin added.
    {
        Polygon left, right;
        for (int i = 0; i < 11; ++i) {
            double a = 2.0 * M_PI * (i + 0.5) / 11.0;
            left.push_back({-1.0 + std::cos(a), std::sin(a)});
            right.push_back({1.0 - std::cos(a), std::sin(a)});
        }
        Polygon eight = left;
        eight.insert(eight.end(), right.begin(), right.end());
        left.push_back({0, 0});
        right.push_back({0, 0});
        cases.push_back({"figure eight", eight, std::fabs(shoelace(left)) + std::fabs(shoelace(right)), {9, 9}});
    }
    // Two counter-clockwise squares of 11 vertices each, touching at (0,0) from outside.
    {
        Polygon ring{{0, 0}, {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.75, -1}, {-0.5, -1}, {-0.25, -1}, {0, -1}, {0, -0.75}, {0, -0.5}, {0, -0.25},
                     {0, 0}, {1, 0}, {1, 0.25}, {1, 0.5}, {1, 0.75}, {1, 1}, {0.75, 1}, {0.5, 1}, {0.25, 1}, {0, 1}, {0, 0.5}};
        cases.push_back({"touching squares", ring, 2.0, {9, 9}});
    }
    // Spikes running out of a square's side and straight back, arms equal and unequal.
    cases.push_back({"spike, equal arms", {{0, 0}, {2, 0}, {2, -1}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}, 16.0, {2, -1}});
    // Unequal arms: the far end (2,-0.5) joins (4,0), which adds half a unit to the square.
    cases.push_back({"spike, unequal arms", {{0, 0}, {2, 0}, {2, -1}, {2, -0.5}, {4, 0}, {4, 4}, {0, 4}}, 16.5, {9, 9}});

    SpTuvPOLYGONset kernel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tris = fans(run(kernel, c.ring));
        FanCheck check = checkFans(tris, 4.0);
        EXPECT_EQ(check.clockwise, 0u);
        EXPECT_EQ(check.overlaps, 0u);
        EXPECT_NEAR(check.area, c.area, 1e-9 * c.area);
        EXPECT_FALSE(usesPoint(tris, c.absent));
    }
}

// Random simple polygons: counter-clockwise fans without overlap whose areas sum to the
// polygon's shoelace area.
TEST(TriangulationKernel, RandomSimplePolygonsAreCoveredExactly)
{
    std::mt19937 rng(20261212);
    SpTuvPOLYGONset kernel;
    std::vector<Polygon> polygons;
    for (int n : {3, 4, 5, 8, 13, 20, 21, 40, 100, 400, 1500, 4000}) polygons.push_back(randomStar(rng, n));
    for (int teeth : {1, 2, 5, 30, 200, 800}) polygons.push_back(randomComb(rng, teeth));
    for (const Polygon& p : polygons) {
        SCOPED_TRACE(p.size());
        auto tris = fans(run(kernel, p));
        double scale = extent(p);
        FanCheck check = checkFans(tris, scale);
        double area = shoelace(p);
        EXPECT_EQ(check.clockwise, 0u);
        EXPECT_EQ(check.overlaps, 0u);
        EXPECT_NEAR(check.area, area, 1e-12 * area);
        EXPECT_EQ(tris.size(), p.size() - 2);
    }
}

TEST(TriangulationKernel, SamePolygonSameTriangles)
{
    std::mt19937 rng(7);
    SpTuvPOLYGONset kernel;
    // A regular polygon with every other vertex pulled in: many candidates score alike.
    Polygon gear = regular(64, 1.0);
    for (size_t i = 0; i < gear.size(); i += 2) gear[i] = {gear[i].u * 0.5, gear[i].v * 0.5};
    auto first = fans(run(kernel, gear));
    run(kernel, randomStar(rng, 300));
    SpTuvPOLYGONset other;
    auto second = fans(run(other, gear));
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].a.u, second[i].a.u);
        EXPECT_EQ(first[i].b.u, second[i].b.u);
        EXPECT_EQ(first[i].c.v, second[i].c.v);
    }
}

TEST(TriangulationKernel, CellPolygonsAllocateNothingOnceWarm)
{
    std::mt19937 rng(99);
    std::vector<Polygon> cells;
    for (int i = 0; i < 50; ++i) cells.push_back(randomStar(rng, 3 + i % 10));
    cells.push_back({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    SpTuvPOLYGONset kernel;
    auto feed = [&](const Polygon& p) {
        kernel.reset();
        for (const Pt& x : p) kernel.addVertex(x.u, x.v, nullptr);
        kernel.finishPolygon();
        int count = 0;
        while (kernel.nextUvPolygon())
            while (kernel.nextUvPolygonVertex()) ++count;
        return count;
    };
    for (const Polygon& p : cells) feed(p);
    long before = allocationCount();
    int vertices = 0;
    for (int round = 0; round < 20; ++round)
        for (const Polygon& p : cells) vertices += feed(p);
    EXPECT_GT(vertices, 0);
    EXPECT_EQ(allocationCount() - before, 0);
}

// Rings far beyond the pair matrix's id range: ids are 32-bit and the crossing repair is left out.
TEST(TriangulationKernel, RingsOfThirtyFiveThousandVertices)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "single-threaded; under ThreadSanitizer it would only cost minutes";
#endif
    // A zigzag about the unit circle: every other vertex a notch.
    Polygon simple;
    for (int i = 0; i < 35000; ++i) {
        double a = 2.0 * M_PI * i / 35000, r = i % 2 ? 1.0 : 0.999;
        simple.push_back({r * std::cos(a), r * std::sin(a)});
    }
    SpTuvPOLYGONset kernel;
    auto tris = fans(run(kernel, simple));
    long double sum = 0.0L;
    size_t clockwise = 0;
    for (const Triangle& t : tris) {
        sum += signedArea(t);
        if (signedArea(t) < -1e-15) ++clockwise;
    }
    double area = shoelace(simple);
    EXPECT_EQ(clockwise, 0u);
    EXPECT_NEAR(double(sum), area, 1e-12 * area);

    // Two vertices exchanged: the ring crosses itself there and only has to end cleanly.
    std::swap(simple[1000], simple[1001]);
    EXPECT_FALSE(run(kernel, simple).empty());
}

// Diagonals scored on a plane: the angles between the diagonal and V's neighbours, worked by hand.
TEST(TriangulationKernel, SurfaceScoresSplitTheCornerEvenly)
{
    const double o[3] = {0, 0, 0}, ux[3] = {1, 0, 0}, vy[3] = {0, 1, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> plane(makePlanePatch(o, 10, ux, 10, vy));
    double u0 = plane->rangeStart(0), du = plane->rangeEnd(0) - u0;
    double v0 = plane->rangeStart(1), dv = plane->rangeEnd(1) - v0;
    auto at = [&](double x, double y) {
        SpTuvVERTEX vertex;
        vertex.uv[0] = u0 + x / 10.0 * du;
        vertex.uv[1] = v0 + y / 10.0 * dv;
        return vertex;
    };
    struct Case {
        double tx, ty;
        double score;
    };
    // Neighbours along +x and +y: 45/45 degrees split evenly; atan(1/2) against its complement.
    const Case cases[] = {{1, 1, 0.0}, {1, 0.5, 1.0 - std::atan(0.5) / (M_PI / 2 - std::atan(0.5))}, {0, 0, DBL_MAX}};
    for (const Case& c : cases)
        EXPECT_NEAR(diagonalScore(at(0, 0), at(c.tx, c.ty), at(1, 0), at(0, 1), plane.get()), c.score, 1e-12);

    SpTuvPOLYGONset kernel;
    kernel.setScoring(diagonalScore, plane.get());
    Polygon ell;
    for (Pt p : Polygon{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}) {
        SpTuvVERTEX x = at(p.u, p.v);
        ell.push_back({x.uv[0], x.uv[1]});
    }
    FanCheck check = checkFans(fans(run(kernel, ell)), extent(ell));
    EXPECT_EQ(check.clockwise, 0u);
    EXPECT_EQ(check.overlaps, 0u);
    EXPECT_NEAR(check.area, shoelace(ell), 1e-12 * shoelace(ell));
}

// A cell cut by a face border that runs up a grid line with two hair-wide steps (points of the
// neighbouring face, 6e-7 apart, their u differing in the last bits): the ring goes up the border,
// a hair back down, across the cell and round. The flat pieces along the border carry those points,
// which the neighbour's triangles use: every side of the ring must be a side of a triangle, or the
// solid's mesh opens there. Turned about the border and read backwards, and from each start.
TEST(TriangulationKernel, HairStepsAlongABorderKeepTheirTriangles)
{
    const Polygon cell{{0.99851196707691081, 32.135443908112926}, {0.99851196911564022, 32.238056858136844},
                       {0.99851196911562912, 32.238056291169947}, {0.96428571428571419, 32.238056291169947},
                       {0.96428571428571419, 32.135443343717149}, {0.99851196707689971, 32.135443343717149}};
    std::vector<Polygon> rings;
    Polygon mirrored(cell.rbegin(), cell.rend());
    for (Pt& p : mirrored) p.u = 2.0 - p.u;
    for (const Polygon& ring : {cell, mirrored})
        for (size_t start = 0; start < ring.size(); ++start) {
            Polygon turned(ring.begin() + long(start), ring.end());
            turned.insert(turned.end(), ring.begin(), ring.begin() + long(start));
            rings.push_back(turned);
        }
    SpTuvPOLYGONset kernel;
    for (size_t k = 0; k < rings.size(); ++k) {
        SCOPED_TRACE(k);
        const Polygon& ring = rings[k];
        auto tris = fans(run(kernel, ring));
        for (size_t i = 0; i < ring.size(); ++i)
            EXPECT_TRUE(hasEdge(tris, ring[i], ring[(i + 1) % ring.size()])) << "side " << i;
        double area = shoelace(ring);
        EXPECT_NEAR(checkFans(tris, 1.0).area, area, 1e-9 * area);
    }
}
