// The kind of an IGES conic arc: worked out from its six coefficients on the first demand and
// kept, also when the computational accuracy changes later.
#include "foundation/SpTtolerances.h"
#include "iges/SpTigesCURVES.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
