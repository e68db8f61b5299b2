// Builders of straight, point and polyline B-spline curves and the periodic wrapping of
// parameter-space curves.
#include "geometry/BsplineBuilders.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Builds straight, point and polyline B-spline curves and shifts parameter-space control points
// into one period. The line and plain point builders check their arguments, take a clamped
// single-span curve and fill its control points; the polyline and pattern-based builders allocate
// directly with their own knots. Rational layouts hold coordinates multiplied by the weight,
// followed by the weight, so a Cartesian value must be divided out on reading and multiplied back
// on writing. The caller owns the returned curve.
bool degreeOk(int degree) { return degree >= 1 && degree <= kMaxBasisDegree; }

// A single-span curve of the degree with n = degree, knots p + 1 times a then p + 1 times b.
std::unique_ptr<SpTgeomBSPLcrv> singleSpanCurve(int degree, bool nonRational, bool is2D, int form,
                                                double a, double b)
{
    auto c = std::make_unique<SpTgeomBSPLcrv>(degree, degree, nonRational, is2D, nullptr, form);
    setSingleSpanKnots(c->knotVector, a, b);
    return c;
}

// Writes `coords` doubles of point and, for a rational layout, the weight 1.
void storeWithUnitWeight(double* slot, const double* point, int coords, bool nonRational)
{
    std::copy_n(point, coords, slot);
    if (!nonRational) slot[coords] = 1.0;
}

// Evenly spaced control points keep the curve straight and its speed constant at any degree:
// degree 2 from 0 to 10 gives 0, 5, 10.
SpTgeomBSPLcrv* lineOnRange(const double* start, const double* end, int degree, int dimension,
                            bool rational, double rangeEnd)
{
    if (!degreeOk(degree) || (dimension != 2 && dimension != 3)) return nullptr;
    auto c = singleSpanCurve(degree, !rational, dimension == 2, kFormLine, 0.0, rangeEnd);
    for (int i = 0; i <= degree; ++i) {
        double p[3];
        const double f = static_cast<double>(i) / degree;
        for (int k = 0; k < dimension; ++k) p[k] = (1.0 - f) * start[k] + f * end[k];
        // The ends are copied exactly.
        const double* src = i == 0 ? start : (i == degree ? end : p);
        storeWithUnitWeight(c->controlPoint(i), src, dimension, !rational);
    }
    return c.release();
}

double sameKnotTol() { return toleranceSettings.sameKnotTolerance; }

} // namespace

void setPolylineKnots(double* knots, int m)
{
    // The array needs m + 2 entries. For m = 4 it becomes 0, 0, 1, 2, 3, 3, so chord i covers the
    // parameters i to i + 1.
    knots[0] = 0.0;
    for (int i = 0; i < m; ++i) knots[i + 1] = i;
    knots[m + 1] = m - 1;
}

namespace {

// Shifts a Cartesian coordinate c into [lo, hi] by whole periods p; 0 shifts when already in.
double periodShift(double c, double lo, double hi, double p)
{
    // Rounding up takes the fewest periods that reach the bound: with [0, 6] and period 6, -7
    // moves by 12 to 5, and 13 moves by -12 to 1.
    if (c < lo) return std::ceil((lo - c) / p) * p;
    if (c > hi) return -std::ceil((c - hi) / p) * p;
    return 0.0;
}

} // namespace

SpTgeomBSPLcrv* makeLineBspline(const double* start, const double* end, int degree, int dimension,
                                bool rational)
{
    return lineOnRange(start, end, degree, dimension, rational, 1.0);
}

SpTgeomBSPLcrv* makeLineBsplineByLength(const double* start, const double* end, int degree,
                                        int dimension, bool rational)
{
    // The dimension is tested here too, because the distance is summed over that many coordinates
    // before lineOnRange can refuse it.
    if (dimension != 2 && dimension != 3) return nullptr;
    return lineOnRange(start, end, degree, dimension, rational,
                       std::sqrt(distanceSquared(start, end, dimension)));
}

SpTgeomBSPLcrv* makePointBspline(const double* point, int k, int degree, bool nonRational)
{
    // Three doubles mean a 3-D polynomial or a 2-D rational point, so the flag decides. The next
    // test refuses any other mismatch. A rational point must arrive already multiplied by its
    // weight, since it is copied raw.
    const bool is2D = k + (nonRational ? 1 : 0) == 3;
    if (!degreeOk(degree) || SpTgeomBSPLcrv::doublesPerPoint(nonRational, is2D) != k) return nullptr;
    auto c = singleSpanCurve(degree, nonRational, is2D, kFormPoint, 0.0, 1.0);
    for (int i = 0; i <= degree; ++i) std::copy_n(point, k, c->controlPoint(i));
    return c.release();
}

SpTgeomBSPLcrv* makePointCurveLike(const double* point, const SpTgeomBSPLcrv& pattern)
{
    auto c = std::make_unique<SpTgeomBSPLcrv>(pattern.n(), pattern.degree(), pattern.nonRational,
                                              0, nullptr, kFormPoint);
    std::copy_n(pattern.knots(), pattern.knotVector.knotCount(), c->knots());
    for (int i = 0; i <= pattern.n(); ++i) {
        double* slot = c->controlPoint(i);
        const double w = pattern.nonRational ? 1.0 : pattern.controlPoint(i)[pattern.dim - 1];
        // Every control point divides back to the same Cartesian point whatever its weight:
        // coordinate 4 with weight 2 is stored as 8.
        for (int k = 0; k < 3; ++k) slot[k] = point[k] * w;
        if (!pattern.nonRational) slot[3] = w;
    }
    return c.release();
}

SpTgeomBSPLcrv* makePolylineBspline(const double* points, int count, int dimension, bool rational,
                                    int stride)
{
    if (count < 2 || (dimension != 2 && dimension != 3)) return nullptr;
    if (stride <= 0) stride = dimension;
    auto c = std::make_unique<SpTgeomBSPLcrv>(count - 1, 1, !rational, dimension == 2, nullptr,
                                              count == 2 ? kFormLine : kFormGeneral);
    setPolylineKnots(c->knots(), count);
    for (int i = 0; i < count; ++i)
        storeWithUnitWeight(c->controlPoint(i), points + static_cast<size_t>(i) * stride, dimension, !rational);
    return c.release();
}

bool wrapPeriodicCoordinate(SpTgeomBSPLcrv& curve, int coordinate, double a, double b)
{
    const double e = sameKnotTol(), period = b - a;
    if (!(period > 0.0) || coordinate < 0 || coordinate > 1) return false;
    const int n = curve.n();
    const auto weight = [&](int i) { return curve.nonRational ? 1.0 : curve.controlPoint(i)[curve.dim - 1]; };
    const auto value = [&](int i) { return curve.controlPoint(i)[coordinate] / weight(i); };
    bool moved = false;
    for (int i = 0; i <= n; ++i) {
        const double c = value(i);
        // Whole periods in one step: a huge or non-finite value must not loop.
        if (!std::isfinite(c)) continue;
        // The interval is widened by the knot tolerance, so a point that rounding left just
        // outside a bound is not thrown a whole period away.
        const double shift = periodShift(c, a - e, b + e, period);
        if (shift == 0.0) continue;
        // Adding shift times weight to the stored coordinate moves the Cartesian value by exactly
        // the shift.
        curve.controlPoint(i)[coordinate] += shift * weight(i);
        moved = true;
    }
    if (!moved || n < 2) return moved;
    // Points are wrapped one by one, so an end on the seam can land a period away from its
    // neighbour. On [0, 6], an end at 6 beside a neighbour at 0.1 differs by 5.9, more than 5.7,
    // and is put at 0.
    const auto snapEnd = [&](int end, int neighbour) {
        if (!(std::fabs(value(end) - value(neighbour)) > 0.95 * period)) return;
        const double target = value(neighbour) < period / 2.0 ? a : b;
        curve.controlPoint(end)[coordinate] = target * weight(end);
    };
    snapEnd(0, 1);
    snapEnd(n, n - 1);
    curve.clearCaches(true);
    return true;
}
