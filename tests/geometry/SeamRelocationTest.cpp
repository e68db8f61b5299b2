// Moving the seam of closed surfaces: the copy covers the same points at parameters shifted by
// the new start, its range in the closed direction runs one period from there, the other
// direction is untouched, and a start on (or within a hair of) a knot needs no new knots.
#include "geometry/SeamRelocation.h"

#include "foundation/SpTtolerances.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The closed direction of the surface: 0 u, 1 v.
int closedDirection(const SpTgeomBSPLsrf& s) { return s.uClosed ? 0 : 1; }

void expectSameGeometry(SpTgeomBSPLsrf& given, SpTgeomBSPLsrf& moved, int d, double x)
{
    const double a = given.rangeStart(d), period = given.rangeEnd(d) - a;
    const int o = 1 - d;
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 4; ++j) {
            double t = x + period * i / 12.0, w = given.rangeStart(o) + (given.rangeEnd(o) - given.rangeStart(o)) * j / 4.0;
            double back = t >= a + period ? t - period : t;
            double p[3], q[3];
            const double uvMoved[2] = {d == 0 ? t : w, d == 0 ? w : t};
            const double uvGiven[2] = {d == 0 ? back : w, d == 0 ? w : back};
            moved.evalDerivs(uvMoved[0], uvMoved[1], 0, q, nullptr, false);
            given.evalDerivs(uvGiven[0], uvGiven[1], 0, p, nullptr, false);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], p[c], 1e-12) << i << ' ' << j;
        }
}

} // namespace

TEST(SeamRelocation, MovedSeamKeepsTheSurface)
{
    SpTtolerances tol;
    const double C[3] = {0, 0, 0}, a[3] = {0, 0, 1}, P0[3] = {1.5, 0, 0}, P1[3] = {1.5, 0, 2};
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(makeRevolvedLineSurface(C, a, P0, P1));
    SpTgeomBSPLsrf& s = *cylinder.get();
    const int d = closedDirection(s);
    SpTknotVEC& k = s.knotVec(d);
    const double lo = k.rangeStart(), hi = k.rangeEnd();
    // Inside a span, on an inner knot, and a hair beside it.
    double inner = lo;
    for (int i = k.degree + 1; i <= k.n; ++i)
        if (k.knots[i] > lo + 1e-9) {
            inner = k.knots[i];
            break;
        }
    ASSERT_GT(inner, lo);
    for (double x : {lo + 0.4 * (hi - lo), inner, inner + 1e-9}) {
        SCOPED_TRACE(x);
        SpTrefHOLDER<SpTgeomBSPLsrf> moved(withSeamAt(s, d == 0 ? 1 : 0, x, tol));
        ASSERT_NE(moved.get(), nullptr);
        const double start = std::fabs(x - inner) < 1e-8 ? inner : x;
        EXPECT_DOUBLE_EQ(moved.get()->rangeStart(d), start);
        EXPECT_NEAR(moved.get()->rangeEnd(d), start + (hi - lo), 1e-12);
        EXPECT_EQ(moved.get()->n(1 - d), s.n(1 - d));
        if (x == inner || x == inner + 1e-9) EXPECT_EQ(moved.get()->n(d), s.n(d));
        expectSameGeometry(s, *moved.get(), d, start);
        // Every point of the copy lies on the cylinder of radius 1.5.
        double q[3];
        moved.get()->evalDerivs(start + 0.123, 0.5 * (s.rangeStart(1 - d) + s.rangeEnd(1 - d)), 0, q, nullptr, false);
        if (d == 1) moved.get()->evalDerivs(0.5 * (s.rangeStart(0) + s.rangeEnd(0)), start + 0.123, 0, q, nullptr, false);
        EXPECT_NEAR(std::hypot(q[0], q[1]), 1.5, 1e-12);
    }
}
