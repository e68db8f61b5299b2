// The kind of an IGES conic arc: worked out from its six coefficients on the first demand and
// kept, also when the computational accuracy changes later; the same for a conic of any size.
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/SpTigesCURVES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct ConicCase {
    double coefficients[6];
    int form;
};

SpTigesCONICarc* fill(SpTigesCONICarc& arc, const double* coefficients)
{
    std::copy(coefficients, coefficients + 6, arc.coefficients);
    return &arc;
}

TEST(IgesConicForm, KindFromCoefficients)
{
    // By hand: AC - B^2/4 and the 3 x 3 determinant of the conic's matrix, both over the largest
    // coefficient's powers.
    const ConicCase cases[] = {
        {{1, 0, 1, 0, 0, -1}, 1},   // unit circle
        {{0, 0, 0, 0, 0, 0}, 4},    // nothing
        {{1, 0, 0, 0, -1, 0}, 2},   // y = x^2
        {{1, 0, -1, 0, 0, -1}, 3},  // x^2 - y^2 = 1
        {{1, 0, -1, 0, 0, 0}, 5},   // two crossing lines
        {{1, 0, 1, 0, 0, 1}, 4},    // no real point
    };
    for (const ConicCase& c : cases) {
        SpTigesCONICarc arc(104, nullptr);
        EXPECT_EQ(fill(arc, c.coefficients)->conicForm(), c.form) << c.coefficients[0] << " " << c.coefficients[2];
    }
}

TEST(IgesConicForm, StaysAfterTheAccuracyChanges)
{
    // x^2 + 1e-9 y^2 - y = 0: AC - B^2/4 = 1e-9, an ellipse at accuracy 1e-10, a parabola at 1e-8.
    const double nearParabola[6] = {1, 0, 1e-9, 0, -1, 0};
    SpTigesCONICarc first(104, nullptr);
    const double saved = toleranceSettings.computationalAccuracy;
    toleranceSettings.computationalAccuracy = 1e-10;
    EXPECT_EQ(fill(first, nearParabola)->conicForm(), 1);
    toleranceSettings.computationalAccuracy = 1e-8;
    EXPECT_EQ(first.conicForm(), 1);
    SpTigesCONICarc later(104, nullptr);
    EXPECT_EQ(fill(later, nearParabola)->conicForm(), 2);
    toleranceSettings.computationalAccuracy = saved;
}

// Each conic of unit size scaled by k (x = k x', so A, B and C go over k^2, D and E over k) and
// its equation multiplied through by k^2 as a writer might: the kind is that of the unit conic.
TEST(IgesConicForm, KindAtEverySize)
{
    const ConicCase unit[] = {
        {{1, 0, 1, 0, 0, -1}, 1},       // circle about the origin
        {{1, 0, 1, -4, 2, 4}, 1},       // circle of radius 1 about (2, -1)
        {{1, 0, 4, 0, 0, -4}, 1},       // x^2 / 4 + y^2 = 1
        {{2, 1, 2, -3, 0, -1}, 1},      // a turned ellipse off the origin (AC - B^2/4 = 3.75)
        {{1, 0, 0, 0, -1, 0}, 2},       // y = x^2
        {{1, -2, 1, -3, -1, 2}, 2},     // a turned parabola (AC - B^2/4 = 0)
        {{1, 0, -1, 0, 0, -1}, 3},      // x^2 - y^2 = 1
        {{0, 2, 0, 1, 1, -3}, 3},       // (2x + 1)(y + 1/2) = 3.5
    };
    for (const ConicCase& c : unit)
        for (double k : {1e-3, 0.1, 1.0, 200.0, 2000.0, 1e4, 1e6}) {
            const double* q = c.coefficients;
            const double scaled[6] = {q[0], q[1], q[2], q[3] * k, q[4] * k, q[5] * k * k};
            SpTigesCONICarc arc(104, nullptr);
            EXPECT_EQ(fill(arc, scaled)->conicForm(), c.form) << "size " << k << ": " << q[0] << " " << q[1] << " "
                                                              << q[2] << " " << q[3] << " " << q[4] << " " << q[5];
        }
}

// A quarter of the circle of radius 2000 about the origin goes out as a circular arc through
// points of the circle, not as a line between its ends.
TEST(IgesConicForm, LargeCircleStaysAnArc)
{
    SpTigesCONICarc arc(104, nullptr);
    const double circle[6] = {1, 0, 1, 0, 0, -4e6};
    fill(arc, circle);
    arc.start[0] = 2000;
    arc.start[1] = 0;
    arc.end[0] = 0;
    arc.end[1] = 2000;
    ASSERT_EQ(arc.conicForm(), 1);
    SpTrefHOLDER<SpTgeomBSPLcrv> c(arc.toModelBspline(false, true, nullptr, false));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->form, kFormCircularArc);
    for (double f : {0.0, 0.3, 0.5, 1.0}) {
        double p[3];
        c->evalDerivs(c->rangeStart() + f * (c->rangeEnd() - c->rangeStart()), 0, p, false, false);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 2000.0, 1e-8) << f;
        EXPECT_GE(p[0], -1e-9);
        EXPECT_GE(p[1], -1e-9);
    }
}

} // namespace
