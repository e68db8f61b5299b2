// Edge subdivision and triangle refinement on single surfaces: sample levels and places against
// the circle they lie on, one edge from its two triangles, the shape limits, fan and strip
// splits, poles, the per-write messages, and surface patch triangles.
#include "tessellation/TriangleRefinement.h"

#include "../foundation/LogCapture.h"
#include "ExportMeshes.h"
#include "Fineness.h"
#include "SolidBodies.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeSubdivision.h"
#include "tessellation/ExportTessellation.h"
#include "tessellation/TessellationSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace qvxtest;

namespace {

template <class V>
V vertexAt(SpTgeomBSPLsrf& s, double u, double v, int side = -1)
{
    V r{};
    r.uv[0] = u;
    r.uv[1] = v;
    int degenerate = 0;
    s.evalPointNormalRobust(u, v, r.point, r.normal, &degenerate);
    if constexpr (std::is_same_v<V, SpTpatchVERTEX>) r.side = side;
    return r;
}

std::vector<std::u16string> written(const std::vector<std::u16string>& lines)
{
    std::vector<std::u16string> out;
    for (const std::u16string& l : lines)
        if (!l.empty()) out.push_back(l);
    return out;
}

double length3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

struct RefinementTest : ::testing::Test {
    RefinementTest() { installAlgorithmHooks(); }
    // Radius R about the z axis from z = 0 to 1: u runs around, v along the axis.
    SpTgeomBSPLsrf* cylinder(double R)
    {
        const double C[3] = {0, 0, 0}, a[3] = {0, 0, 1}, P0[3] = {R, 0, 0}, P1[3] = {R, 0, 1};
        return makeRevolvedLineSurface(C, a, P0, P1);
    }
    // Two points a tenth of the way round apart at height v.
    static std::pair<SpTtessVERTEX, SpTtessVERTEX> arcEnds(SpTgeomBSPLsrf& s, double v)
    {
        const double u0 = s.rangeStart(0), span = s.rangeEnd(0) - s.rangeStart(0);
        return {vertexAt<SpTtessVERTEX>(s, u0 + 0.05 * span, v), vertexAt<SpTtessVERTEX>(s, u0 + 0.15 * span, v)};
    }
    // A face of its own on the surface, without boundary points, searches scaled to 4.
    SpTrefineCONTEXT refineContext(SpTgeomBSPLsrf* surface, SpTtessCONTEXT& context)
    {
        SpTrefineCONTEXT rc;
        rc.surface = surface;
        rc.context = &context;
        rc.tol = &tol;
        rc.bodySize = 4.0;
        return rc;
    }
    SpTtolerances tol;
};

// A chord along a circle of the cylinder deviates h = R (1 - cos(theta / 2)); its samples are
// the chord's points at i / F pushed out radially onto the circle, F the fewest equal pieces whose
// own chords deviate no more than the accuracy (about h / F^2 each), at most nine.
TEST_F(RefinementTest, ChordSamplesCutTheFewestPiecesAndLieUnderTheChord)
{
    const double R = 2.0;
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(R));
    const auto [P, Q] = arcEnds(*s, 0.0);
    const double chordLength = length3(P.point, Q.point);
    const double h = R - std::sqrt(R * R - chordLength * chordLength / 4);
    struct Case {
        double accuracy;
        int points;
    };
    const Case cases[] = {{h / 120, 8}, {h / 60, 7}, {h / 10, 3}, {h / 5, 2}, {h / 2, 1}, {h * 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        SpTtessVERTEX forward[kMaxNewPoints], backward[kMaxNewPoints];
        int nf = 0, nb = 0;
        const double d[2] = {Q.uv[0] - P.uv[0], Q.uv[1] - P.uv[1]}, e[2] = {-d[0], -d[1]};
        subdivideChord(P, Q, d, *s, c.accuracy, -1, forward, nf, nullptr, nullptr, tol, 2 * R, false);
        subdivideChord(Q, P, e, *s, c.accuracy, -1, backward, nb, nullptr, nullptr, tol, 2 * R, false);
        ASSERT_EQ(nf, c.points);
        ASSERT_EQ(nb, c.points);
        for (int i = 0; i < nf; ++i) {
            double X[3];
            for (int k = 0; k < 3; ++k) X[k] = P.point[k] + (i + 1.0) / (nf + 1) * (Q.point[k] - P.point[k]);
            // On the circle, under the chord point within the searches' working accuracy.
            const double r = std::hypot(X[0], X[1]);
            EXPECT_NEAR(std::hypot(forward[i].point[0], forward[i].point[1]), R, 1e-9);
            EXPECT_NEAR(forward[i].point[0], X[0] * R / r, 1e-4 * R);
            EXPECT_NEAR(forward[i].point[1], X[1] * R / r, 1e-4 * R);
            EXPECT_NEAR(forward[i].point[2], 0.0, 1e-9);
            // The same places from the other triangle, in the opposite order.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(forward[i].point[k], backward[nb - 1 - i].point[k]);
            EXPECT_EQ(forward[i].uv[0], backward[nb - 1 - i].uv[0]);
            EXPECT_EQ(forward[i].boundaryPoint, nullptr);
            EXPECT_EQ(forward[i].status, -1);
        }
    }
}

// Across a cone's rulings (radius 15 at v = 0 to 8 at v = 1, six high) the curve under a
// parameter chord bends away from the chord far more than the surface lies from it: a chord that
// the cone follows within the accuracy takes no point, one it does not takes points under it, no
// farther from the chord than the cone is. A short diagonal and a long one, whose curve under it
// strays eight times as far from the chord as the cone does.
TEST_F(RefinementTest, ChordsAcrossAConeCountTheSurfaceNotTheCurveUnderThem)
{
    const double C[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, P0[3] = {15, 0, 0}, P1[3] = {8, 0, 6};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeRevolvedLineSurface(C, axis, P0, P1));
    const double u0 = s->rangeStart(0), span = s->rangeEnd(0) - s->rangeStart(0);
    for (const double turn : {0.006, 0.04}) {
        SCOPED_TRACE(turn);
        const auto P = vertexAt<SpTtessVERTEX>(*s, u0 + 0.010 * span, 0.0);
        const auto Q = vertexAt<SpTtessVERTEX>(*s, u0 + (0.010 + turn) * span, 1.0);
        double chord[3];
        for (int k = 0; k < 3; ++k) chord[k] = Q.point[k] - P.point[k];
        const double chordLength = length3(P.point, Q.point);
        // A point's distance from the chord's line.
        auto fromChord = [&](const double* X) {
            double t = 0.0;
            for (int k = 0; k < 3; ++k) t += (X[k] - P.point[k]) * chord[k] / (chordLength * chordLength);
            double Y[3];
            for (int k = 0; k < 3; ++k) Y[k] = P.point[k] + t * chord[k];
            return length3(X, Y);
        };
        // The chord's largest distance from the cone, from the cone's own profile in (r, z).
        double off = 0.0;
        for (int i = 1; i < 200; ++i) {
            double X[3];
            for (int k = 0; k < 3; ++k) X[k] = P.point[k] + i / 200.0 * chord[k];
            const double r = std::hypot(X[0], X[1]), z = X[2];
            // The profile line from (15, 0) to (8, 6): its unit normal is (6, 7) / sqrt(85).
            off = std::max(off, std::fabs(6.0 * (r - 15.0) + 7.0 * z) / std::sqrt(85.0));
        }
        ASSERT_GT(off, 0.0);
        const double d[2] = {Q.uv[0] - P.uv[0], Q.uv[1] - P.uv[1]};
        SpTtessVERTEX out[kMaxNewPoints];
        int n = 0;
        subdivideChord(P, Q, d, *s, 1.5 * off, -1, out, n, nullptr, nullptr, tol, 30.0, false);
        EXPECT_EQ(n, 0);
        n = 0;
        subdivideChord(P, Q, d, *s, 0.3 * off, -1, out, n, nullptr, nullptr, tol, 30.0, false);
        EXPECT_GT(n, 0);
        for (int i = 0; i < n; ++i) {
            const double r = std::hypot(out[i].point[0], out[i].point[1]);
            EXPECT_NEAR(6.0 * (r - 15.0) + 7.0 * out[i].point[2], 0.0, 1e-6);
            EXPECT_LE(fromChord(out[i].point), off * (1.0 + 1e-6));
        }
    }
}

TEST_F(RefinementTest, AChordWithinTheAccuracyGetsPointsOnlyForTheAngle)
{
    const double R = 2.0;
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(R));
    const auto [P, Q] = arcEnds(*s, 0.5);
    const double turn = std::acos(P.normal[0] * Q.normal[0] + P.normal[1] * Q.normal[1] + P.normal[2] * Q.normal[2]);
    const double d[2] = {Q.uv[0] - P.uv[0], Q.uv[1] - P.uv[1]};
    struct Case {
        double angle;
        int points;
    };
    // Each sample turns a third of the way; an angle below that takes both.
    const Case cases[] = {{-1, 0}, {1.5 * turn, 0}, {0.25 * turn, 2}};
    for (const Case& c : cases) {
        SpTtessVERTEX out[kMaxNewPoints];
        int n = 0;
        const double cosine = c.angle > 0 ? std::cos(c.angle) : -1;
        subdivideChord(P, Q, d, *s, 10.0, cosine, out, n, nullptr, nullptr, tol, 2 * R, false);
        EXPECT_EQ(n, c.points) << c.angle;
    }
}

// Corners 0, 1, 2 of a triangle with points on its edges: fans from the corner opposite the one
// edge with points, strips from the corner between two such edges.
TEST_F(RefinementTest, OneEdgeGivesAFanAndTwoEdgesAStrip)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> uv;
        int corners[3], counts[3];
        int pieces;
        std::vector<int> triangles; // when the order is worked out by hand
    };
    const Case cases[] = {
        // Corners 0 (0,0), 4 (1,0), 5 (0,1); three points on edge 0.
        {"fan", {{0, 0}, {0.25, 0}, {0.5, 0}, {0.75, 0}, {1, 0}, {0, 1}}, {0, 4, 5}, {3, 0, 0}, 4,
         {5, 0, 1, 5, 1, 2, 5, 2, 3, 5, 3, 4}},
        // Points on edges 0 and 1: the corner (1,0) between them is cut off first; then the
        // diagonal from (0.5,0.5) to (0,0) halves the right angle at (0,0) and splits the 135
        // degrees at (0.5,0.5) into 45 and 90, evener than the one from (0.5,0) to (0,1).
        {"strip", {{0, 0}, {0.5, 0}, {1, 0}, {0.5, 0.5}, {0, 1}}, {0, 2, 4}, {1, 1, 0}, 3, {1, 2, 3, 0, 1, 3, 0, 3, 4}},
        {"strip of two rows", {{0, 0}, {1.0 / 3, 0}, {2.0 / 3, 0}, {1, 0}, {0.5, 0.5}, {0, 1}}, {0, 3, 5}, {2, 1, 0}, 4,
         {}},
        {"strip across the start", {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}, {0, 0.5}}, {0, 2, 3}, {1, 0, 1}, 3, {}},
        // Points on all three edges go to the kernel.
        {"three edges", {{0, 0}, {0.5, 0}, {1, 0}, {0.5, 0.5}, {0, 1}, {0, 0.5}}, {0, 2, 4}, {1, 1, 1}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int out[3 * 25];
        const int n = triangulateRefinedTriangle(reinterpret_cast<const double(*)[2]>(c.uv.data()), c.corners,
                                                 c.counts, out);
        ASSERT_EQ(n, c.pieces);
        for (size_t i = 0; i < c.triangles.size(); ++i) EXPECT_EQ(out[i], c.triangles[i]) << i;
        // Every piece runs counter-clockwise and the pieces cover the triangle.
        double area = 0;
        for (int t = 0; t < n; ++t) {
            const auto &a = c.uv[size_t(out[3 * t])], &b = c.uv[size_t(out[3 * t + 1])], &d = c.uv[size_t(out[3 * t + 2])];
            const double twice = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
            EXPECT_GT(twice, 0) << t;
            area += twice / 2;
        }
        if (n > 0) EXPECT_NEAR(area, 0.5, 1e-12);
    }
}

// Pieces that join the two corners of an edge with points (the kernel's cut of a point bulging
// beyond the edge's chord) are merged with the piece across that diagonal and fanned from its third
// corner; pieces without such a diagonal stay. The result covers the polygon (its area by the
// shoelace sum, worked by hand) with every ring edge once and every inner edge twice.
TEST_F(RefinementTest, NoPieceJoinsTheEndsOfASplitEdge)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> uv;
        std::vector<int> pieces;
        bool kept;
        double area;
        std::vector<int> expected; // when the order is worked out by hand
    };
    // Corners 0, 2, 4 with one point after each; the bulging point's edge is named.
    const std::vector<std::array<double, 2>> below = {{0, 0}, {0.5, -0.3}, {1, 0}, {0.5, 0.5}, {0, 1}, {0, 0.5}};
    const std::vector<std::array<double, 2>> left = {{0, 0}, {0.5, 0}, {1, 0}, {0.5, 0.5}, {0, 1}, {-0.3, 0.5}};
    const Case cases[] = {
        {"edge 0 cut off",
         below,
         {0, 1, 2, 0, 2, 3, 0, 3, 5, 3, 4, 5},
         true,
         0.65,
         {0, 3, 5, 3, 4, 5, 3, 0, 1, 3, 1, 2}},
        // The last edge's run wraps from corner 4 through point 5 to corner 0.
        {"edge 2 cut off",
         left,
         {4, 5, 0, 0, 1, 3, 1, 2, 3, 0, 3, 4},
         true,
         0.65,
         {0, 1, 3, 1, 2, 3, 3, 4, 5, 3, 5, 0}},
        {"no such diagonal",
         below,
         {1, 2, 3, 1, 3, 5, 0, 1, 5, 3, 4, 5},
         true,
         0.65,
         {1, 2, 3, 1, 3, 5, 0, 1, 5, 3, 4, 5}},
        // The piece across the diagonal has its third corner on the edge's own run.
        {"folded", below, {0, 2, 1, 0, 1, 2}, false, 0, {}},
    };
    const int corners[3] = {0, 2, 4}, counts[3] = {1, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> t = c.pieces;
        const int n = int(t.size() / 3);
        ASSERT_EQ(keepSplitEdgeEndsApart(corners, counts, t.data(), n), c.kept);
        if (!c.kept) continue;
        EXPECT_EQ(t, c.expected);
        double area = 0;
        std::map<std::pair<int, int>, int> uses;
        for (int k = 0; k < n; ++k) {
            const int* v = &t[size_t(3 * k)];
            const auto &a = c.uv[size_t(v[0])], &b = c.uv[size_t(v[1])], &d = c.uv[size_t(v[2])];
            area += ((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0])) / 2;
            for (int j = 0; j < 3; ++j) {
                ++uses[{v[j], v[(j + 1) % 3]}];
                // The corners of a split edge are never joined.
                EXPECT_FALSE((v[j] == 0 && v[(j + 1) % 3] == 2) || (v[j] == 2 && v[(j + 1) % 3] == 0)) << k;
            }
        }
        EXPECT_NEAR(area, c.area, 1e-12);
        for (const auto& [edge, count] : uses) {
            const bool ring = (edge.first + 1) % 6 == edge.second;
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            if (!ring) {
                EXPECT_EQ(uses.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
            }
        }
    }
}

// The shape limits decide before anything else: a corner's boundary point is only tested (its
// status set) when the triangle passed them.
TEST_F(RefinementTest, LongTrianglesNeedOnlyTinySines)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(2.0));
    // Unit ranges: no edge here is short against them.
    s->reparametrize(0, 1, 0, 1);
    const double u0 = 0.25, v0 = 0.5;
    struct Case {
        double ratio, sine;
        bool refined;
    };
    const Case cases[] = {{19.99, 1e-4, false}, {19.99, 1e-3, true}, {20.0, 1e-4, true}, {20.0, 1e-9, false}};
    Settings settings(10.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " " << c.sine);
        // Binary fractions, so that the ratio of the parameter spans is exactly the one named.
        const double Lmin = 1.0 / 32768, Lmax = c.ratio == 20.0 ? 20.0 * Lmin : c.ratio * Lmin;
        // Corner 1 just off the long edge from corner 0 to corner 2: the sine at corner 2 is
        // about eps / (Lmax - Lmin).
        const double eps = c.sine * (Lmax - Lmin);
        SpTtessVERTEXarray array(30);
        *array.append() = vertexAt<SpTtessVERTEX>(*s, u0, v0);
        *array.append() = vertexAt<SpTtessVERTEX>(*s, u0 + Lmin, v0 - eps);
        *array.append() = vertexAt<SpTtessVERTEX>(*s, u0 + Lmax, v0);
        SpTdispBDRYpt marker;
        array.at(0)->boundaryPoint = &marker;
        SpTtessCONTEXT context(10, nullptr);
        SpTrefineCONTEXT rc = refineContext(s.get(), context);
        refineFaceTriangle(rc, 0, array, -1.0, 0);
        EXPECT_EQ(array.at(0)->status != -1, c.refined);
    }
}

TEST_F(RefinementTest, DepthWarningOncePerWriteAcrossThreads)
{
    LogCapture log;
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(2.0));
    SpTworkPOOL pool(true);
    SpTtessCONTEXT context(10, &pool);
    for (int write = 0; write < 2; ++write) {
        Settings settings(1e-3);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                SpTtessVERTEXarray array(30);
                *array.append() = vertexAt<SpTtessVERTEX>(*s, 0.1, 0.1);
                *array.append() = vertexAt<SpTtessVERTEX>(*s, 0.3, 0.1);
                *array.append() = vertexAt<SpTtessVERTEX>(*s, 0.3, 0.3);
                SpTrefineCONTEXT rc;
                rc.surface = s.get();
                rc.context = &context;
                rc.tol = &tol;
                for (int k = 0; k < 50; ++k) EXPECT_FALSE(refineFaceTriangle(rc, 0, array, -1.0, 11));
                EXPECT_EQ(array.usedCount(), 3);
            });
        for (std::thread& t : threads) t.join();
        msgLog.flush();
        EXPECT_EQ(written(log.lines()).size(), size_t(write + 1));
    }
    for (const std::u16string& line : written(log.lines()))
        EXPECT_EQ(line, u"[Warning]:Too much refinement. Should use larger fineness values.");
}

// A triangle the shape tests leave as it is keeps its corners; when its centroid or the middle of
// a side lies farther from the cylinder than the accuracy (measured here from the radius), the
// write warns once that the accuracy was not met. Corners at -theta, 0 and theta round the axis,
// the middle one a hair off the long side in the parameters: a sliver there, a wide triangle in
// space.
TEST_F(RefinementTest, ATriangleLeftOffTheSurfaceBeyondTheAccuracyWarns)
{
    const double R = 2.0;
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(R));
    s->reparametrize(0, 1, 0, 1);
    struct Case {
        const char* name;
        double turn;     // theta as a part of the whole turn
        double offset;   // of the middle corner across the long side; below 0: turned clockwise
        double accuracy;
    };
    const Case cases[] = {
        {"sliver far off", 0.125, 1e-5, 0.01},
        {"sliver within the accuracy", 0.125, 1e-5, 0.6},
        {"long side off, centroid within", 0.125, 1e-5, 0.5},
        {"clockwise triangle far off", 0.125, -0.05, 0.01},
        {"narrow sliver within", 0.005, 1e-7, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Settings settings(c.accuracy);
        SpTtessVERTEXarray array(30);
        *array.append() = vertexAt<SpTtessVERTEX>(*s, 0.5 - c.turn, 0.5);
        *array.append() = vertexAt<SpTtessVERTEX>(*s, 0.5, 0.5 - c.offset);
        *array.append() = vertexAt<SpTtessVERTEX>(*s, 0.5 + c.turn, 0.5);
        const double theta = 2 * M_PI * c.turn;
        const double centroidOff = R - R * (1 + 2 * std::cos(theta)) / 3;
        const double longSideOff = R - R * std::cos(theta), shortSideOff = R - R * std::cos(theta / 2);
        const double worst = std::max({centroidOff, longSideOff, shortSideOff});
        SpTtessCONTEXT context(10, nullptr);
        SpTrefineCONTEXT rc = refineContext(s.get(), context);
        refineFaceTriangle(rc, 0, array, -1.0, 0);
        msgLog.flush();
        EXPECT_EQ(array.usedCount(), 3);
        const std::vector<std::u16string> lines = written(log.lines());
        if (worst > c.accuracy) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], u"[Warning]:Too much refinement. Should use larger fineness values.");
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The top disc lies two accuracies above the band's upper circle: no point of that circle is
// used, and four lines say so in the write.
TEST_F(RefinementTest, GapsToAPartnerFaceAreLoggedFourTimesPerWrite)
{
    connectTessellationHooks();
    connectBodyTessellationHooks();
    SpTdbMODEL model;
    const double delta = 1e-3, h = 3.0;
    SpTrefHOLDER<SpTdbBODY> body(closedCylinder(model, 2.0, h, tol));
    SpTdbEDGE* top = nullptr;
    for (SpTpLiter<SpTdbFACE> f(body->shells.head->value->faces); f.advance();) {
        SpTgeomBSPLsrf* plane = f.item()->surface;
        double corner[3];
        plane->cornerPoint(0, 0, corner);
        if (f.item() == body->shells.head->value->faces.head->value || corner[2] < 1.0) continue;
        for (int i = 0; i <= plane->n(0); ++i)
            for (int j = 0; j <= plane->n(1); ++j) {
                double p[3];
                plane->getControlPoint(i, j, p);
                p[2] += 2 * delta;
                plane->setControlPoint(i, j, p);
            }
        plane->clearCaches();
        top = f.item()->loops.head->value->uses.head->value->edge();
    }
    ASSERT_NE(top, nullptr);
    LogCapture log;
    {
        Settings settings(delta);
        buildExportTessellation(body.get(), 4.0, tol);
        msgLog.flush();
        EXPECT_EQ(edgeSamplesOf(top), nullptr);
        freeExportTessellation(body.get());
    }
    ASSERT_EQ(written(log.lines()).size(), 4u);
    for (const std::u16string& line : written(log.lines())) EXPECT_EQ(line.rfind(u"[Warning]:Distance from ", 0), 0u);
}

// Patch triangles of a whole sphere's parameter grid, its poles marked on the collapsed sides.
TEST_F(RefinementTest, SurfacePatchTrianglesMeetTheAccuracy)
{
    const double R = 2.0, O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeFullSphereSurface(O, z, x, R, tol));
    const SpTsrfBDRYstat* status = boundaryStatus(*s, tol);
    ASSERT_TRUE(status->sideStatus[0] == kSideCollapsed && status->sideStatus[2] == kSideCollapsed);
    const double u0 = s->rangeStart(0), u1 = s->rangeEnd(0), v0 = s->rangeStart(1), v1 = s->rangeEnd(1);
    const int nu = 8, nv = 6;
    for (double delta : {2e-2}) {
        SCOPED_TRACE(delta);
        Settings settings(delta);
        SpTsrfTRIlist list(60);
        auto at = [&](int i, int j) {
            const double v = v0 + (v1 - v0) * j / nv;
            return vertexAt<SpTpatchVERTEX>(*s, u0 + (u1 - u0) * i / nu, v, j == 0 ? 0 : j == nv ? 2 : -1);
        };
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const SpTpatchVERTEX a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                if (j != 0)
                    for (const SpTpatchVERTEX& p : {a, b, c}) *list.append() = p;
                if (j != nv - 1)
                    for (const SpTpatchVERTEX& p : {a, c, d}) *list.append() = p;
            }
        const int32_t first = list.usedCount();
        for (int32_t a = 0; a < first; a += 3) refineSurfaceTriangle(a, list, -1.0, *s, true, 0, tol);
        EXPECT_GT(list.usedCount(), 4 * first);
        double worst = 0, area = 0;
        for (int32_t a = 0; a + 2 < list.usedCount(); a += 3) {
            const double* p[3] = {list.at(a)->point, list.at(a + 1)->point, list.at(a + 2)->point};
            double c[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                double m[3];
                for (int j = 0; j < 3; ++j) {
                    m[j] = 0.5 * (p[k][j] + p[(k + 1) % 3][j]);
                    c[j] += p[k][j] / 3;
                }
                worst = std::max(worst, std::fabs(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) - R));
            }
            worst = std::max(worst, std::fabs(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) - R));
            double e[3], f[3], n[3];
            for (int j = 0; j < 3; ++j) e[j] = p[1][j] - p[0][j], f[j] = p[2][j] - p[0][j];
            n[0] = e[1] * f[2] - e[2] * f[1], n[1] = e[2] * f[0] - e[0] * f[2], n[2] = e[0] * f[1] - e[1] * f[0];
            area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
        EXPECT_LE(worst, delta);
        EXPECT_LE(std::fabs(area - 4 * M_PI * R * R), 4 * M_PI * R * R * 3 * delta / R);
    }
}

// From a pole the chord runs along the constant line through the other end (u fixed on sides 0
// and 2), unless the two ends already share that u.
TEST_F(RefinementTest, ChordsFromAPoleRunAlongTheConstantLine)
{
    const double R = 2.0, O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeFullSphereSurface(O, z, x, R, tol));
    const double u0 = s->rangeStart(0), v0 = s->rangeStart(1), v1 = s->rangeEnd(1);
    const auto pole = vertexAt<SpTpatchVERTEX>(*s, u0 + 3, v0, 0);
    const auto Q = vertexAt<SpTpatchVERTEX>(*s, u0 + 5, v0 + 0.3 * (v1 - v0));
    double start[2], end[2];
    ASSERT_EQ(adjustPatchPoleEndpoint(pole, Q, start, end, tol.sameKnotTolerance), 1);
    EXPECT_EQ(start[0], Q.uv[0]);
    EXPECT_EQ(start[1], pole.uv[1]);
    SpTpatchVERTEX out[kMaxNewPoints];
    int n = 0;
    const double d[2] = {Q.uv[0] - pole.uv[0], Q.uv[1] - pole.uv[1]};
    subdivideChord(pole, Q, d, *s, 1e-3, -1, out, n, start, nullptr, tol, 2 * R, false);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(out[i].uv[0], Q.uv[0], 1e-6) << i;
        EXPECT_EQ(out[i].side, -1);
    }
    const auto same = vertexAt<SpTpatchVERTEX>(*s, u0 + 3, v0 + 0.3 * (v1 - v0));
    EXPECT_EQ(adjustPatchPoleEndpoint(pole, same, start, end, tol.sameKnotTolerance), 0);
    // The end at the pole gives the end override.
    EXPECT_EQ(adjustPatchPoleEndpoint(Q, pole, start, end, tol.sameKnotTolerance), 2);
    EXPECT_EQ(end[0], Q.uv[0]);
}

// With ranges 1000 and 1, an edge of 0.009 by 5e-6 lies below 1e-5 of both: the triangle stays.
TEST_F(RefinementTest, PatchSpansCountAgainstTheSurfaceRanges)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(2.0));
    s->reparametrize(0, 1000, 0, 1);
    struct Case {
        double du, dv, accuracy;
        bool refined;
    };
    // The second, an ordinary triangle, shows the surface refines at all.
    const Case cases[] = {{0.009, 5e-6, 1e-10, false}, {20.0, 0.2, 1e-3, true}};
    for (const Case& c : cases) {
        Settings settings(c.accuracy);
        SpTsrfTRIlist list(30);
        *list.append() = vertexAt<SpTpatchVERTEX>(*s, 100, 0.5);
        *list.append() = vertexAt<SpTpatchVERTEX>(*s, 100 + c.du, 0.5 + c.dv);
        *list.append() = vertexAt<SpTpatchVERTEX>(*s, 100 - 50, 0.9);
        refineSurfaceTriangle(0, list, -1.0, *s, false, 0, tol);
        EXPECT_EQ(list.usedCount() > 3, c.refined) << c.du;
    }
}

// A piece whose parameter area is its parent's (or whose shortest edge vanishes) answers no
// progress and stays as it is.
TEST_F(RefinementTest, NoProgressLeavesTheTriangle)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(2.0));
    Settings settings(1e-4);
    SpTtessCONTEXT context(10, nullptr);
    SpTrefineCONTEXT rc = refineContext(s.get(), context);
    struct Case {
        double corners[3][2];
        double parentArea;
        bool noProgress;
    };
    // Twice the parameter area of the first triangle is 0.5 x 0.5 = 0.25.
    const Case cases[] = {{{{0.5, 0.2}, {1.0, 0.2}, {1.0, 0.7}}, 0.25, true},
                          {{{0.5, 0.2}, {1.0, 0.2}, {1.0, 0.7}}, 0.25 + 2e-13, false},
                          {{{0.5, 0.2}, {0.5, 0.2}, {1.0, 0.7}}, -1.0, true}};
    for (const Case& c : cases) {
        SpTtessVERTEXarray array(30);
        for (const auto& uv : c.corners) *array.append() = vertexAt<SpTtessVERTEX>(*s, uv[0], uv[1]);
        const SpTtessVERTEX first = *array.at(0);
        EXPECT_EQ(refineFaceTriangle(rc, 0, array, c.parentArea, 0), c.noProgress);
        if (!c.noProgress) continue;
        EXPECT_EQ(array.usedCount(), 3);
        EXPECT_EQ(array.at(0)->uv[0], first.uv[0]);
    }
}

// Depth 10 still refines; its pieces, at 11, stay and write the one warning.
TEST_F(RefinementTest, DepthTenSplitsAndItsPiecesStop)
{
    LogCapture log;
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(2.0));
    SpTtessCONTEXT context(10, nullptr);
    SpTrefineCONTEXT rc = refineContext(s.get(), context);
    Settings settings(1e-3);
    SpTtessVERTEXarray array(30);
    for (const auto& uv : {std::array<double, 2>{0.1, 0.1}, {0.3, 0.1}, {0.3, 0.3}})
        *array.append() = vertexAt<SpTtessVERTEX>(*s, uv[0], uv[1]);
    EXPECT_FALSE(refineFaceTriangle(rc, 0, array, -1.0, 10));
    EXPECT_GT(array.usedCount(), 3);
    msgLog.flush();
    EXPECT_EQ(written(log.lines()).size(), 1u);
}

// Gap lines from many threads at once stop at four in a write, and none come once an STL write
// has ended (its budget is then 0).
TEST_F(RefinementTest, GapBudgetHoldsAcrossThreads)
{
    LogCapture log;
    SpTworkPOOL pool(true);
    auto report = [&pool] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&pool] {
                for (int k = 0; k < 20; ++k) reportAccuracyGap(nullptr, nullptr, 0.5, &pool);
            });
        for (std::thread& t : threads) t.join();
    };
    {
        Settings settings(1e-3);
        report();
    }
    report();
    msgLog.flush();
    EXPECT_EQ(written(log.lines()).size(), 4u);
}

// A sliver whose doubled parameter area, 1.2e-5 x 5e-9 = 6e-14, lies within 1e-13 of any piece's:
// its long sides take points, the first piece answers no progress, and the split is undone. The
// triangle still covers its whole parameter area afterwards.
TEST_F(RefinementTest, APieceWithoutProgressUndoesTheSplit)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> s(cylinder(2.0));
    // Once round in 1e-3: a span of 1.2e-5 is 0.075 radians, its chord 1.4e-3 inside the circle.
    s->reparametrize(0, 1e-3, 0, 1);
    Settings settings(1e-5);
    SpTtessCONTEXT context(10, nullptr);
    SpTrefineCONTEXT rc = refineContext(s.get(), context);
    const double u0 = 2e-4, v0 = 0.5;
    const double corners[3][2] = {{u0, v0}, {u0 + 1.2e-5, v0}, {u0 + 1.2e-5 + 1.2e-8, v0 + 5e-9}};
    SpTtessVERTEXarray array(30);
    for (const auto& uv : corners) *array.append() = vertexAt<SpTtessVERTEX>(*s, uv[0], uv[1]);
    EXPECT_FALSE(refineFaceTriangle(rc, 0, array, -1.0, 0));
    double covered = 0;
    for (int32_t t = 0; t + 2 < array.usedCount(); t += 3) {
        const double* p[3] = {array.at(t)->uv, array.at(t + 1)->uv, array.at(t + 2)->uv};
        covered += (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
    }
    EXPECT_NEAR(covered, 1.2e-5 * 5e-9, 1e-3 * 6e-14);
}
