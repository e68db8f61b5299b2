// Point search on p-curve chains: chains of straight p-curves along circles of a cylinder and a
// meridian of a sphere, whose nearest points and plane crossings are known in closed form.
#include "algorithms/SpTprjPCRVchain.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/CurveFixtures.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <array>
#include <cmath>
#include <vector>

using qvxtest::makeCurve;

namespace {

// Straight p-curves (u0, v0) -> (u1, v1) over [0, 1], one per row.
struct Chain {
    std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>> held;
    std::vector<SpTgeomBSPLcrv*> pieces;

    explicit Chain(std::initializer_list<std::array<double, 4>> rows)
    {
        for (const auto& r : rows) {
            held.emplace_back(makeCurve(1, {0, 0, 1, 1}, {r[0], r[1], r[2], r[3]}, false, true));
            pieces.push_back(held.back().get());
        }
    }
};

struct Found {
    int result;
    double t;
    int piece;
    double distance;
    double point[3];
};

// The searches settle to the relative accuracy on top of the context: a tight one, so that the
// places can be checked against the closed forms.
Found search(SpTgeomBSPLsrf& s, Chain& chain, const double* point, double t, int piece, const double* direction)
{
    SpTtolerances tol(toleranceSettings);
    tol.pushAccuracy(1e-10);
    SpTprjPCRVchain searcher(s, chain.pieces.data(), static_cast<int>(chain.pieces.size()), tol);
    Found f{};
    f.t = t;
    f.piece = piece;
    f.result = searcher.project(point, &f.t, &f.piece, &f.distance, direction);
    double uv[3];
    chain.pieces[f.piece]->evalDerivs(f.t, 0, uv, false, false);
    s.evalDerivs(uv[0], uv[1], 0, f.point, nullptr, false);
    return f;
}

double dist(const double* a, const double* b) { return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])); }

} // namespace

TEST(PcurveChainSearch, CylinderCircles)
{
    // Radius 2, z = 3 v; the chains run along z = 1.5. u = 0.25 k is the angle 90 k degrees.
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(qvxtest::makeCylinder(2, 3));
    Chain halfCircle({{0, 0.5, 0.25, 0.5}, {0.25, 0.5, 0.5, 0.5}});
    // 270 to 360 degrees, then 0 to 270: on the long piece a point at 45 degrees has a second local
    // minimum at the far end (270), so only a walk that enters at 0 finds 45.
    Chain wrapped({{0.75, 0.5, 1, 0.5}, {0, 0.5, 0.75, 0.5}});
    const double c135 = std::cos(0.75 * M_PI), s135 = std::sin(0.75 * M_PI);
    const double r2 = std::sqrt(2.0);
    const double ca = 0.6, sa = 0.8; // an angle of the first piece
    struct Case {
        Chain* chain;
        double point[3];
        double t;
        int piece;
        int result, foundPiece;
        double foot[3];
    } cases[] = {
        // The foot lies on the next piece: the walk moves on and converges there.
        {&halfCircle, {3 * c135, 3 * s135, 1.8}, 0.2, 0, 1, 1, {2 * c135, 2 * s135, 1.5}},
        // Back onto the previous piece.
        {&halfCircle, {3 * ca, 3 * sa, 1.5}, 0.8, 1, 1, 0, {2 * ca, 2 * sa, 1.5}},
        // Beyond the last end: the search stops at the chain's end.
        {&halfCircle, {3 * std::cos(200 * M_PI / 180), 3 * std::sin(200 * M_PI / 180), 1.5}, 0.5, 0, 1, 1, {-2, 0, 1.5}},
        {&wrapped, {3 * r2 / 2, 3 * r2 / 2, 1.5}, 0.5, 0, 1, 1, {r2, r2, 1.5}},
    };
    for (const Case& c : cases) {
        const Found f = search(*cylinder, *c.chain, c.point, c.t, c.piece, nullptr);
        EXPECT_EQ(f.result, c.result) << c.point[0];
        EXPECT_EQ(f.piece, c.foundPiece) << c.point[0];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.point[i], c.foot[i], 1e-8) << c.point[0] << " " << i;
        EXPECT_NEAR(f.distance, dist(c.point, c.foot), 1e-8);
    }
    // The chain's end is reported as the last piece's last knot.
    const Found end = search(*cylinder, halfCircle, cases[2].point, 0.5, 0, nullptr);
    EXPECT_EQ(end.t, 1.0);
}

TEST(PcurveChainSearch, PlaneCrossingWithDirection)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(qvxtest::makeCylinder(2, 3));
    Chain halfCircle({{0, 0.5, 0.25, 0.5}, {0.25, 0.5, 0.5, 0.5}});
    const double normal[3] = {1, 0, 0};
    // The plane x = -1 cuts the chain at 120 degrees, on the second piece.
    const double point[3] = {-1, 5, 7};
    const Found f = search(*cylinder, halfCircle, point, 0.5, 0, normal);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.piece, 1);
    const double crossing[3] = {-1, std::sqrt(3.0), 1.5};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.point[i], crossing[i], 1e-8) << i;
    EXPECT_NEAR(f.distance, dist(point, crossing), 1e-8);

    // x = -3 misses the circle: a later strategy answers with the nearest point.
    const double missing[3] = {-3, 0.5, 1.5};
    const Found g = search(*cylinder, halfCircle, missing, 0.5, 0, normal);
    EXPECT_EQ(g.result, 1);
    const double n = std::hypot(3.0, 0.5);
    const double foot[3] = {-6 / n, 1 / n, 1.5};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.point[i], foot[i], 1e-8) << i;
}

TEST(PcurveChainSearch, SphereMeridian)
{
    // Pieces along the meridian u = 0.1: v from 0.2 to 0.5, then to 0.9.
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(qvxtest::makeUnitSphere());
    Chain meridian({{0.1, 0.2, 0.1, 0.5}, {0.1, 0.5, 0.1, 0.9}});
    struct Case {
        double v;     // the foot's v; the point lies at scale times the foot
        double scale;
        double t;
        int piece;
        int foundPiece;
        double foundT;
    } cases[] = {
        {0.7, 2.0, 0.3, 0, 1, 0.5},
        {0.3, 1.5, 0.6, 1, 0, 1.0 / 3},
        {0.8, 1.0, 0.1, 0, 1, 0.75}, // on the image: found at once
    };
    for (const Case& c : cases) {
        double foot[3], point[3];
        sphere->evalDerivs(0.1, c.v, 0, foot, nullptr, false);
        for (int i = 0; i < 3; ++i) point[i] = c.scale * foot[i];
        const Found f = search(*sphere, meridian, point, c.t, c.piece, nullptr);
        EXPECT_EQ(f.result, 1);
        EXPECT_EQ(f.piece, c.foundPiece);
        EXPECT_NEAR(f.t, c.foundT, 1e-8);
        EXPECT_NEAR(f.distance, c.scale - 1.0, 1e-8);
    }
}

TEST(PcurveChainSearch, UnsettledSearchKeepsItsBestPlace)
{
    // On the plane (u, v, 0) a polyline with a corner at (5, 5): the point (5, 7) is nearest the
    // corner, where the steps of both spans push across it, so no strategy settles; the answer is
    // still the corner.
    SpTrefHOLDER<SpTgeomBSPLsrf> plane(qvxtest::makeSurface(1, 1, {0, 0, 10, 10}, {0, 0, 10, 10},
                                                            {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0}));
    Chain corner({});
    corner.held.emplace_back(makeCurve(1, {0, 0, 0.5, 1, 1}, {1, 1, 5, 5, 9, 1}, false, true));
    corner.pieces.push_back(corner.held.back().get());
    const double point[3] = {5, 7, 0};
    const Found f = search(*plane, corner, point, 0.1, 0, nullptr);
    EXPECT_EQ(f.result, 4);
    EXPECT_NEAR(f.t, 0.5, 1e-8);
    EXPECT_NEAR(f.distance, 2.0, 1e-8);

    // No pieces: nothing to search.
    Chain none({});
    SpTprjPCRVchain searcher(*plane, none.pieces.data(), 0, toleranceSettings);
    double t = 0.5, distance = -1;
    int piece = 0;
    EXPECT_EQ(searcher.project(point, &t, &piece, &distance), 8);
    EXPECT_EQ(distance, -1);
}
