// Closest points on surfaces: free-form feet against Open CASCADE's projections (data/
// surface-closest-points.tcl makes the table), random queries around random nets against a
// brute-force scan, and closed-form cases: poles of the unit sphere, its centre, a flat
// parallelogram, a seam of the cylinder, the two feet of the trough z = x^2 (x = +-sqrt(0.1) for a
// query at height 0.6), the bump's hole and a line piercing the bump.
#include "SurfaceSearchFixtures.h"
#include "algorithms/FacePointLocation.h"
#include "algorithms/SpTfaceDOMAIN.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTmeshINFO.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

using qvxtest::makeSurface;
using qvxtest::StackDepths;
using qvxtest::SurfacePtr;

namespace {

// The surfaces of surface-closest-points.tcl, nets in the same order.
SurfacePtr tableSurface(const std::string& name)
{
    if (name == "R") return SurfacePtr(qvxtest::makeReferenceBicubic());
    if (name == "K")
        return SurfacePtr(makeSurface(3, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
                                      {-0.3, -0.2, -0.5, 1.1, 0.3, 0.8,  2.2, 0,   -1.5, 3,    0.3, 0,
                                       0.1,  1.3,  -0.2, 0.8, 0.8, -0.7, 2.2, 1.1, -1.5, 2.8,  1,   -0.4,
                                       0.2,  1.9,  0.3,  1.1, 1.8, -0.1, 2.2, 2.1, -0.5, 2.9,  2,   1.5,
                                       -0.1, 3.2,  0.4,  1,   3.1, -0.1, 2,   3,   0.8,  3.2,  2.8, -0.9,
                                       -0.3, 3.9,  -1.1, 1,   4,   -1.1, 2,   4,   0.2,  2.9,  4.2, -1.5,
                                       -0.2, 5.2,  1.5,  1.2, 4.9, -1.4, 1.8, 4.9, -0.5, 3,    5.2, 0.6}));
    return SurfacePtr(makeSurface(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1},
                                  {0, 0, 0, 1, 0, 0.5, 2, 0, 0, 0, 1, 0.5, 1, 1, 2, 2, 1, 0.5, 0, 2, 0, 1, 2, 0.5, 2, 2, 0},
                                  {1, 2, 1, 0.5, 1, 1.5, 1, 1, 1}));
}

void pointAt(SpTgeomBSPLsrf& s, double u, double v, double* P) { s.evalDerivs(u, v, 0, P, nullptr, false); }

// The interior knot nearest x, NaN when the knot vector has none.
double nearestInteriorKnot(const SpTknotVEC& kv, double x)
{
    double best = NAN;
    for (int i = kv.degree + 1; i <= kv.n; ++i)
        if (std::isnan(best) || std::fabs(kv.knots[i] - x) < std::fabs(best - x)) best = kv.knots[i];
    return best;
}

TEST(SurfaceClosestPoint, MatchesOpenCascadeProjections)
{
    std::ifstream in(std::string(QVX_TEST_SOURCE_DIR) + "/data/surface-closest-points.txt");
    ASSERT_TRUE(in) << "surface-closest-points.txt missing";
    std::string line;
    int feet = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string kind, name;
        row >> kind >> name;
        SurfacePtr s = tableSurface(name);
        SpTtolerances tol;
        if (kind == "point") {
            double u, v, X[3], P[3];
            row >> u >> v >> X[0] >> X[1] >> X[2];
            pointAt(*s, u, v, P);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(P[k], X[k], 1e-12) << line;
            continue;
        }
        double Q[3], u0, v0, F[3], d0;
        row >> Q[0] >> Q[1] >> Q[2] >> u0 >> v0 >> F[0] >> F[1] >> F[2] >> d0;
        SCOPED_TRACE(line);
        StackDepths depths(tol);
        double uv[2], foot[3], distance = 0.0;
        ASSERT_EQ(closestPoint(*s, Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false), 1);
        EXPECT_NEAR(distance, d0, 1e-8);
        EXPECT_NEAR(uv[0], u0, 1e-5);
        EXPECT_NEAR(uv[1], v0, 1e-5);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], F[k], 1e-6);

        // From a start a little off the foot, the local search alone gets there; for a foot on a
        // side of the range, also from where the nearest interior knot line meets that side: the
        // search slides along the side across the knot.
        std::vector<std::array<double, 2>> starts = {{u0 + 0.02, v0 - 0.02}};
        for (int k = 0; k < 2; ++k) {
            const double at = k == 0 ? u0 : v0, along = k == 0 ? v0 : u0;
            const double knot = nearestInteriorKnot(s->knotVec(1 - k), along);
            if ((at == s->rangeStart(k) || at == s->rangeEnd(k)) && !std::isnan(knot))
                starts.push_back(k == 0 ? std::array<double, 2>{at, knot} : std::array<double, 2>{knot, at});
        }
        for (std::array<double, 2> local : starts) {
            double bound = DBL_MAX;
            ASSERT_EQ(refineClosestPointOnSurface(*s, Q, local.data(), foot, &bound, tol, 0.0, nullptr, false, nullptr,
                                                  nullptr, nullptr),
                      1);
            EXPECT_NEAR(bound, d0, 1e-8);
            EXPECT_NEAR(local[0], u0, 1e-4);
            EXPECT_NEAR(local[1], v0, 1e-4);
        }

        std::vector<SpTsurfaceFOOT> all;
        ASSERT_EQ(allClosestPoints(*s, Q, tol, 0.0, nullptr, all), 1);
        EXPECT_NEAR(all.front().distance, d0, 1e-8);
        EXPECT_TRUE(depths.unchanged());
        ++feet;
    }
    EXPECT_GT(feet, 0);
}

TEST(SurfaceClosestPoint, PoleOfTheSphereCarriesTheCollapsedSideBit)
{
    SurfacePtr sphere(qvxtest::makeUnitSphere());
    const double north[3] = {0, 0, 1};
    // The meridian u reaches the pole running along (-cos 2 pi u, -sin 2 pi u, 0).
    struct Case {
        double hint[3];
        double u;
    };
    const Case cases[] = {{{1, 0, 0}, 0.5}, {{0, 1, 0}, 0.75}, {{-1, 0, 0}, 0.0}};
    for (const Case& c : cases) {
        SpTtolerances tol;
        double uv[2], foot[3], distance = 1.0;
        const int code = closestPoint(*sphere, north, uv, foot, &distance, tol, 0.0, c.hint, nullptr, nullptr, nullptr,
                                      false);
        EXPECT_EQ(code & kOnCollapsedSide, kOnCollapsedSide);
        EXPECT_EQ(code & kSearchFailureBits, 0);
        const double off = std::fabs(uv[0] - c.u);
        EXPECT_NEAR(std::min(off, 1.0 - off), 0.0, 1e-6); // u = 0 and u = 1 are one meridian
        EXPECT_EQ(uv[1], 1.0);
        EXPECT_NEAR(distance, 0.0, 1e-12);

        std::vector<SpTsurfaceFOOT> all;
        EXPECT_EQ(allClosestPoints(*sphere, north, tol, 0.0, c.hint, all) & kOnCollapsedSide, kOnCollapsedSide);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].v, 1.0);
    }
}

TEST(SurfaceClosestPoint, CentreOfTheSphereKeepsTheStartNearest)
{
    SurfacePtr sphere(qvxtest::makeUnitSphere());
    const double centre[3] = {0, 0, 0};
    SpTtolerances tol;
    // A bound the local answer cannot beat sends the search round all the equally near starts.
    double uv[2] = {0.3, 0.6}, foot[3], distance = 1.0;
    ASSERT_EQ(refineClosestPointOnSurface(*sphere, centre, uv, foot, &distance, tol, 0.0, nullptr, false, nullptr,
                                          nullptr, nullptr),
              1);
    EXPECT_NEAR(distance, 1.0, 1e-9);
    EXPECT_NEAR(uv[0], 0.3, 0.15);
    EXPECT_NEAR(uv[1], 0.6, 0.15);
}

// Feet on the unit sphere's interior knot lines (u = 0.25, 0.5, 0.75 between its quarter
// patches; v = 0.5 the equator) and off them: the foot is Q / |Q| and the distance |Q| - 1. A
// run that presses one parameter against its knot must still settle the other.
TEST(SurfaceClosestPoint, FeetOnTheSpheresKnotLines)
{
    SurfacePtr sphere(qvxtest::makeUnitSphere());
    SpTtolerances tol;
    const double queries[][3] = {{0, 3, 0.5}, {-3, 0, 0.5}, {0, -3, -0.7}, {3, 0, 0.5}, {2, 2, 0.5}, {0.3, 3, 0.5}, {0, 3, 0}};
    for (const auto& Q : queries) {
        SCOPED_TRACE(testing::Message() << Q[0] << " " << Q[1] << " " << Q[2]);
        const double r = std::sqrt(Q[0] * Q[0] + Q[1] * Q[1] + Q[2] * Q[2]);
        double uv[2], foot[3], distance = 0;
        ASSERT_EQ(closestPoint(*sphere, Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false), 1);
        EXPECT_NEAR(distance, r - 1.0, 1e-9);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], Q[k] / r, 1e-7);
    }
}

TEST(SurfaceClosestPoint, FlatParallelogramInClosedFormAndBeyondItsEdge)
{
    // Corners (0, 0), (2, 0), (1, 3), (3, 3) in z = 0; u over [0, 2], v over [0, 4].
    SurfacePtr patch(makeSurface(1, 1, {0, 0, 2, 2}, {0, 0, 4, 4}, {0, 0, 0, 2, 0, 0, 1, 3, 0, 3, 3, 0}));
    struct Case {
        double Q[3];
        double foot[3];
    };
    const Case cases[] = {
        {{1.5, 1.5, 4}, {1.5, 1.5, 0}},
        // Beyond the right edge (2, 0)-(3, 3): the foot 3/4 along it.
        {{5, 1.5, 1}, {2.75, 2.25, 0}},
    };
    for (const Case& c : cases) {
        SpTtolerances tol;
        double uv[2], foot[3], distance = 0.0;
        ASSERT_EQ(closestPoint(*patch, c.Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false), 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], c.foot[k], 1e-9);
        EXPECT_NEAR(distance, std::sqrt(distanceSquared(c.Q, c.foot, 3)), 1e-9);
    }
    // The closed form is exact: (1.5, 1.5) is half way along both legs.
    SpTtolerances tol;
    const double Q[3] = {1.5, 1.5, 4};
    double uv[2], foot[3], distance = 0.0;
    closestPoint(*patch, Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_NEAR(uv[0], 1.0, 1e-14);
    EXPECT_NEAR(uv[1], 2.0, 1e-14);
}

TEST(SurfaceClosestPoint, ClosedCylinderAcrossItsSeam)
{
    SurfacePtr cylinder(qvxtest::makeCylinder(1.0, 2.0));
    // Just past the seam at angle 0: the foot lies at a small u.
    const double angle = 0.05;
    const double Q[3] = {2 * std::cos(angle), 2 * std::sin(angle), 0.7};
    const double F[3] = {std::cos(angle), std::sin(angle), 0.7};
    SpTtolerances tol;
    double uv[2] = {0.9, 0.3}, foot[3], distance = DBL_MAX;
    ASSERT_EQ(refineClosestPointOnSurface(*cylinder, Q, uv, foot, &distance, tol, 0.0, nullptr, true, nullptr, nullptr,
                                          nullptr),
              1);
    EXPECT_NEAR(distance, 1.0, 1e-8);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], F[k], 1e-6);
}

TEST(SurfaceClosestPoint, TwinMinimaListedOnce)
{
    // Query (0.01, 0.5, 0.6) over z = x^2: feet where 2x^3 - 0.2x - 0.01 = 0 (Newton's method by
    // hand); the root x = -0.0514 between them is the farthest point across the trough.
    SurfacePtr trough = qvxtest::trough();
    const double Q[3] = {0.01, 0.5, 0.6};
    SpTtolerances tol;
    std::vector<SpTsurfaceFOOT> all;
    ASSERT_EQ(allClosestPoints(*trough, Q, tol, 0.0, nullptr, all), 1);
    ASSERT_EQ(all.size(), 2u);
    const SpTsurfaceFOOT expected[2] = {{0.6693809529237708, 0.5, 0.5861250792509574},
                                        {0.356296223427237, 0.5, 0.5967837155424677}};
    // A run stops once its steps fall below the relative accuracy (8e-5) of the parameter range.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(all[i].u, expected[i].u, 1e-4);
        EXPECT_NEAR(all[i].v, expected[i].v, 1e-4);
        EXPECT_NEAR(all[i].distance, expected[i].distance, 1e-8);
    }
}

TEST(SurfaceClosestPoint, FaceDomainKeepsTheFootOutOfTheHole)
{
    SurfacePtr bump = qvxtest::paraboloid();
    qvxtest::HoledSquare domain;
    const double Q[3] = {0, 0, 2}; // above the top, which lies in the hole
    struct Run {
        const char* what;
        bool global;
    };
    for (const Run& r : {Run{"global", true}, Run{"local", false}}) {
        SCOPED_TRACE(r.what);
        SpTtolerances tol;
        SpTfaceDOMAIN face{domain.loops, 2};
        double uv[2] = {0.8, 0.6}, foot[3], distance = DBL_MAX;
        const int code = r.global ? closestPoint(*bump, Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr,
                                                 &face, false)
                                  : refineClosestPointOnSurface(*bump, Q, uv, foot, &distance, tol, 0.0, nullptr, false,
                                                                nullptr, nullptr, &face);
        ASSERT_EQ(code, 1);
        int status = 0, loop = -1, curve = -1;
        double param = 0.0;
        EXPECT_GE(locateInFace(domain.loops, 2, uv, &status, &loop, &curve, &param, tol), 0);
        // Every point of the hole's edge (x^2 + y^2 = 0.16) lies sqrt(0.16 + 2.16^2) away.
        EXPECT_NEAR(std::hypot(uv[0] - 0.5, uv[1] - 0.5), 0.2, 1e-4);
        EXPECT_NEAR(distance, std::sqrt(0.16 + 2.16 * 2.16), 1e-4);
    }
}

TEST(SurfaceClosestPoint, LineAlongADirectionPiercesTheBump)
{
    SurfacePtr bump = qvxtest::paraboloid();
    SpTprojDIRECTION down;
    const double d[3] = {0, 0, -1};
    ASSERT_TRUE(makeProjectionDirection(d, down));
    const double Q[3] = {0.2, 0.1, 5};
    SpTtolerances tol;
    double uv[2] = {0.5, 0.5}, foot[3], distance = DBL_MAX, cosine = 0.0;
    ASSERT_EQ(refineClosestPointOnSurface(*bump, Q, uv, foot, &distance, tol, 0.0, nullptr, false, &down, &cosine,
                                          nullptr),
              1);
    EXPECT_NEAR(uv[0], 0.6, 1e-7);
    EXPECT_NEAR(uv[1], 0.55, 1e-7);
    EXPECT_NEAR(foot[2], -0.05, 1e-7);
    EXPECT_NEAR(cosine, 1.0, 1e-9);
}

float throwingFineness() { throw std::runtime_error("fineness unavailable"); }

TEST(SurfaceClosestPoint, StacksUnwindWhenAnExceptionPasses)
{
    SurfacePtr sphere(qvxtest::makeUnitSphere());
    SpTtolerances tol;
    StackDepths depths(tol);
    const double Q[3] = {0.3, 2, 0.1};
    float (*saved)() = surfaceFinenessSetting;
    surfaceFinenessSetting = throwingFineness;
    double uv[2], foot[3], distance = 0.0;
    std::vector<SpTsurfaceFOOT> all;
    EXPECT_THROW(closestPoint(*sphere, Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false),
                 std::runtime_error);
    EXPECT_THROW(allClosestPoints(*sphere, Q, tol, 0.0, nullptr, all), std::runtime_error);
    surfaceFinenessSetting = saved;
    EXPECT_TRUE(depths.unchanged());
}


// A small generator of its own, so the draws are the same with every standard library.
struct Draws {
    uint64_t state;
    double next(double a, double b)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return a + (b - a) * static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

struct BruteFoot {
    double uv[2];
    double distance;
};

// The surface's points at 40 steps per knot span in each direction.
struct BruteGrid {
    std::vector<double> params[2];
    std::vector<double> points;
    explicit BruteGrid(SpTgeomBSPLsrf& s)
    {
        for (int k = 0; k < 2; ++k) {
            const SpTknotVEC& kv = s.knotVec(k);
            for (int i = kv.degree; i <= kv.n; ++i) {
                const double a = kv.knots[i], b = kv.knots[i + 1];
                for (int j = 0; j < 40 && b > a; ++j) params[k].push_back(a + (b - a) * j / 40.0);
            }
            params[k].push_back(s.rangeEnd(k));
        }
        for (double v : params[1])
            for (double u : params[0]) {
                double P[3];
                s.evalDerivs(u, v, 0, P, nullptr, false);
                points.insert(points.end(), P, P + 3);
            }
    }
};

// The nearest point by brute force: the nearest grid point, then Newton's method on the squared
// distance, a parameter that the gradient presses against the end of its range held there, each
// step halved until it gains.
BruteFoot bruteForceFoot(SpTgeomBSPLsrf& s, const BruteGrid& grid, const double* Q)
{
    double uv[2] = {0, 0}, nearest = DBL_MAX;
    size_t at = 0;
    for (double v : grid.params[1])
        for (double u : grid.params[0]) {
            const double d2 = distanceSquared(&grid.points[3 * at++], Q, 3);
            if (d2 < nearest) {
                nearest = d2;
                uv[0] = u;
                uv[1] = v;
            }
        }
    const double lo[2] = {s.rangeStart(0), s.rangeStart(1)}, hi[2] = {s.rangeEnd(0), s.rangeEnd(1)};
    for (int iteration = 0; iteration < 60; ++iteration) {
        double d[18]; // S, Su, Sv, Suu, Suv, Svv
        s.evalDerivs(uv[0], uv[1], 2, d, nullptr, false);
        const double p[3] = {d[0] - Q[0], d[1] - Q[1], d[2] - Q[2]};
        const double g[2] = {dotProduct(p, d + 3, 3), dotProduct(p, d + 6, 3)};
        const double huu = dotProduct(d + 3, d + 3, 3) + dotProduct(p, d + 9, 3);
        const double huv = dotProduct(d + 3, d + 6, 3) + dotProduct(p, d + 12, 3);
        const double hvv = dotProduct(d + 6, d + 6, 3) + dotProduct(p, d + 15, 3);
        const double h[2] = {huu, hvv}, det = huu * hvv - huv * huv;
        bool held[2];
        for (int k = 0; k < 2; ++k) held[k] = (uv[k] <= lo[k] && g[k] > 0) || (uv[k] >= hi[k] && g[k] < 0);
        double step[2] = {0, 0};
        if (!held[0] && !held[1] && huu > 0 && det > 0) {
            step[0] = -(hvv * g[0] - huv * g[1]) / det;
            step[1] = -(huu * g[1] - huv * g[0]) / det;
        } else {
            for (int k = 0; k < 2; ++k)
                if (!held[k]) step[k] = h[k] > 0 ? -g[k] / h[k] : -g[k];
        }
        const double here = dotProduct(p, p, 3);
        bool moved = false;
        for (int halving = 0; halving < 30; ++halving, step[0] *= 0.5, step[1] *= 0.5) {
            double next[2], S[3];
            for (int k = 0; k < 2; ++k) next[k] = std::min(hi[k], std::max(lo[k], uv[k] + step[k]));
            s.evalDerivs(next[0], next[1], 0, S, nullptr, false);
            if (distanceSquared(S, Q, 3) > here) continue;
            moved = next[0] != uv[0] || next[1] != uv[1];
            uv[0] = next[0];
            uv[1] = next[1];
            break;
        }
        if (!moved) break;
    }
    double S[3];
    s.evalDerivs(uv[0], uv[1], 0, S, nullptr, false);
    return {{uv[0], uv[1]}, std::sqrt(distanceSquared(S, Q, 3))};
}

// Nets over the unit grid, lifted and shaken, with interior knot lines in v (and in u for the
// quadratic ones).
struct SurfaceKind {
    const char* name;
    bool quadratic;
    bool rational;
};

SurfacePtr randomSurface(Draws& draws, const SurfaceKind& kind)
{
    const std::vector<double> ku = kind.quadratic ? std::vector<double>{0, 0, 0, 1, 2, 2, 2}
                                                  : std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1};
    const std::vector<double> kv = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    std::vector<double> xyz, w;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 4; ++i) {
            xyz.push_back(i + draws.next(-0.3, 0.3));
            xyz.push_back(j + draws.next(-0.3, 0.3));
            xyz.push_back(draws.next(-1.5, 1.5));
            if (kind.rational) w.push_back(draws.next(0.5, 2.0));
        }
    return SurfacePtr(makeSurface(kind.quadratic ? 2 : 3, 3, ku, kv, xyz, w));
}

class RandomSurfaceQueries : public testing::TestWithParam<SurfaceKind> {};

// 2,500 queries around 25 surfaces of each kind. Feet on a side next to a knot line were where
// the searches stopped short, at the corner of the two spans.
TEST_P(RandomSurfaceQueries, NoFartherThanBruteForce)
{
    Draws draws{62};
    // A run stops once its steps fall below 8e-5 of the parameter range: at a stationary point
    // the distance is then off by far less than this; a stop short of one is off by its
    // first-order gap.
    const double slack = 1e-6;
    for (int surfaceIndex = 0; surfaceIndex < 25; ++surfaceIndex) {
        SurfacePtr s = randomSurface(draws, GetParam());
        const BruteGrid grid(*s);
        for (int q = 0; q < 100; ++q) {
            const double Q[3] = {draws.next(-1.5, 4.5), draws.next(-1.5, 6.5), draws.next(-3, 3)};
            const BruteFoot ref = bruteForceFoot(*s, grid, Q);
            SCOPED_TRACE(testing::Message() << "surface " << surfaceIndex << " query " << Q[0] << " " << Q[1] << " "
                                            << Q[2] << " brute-force foot " << ref.uv[0] << " " << ref.uv[1]);
            SpTtolerances tol;
            double uv[2], foot[3], distance = 0.0;
            ASSERT_EQ(closestPoint(*s, Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false), 1);
            EXPECT_LT(distance - ref.distance, slack) << "at " << uv[0] << " " << uv[1];
            if (q % 4) continue;
            std::vector<SpTsurfaceFOOT> all;
            ASSERT_EQ(allClosestPoints(*s, Q, tol, 0.0, nullptr, all), 1);
            EXPECT_LT(all.front().distance - ref.distance, slack) << "at " << all.front().u << " " << all.front().v;
        }
    }
}

// Surfaces of the draws above, further on, whose feet lie on a side next to a knot line where
// every start of the grid ran to an inner minimum (the rational one, 0.19 short) or to the other
// side of a corner (the bicubic one): all their queries against brute force.
TEST(SurfaceClosestPoint, FeetOnSidesTheGridStartsMiss)
{
    const struct Case {
        SurfaceKind kind;
        int surface;
    } cases[] = {{{"Bicubic", false, false}, 67}, {{"RationalBicubic", false, true}, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        Draws draws{62};
        // The draws the earlier surfaces and their queries took.
        for (int skipped = 0; skipped < c.surface; ++skipped) {
            randomSurface(draws, c.kind);
            for (int k = 0; k < 300; ++k) draws.next(0, 1);
        }
        SurfacePtr s = randomSurface(draws, c.kind);
        const BruteGrid grid(*s);
        for (int q = 0; q < 100; ++q) {
            const double Q[3] = {draws.next(-1.5, 4.5), draws.next(-1.5, 6.5), draws.next(-3, 3)};
            const BruteFoot ref = bruteForceFoot(*s, grid, Q);
            SpTtolerances tol;
            double uv[2], foot[3], distance = 0.0;
            ASSERT_EQ(closestPoint(*s, Q, uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false), 1);
            EXPECT_LT(distance - ref.distance, 1e-6) << "query " << q << " at " << uv[0] << " " << uv[1]
                                                      << ", brute-force foot " << ref.uv[0] << " " << ref.uv[1];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SurfaceClosestPoint, RandomSurfaceQueries,
                         testing::Values(SurfaceKind{"Bicubic", false, false}, SurfaceKind{"QuadraticByCubic", true, false},
                                         SurfaceKind{"RationalBicubic", false, true},
                                         SurfaceKind{"RationalQuadraticByCubic", true, true}),
                         [](const testing::TestParamInfo<SurfaceKind>& info) { return std::string(info.param.name); });

} // namespace

// A cylinder of radius 5 about (-17.898..., -0.826...) along -z, its circle as a STEP file gave it:
// the seam 35.53 degrees past a quarter point, so its u range 16..56 has knots 20, 30, 40, 50 at the
// quarters and the half turn from the seam lands in the middle of an arc.
SurfacePtr cylinderSeamMidArc(double* centre)
{
    const double net[11][3] = {{-21.96724387216538, -3.73183997781759, 0.8594112549695427},
                               {-22.898113691910005, -2.4281832773281997, 0.882842712474619},
                               {-22.89811369191, -0.8262970722429965, 1},
                               {-22.89811369191, 4.173702927757004, 0.7071067811865476},
                               {-17.89811369191, 4.173702927757004, 1},
                               {-12.898113691910003, 4.173702927757004, 0.7071067811865476},
                               {-12.898113691910002, -0.8262970722429946, 1},
                               {-12.898113691910003, -5.826297072242995, 0.7071067811865476},
                               {-17.89811369191, -5.826297072242996, 1},
                               {-20.471706820717156, -5.826297072242996, 0.8242640687119285},
                               {-21.96724387216538, -3.73183997781759, 0.8594112549695427}};
    std::vector<double> xyz, w;
    for (double z : {2.140325, -35.347565})
        for (const auto& p : net) {
            xyz.insert(xyz.end(), {p[0], p[1], z});
            w.push_back(p[2]);
        }
    centre[0] = -17.89811369191;
    centre[1] = -0.8262970722429965;
    return SurfacePtr(makeSurface(2, 1, {16, 16, 16, 20, 20, 30, 30, 40, 40, 50, 50, 56, 56, 56},
                                  {0, 0, 37.48789, 37.48789}, xyz, w, 2));
}

TEST(SurfaceClosestPoint, AFootNearTheSeamOfACylinder)
{
    double C[2];
    SurfacePtr cylinder = cylinderSeamMidArc(C);
    // The seam's angle about the axis, from the circle's first point.
    const double seam = std::atan2(-3.73183997781759 - C[1], -21.96724387216538 - C[0]);
    struct Case {
        double past; // radians from the seam towards the end of the u range (u falls with the angle)
        double start[2];
        bool closed;
        double bound;
    };
    const Case cases[] = {
        // Crossings allowed, the foot just across the seam from where the run stops.
        {0.145, {16.0, 35.783895}, true, DBL_MAX},
        {0.145, {36.883311, 0.353553}, true, DBL_MAX}, // across the cylinder and down
        {-0.145, {56.0, 35.783895}, true, DBL_MAX},
        // From the point opposite the query the run stays on the farthest point, not better than
        // the bound; the whole-surface search finds the foot, which lies near the seam, not on it.
        {0.145, {35.1225735319, 35.783895}, false, 9.0},
        {0.145, {35.1225735319, 35.783895}, true, 9.0},
        {0.3, {34.1858303062, 35.783895}, false, 9.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.past << " from " << c.start[0] << ", " << c.start[1] << " bound "
                                        << c.bound << (c.closed ? " closed" : ""));
        const double angle = seam + c.past, z = -33.64357;
        const double X[3] = {C[0] + 5 * std::cos(angle), C[1] + 5 * std::sin(angle), z};
        SpTtolerances tol;
        double uv[2] = {c.start[0], c.start[1]}, foot[3], distance = c.bound;
        ASSERT_EQ(refineClosestPointOnSurface(*cylinder, X, uv, foot, &distance, tol, 40.0, nullptr, c.closed, nullptr,
                                              nullptr, nullptr),
                  1);
        EXPECT_LT(distance, 1e-7);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], X[k], 1e-7);
        EXPECT_TRUE(c.past > 0 ? uv[0] > 50 && uv[0] < 56 : uv[0] > 16 && uv[0] < 20) << uv[0];
    }
}

// Off the cylinder by a unit, near its seam: a hint lets the answer move onto the seam when the
// foot lies on it, never otherwise; the parameters give the foot point returned.
TEST(SurfaceClosestPoint, AHintedFootNearTheSeamKeepsItsParameters)
{
    double C[2];
    SurfacePtr cylinder = cylinderSeamMidArc(C);
    const double seam = std::atan2(-3.73183997781759 - C[1], -21.96724387216538 - C[0]);
    const double hint[3] = {0, 0, 1};
    for (double past : {0.145, -0.145, 0.02}) {
        SCOPED_TRACE(past);
        const double angle = seam + past, z = -20.0;
        const double X[3] = {C[0] + 6 * std::cos(angle), C[1] + 6 * std::sin(angle), z};
        const double F[3] = {C[0] + 5 * std::cos(angle), C[1] + 5 * std::sin(angle), z};
        SpTtolerances tol;
        double uv[2], foot[3], distance = 0.0, S[3];
        ASSERT_EQ(closestPoint(*cylinder, X, uv, foot, &distance, tol, 40.0, hint, nullptr, nullptr, nullptr, false), 1);
        EXPECT_NEAR(distance, 1.0, 1e-7);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], F[k], 1e-7);
        pointAt(*cylinder, uv[0], uv[1], S);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(S[k], F[k], 1e-6);
    }
}

// A unit off the cylinder, the run started far round from the foot with no bound: the answer is
// the nearest point (the foot under the query, a unit away). From the point opposite the foot the
// steps saw no slope and stayed there (11 away), and from past it on an open range the run walked
// to the seam and stopped (9.8 away); u = 30 and u = 50 lie a half turn apart.
TEST(SurfaceClosestPoint, AStartFarRoundTheCylinderStillFindsTheFoot)
{
    double C[2];
    SurfacePtr cylinder = cylinderSeamMidArc(C);
    const double v = 20.0; // a parameter along the axis
    double S[3];
    pointAt(*cylinder, 30.0, v, S);
    const double X[3] = {C[0] + 1.2 * (S[0] - C[0]), C[1] + 1.2 * (S[1] - C[1]), S[2]};
    for (bool closed : {false, true})
        for (double u : {41.0, 44.0, 48.0, 50.0, 52.0, 56.0, 19.0, 17.0}) {
            SCOPED_TRACE(testing::Message() << "from u " << u << (closed ? " closed" : ""));
            SpTtolerances tol;
            double uv[2] = {u, v}, foot[3], distance = DBL_MAX;
            ASSERT_EQ(refineClosestPointOnSurface(*cylinder, X, uv, foot, &distance, tol, 40.0, nullptr, closed,
                                                  nullptr, nullptr, nullptr),
                      1);
            EXPECT_NEAR(distance, 1.0, 1e-7);
            // Along the surface the distance changes with the square of the miss.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], S[k], 1e-6);
        }
}

// Points on a surface without seams or poles (curve samples on their face's surface): the
// nearest grid point's run alone gives the foot, the point the query was evaluated from. Queries off the surface by more than the caller's bound, and any on a surface with seams
// and poles, take the whole search and its answer to the last bit.
TEST(SurfaceClosestPoint, PointsOnTheSurfaceTakeTheNearestStartsFootElseTheWholeSearch)
{
    struct Case {
        const char* surface; // "K" the open bicubic of the table, "S" the unit sphere
        double u, v;
        double off; // along the normal
        bool whole; // the whole search's bits expected
    };
    const Case cases[] = {
        {"K", 0.3, 1.7, 0.0, false},  {"K", 0.62, 2.0, 0.0, false}, // inside, on a knot line
        {"K", 0.0, 0.4, 0.0, false},  {"K", 1.0, 3.0, 0.0, false},  // on a side, at a corner
        {"K", 0.3, 1.7, 1e-3, true},  {"K", 0.62, 2.0, -1e-3, true}, // beyond the bound
        {"S", 0.3, 0.35, 0.0, true},  {"S", 0.0, 0.6, 0.0, true},    // seams and poles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.surface << " " << c.u << ", " << c.v << " off " << c.off);
        SurfacePtr s(c.surface[0] == 'S' ? qvxtest::makeUnitSphere() : tableSurface(c.surface).release());
        double P[3], N[3];
        int degenerate = 0;
        ASSERT_EQ(s->evalPointNormal(c.u, c.v, P, N, &degenerate, nullptr), 1);
        const double Q[3] = {P[0] + c.off * N[0], P[1] + c.off * N[1], P[2] + c.off * N[2]};
        SpTtolerances tol;
        double uv[2], foot[3], distance = -1.0;
        ASSERT_EQ(closestPointNearSurface(*s, Q, uv, foot, &distance, tol, 0.0, nullptr, 1e-6), 1);
        double whole[2], wholeFoot[3], wholeDistance = -1.0;
        ASSERT_EQ(closestPoint(*s, Q, whole, wholeFoot, &wholeDistance, tol, 0.0, nullptr, nullptr, nullptr, nullptr,
                               false),
                  1);
        if (c.whole) {
            EXPECT_EQ(uv[0], whole[0]);
            EXPECT_EQ(uv[1], whole[1]);
            EXPECT_EQ(distance, wholeDistance);
            continue;
        }
        // Within the bound of the point made from (u, v), and its parameters to the runs' own
        // accuracy, as the whole search's are.
        EXPECT_LE(distance, 1e-6);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], P[k], 1e-6);
        const double made[2] = {c.u, c.v};
        for (int k = 0; k < 2; ++k) {
            const double accuracy = SpTtolerances::kDefaultAccuracy * (s->rangeEnd(k) - s->rangeStart(k));
            EXPECT_NEAR(uv[k], made[k], accuracy);
            EXPECT_NEAR(uv[k], whole[k], accuracy);
        }
    }
}
