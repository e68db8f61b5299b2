// Boundary point with a given cross-boundary direction.
#include "geometry/BoundaryDirection.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/PcurveClipping.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceSides.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Finds where along one side of a surface the cross-boundary derivative points in a given
// direction. The differences between the side's two outer control rows stand in for that
// derivative: they form a curve over the side's knots, and the zeros of its component along a
// chosen normal are the candidates. The best candidate then starts a Newton iteration on the
// surface's own derivatives, and a result on a range end may be moved to the other end. The knots,
// tolerance stacks and net are read as they stand, so the surface must be complete beforehand.
void crossBoundaryDifferences(double* out, const double* first, int rowStride, int alongStride, int count, int dpp,
                              bool nonRational, double* m)
{
    auto cartesian = [&](const double* p, double* c) {
        const double w = nonRational ? 1.0 : p[dpp - 1];
        for (int i = 0; i < 3; ++i) c[i] = p[i] / w;
    };
    std::fill_n(m, 3, 0.0);
    for (int i = 0; i < count; ++i) {
        const double* p = first + static_cast<ptrdiff_t>(i) * alongStride;
        double a[3], b[3];
        cartesian(p, a);
        cartesian(p + rowStride, b);
        for (int c = 0; c < 3; ++c) out[3 * i + c] = b[c] - a[c];
        if (i == 0) continue;
        double cross[3];
        crossProduct(cross, out + 3 * (i - 1), out + 3 * i);
        for (int c = 0; c < 3; ++c) m[c] += cross[c];
    }
    normalizeVector(m, m, 3);
}

namespace {

// Falls back on a fixed accuracy when nobody has pushed one; the parameter scale below does the
// same with 1.
double accuracyTop(const SpTtolerances& tol) { return tol.accuracyStack.count > 0 ? tol.currentAccuracy() : 8e-5; }
double parameterScaleTop(const SpTtolerances& tol)
{
    return tol.parameterScaleStack.count > 0 ? tol.currentParameterScale() : 1.0;
}

} // namespace

int boundaryParamForDirection(SpTgeomBSPLsrf& s, int k, const double* direction, bool atEnd, double* t,
                              SpTtolerances& tol, bool nearest, bool closedRule)
{
    if ((k != 0 && k != 1) || s.n(k) < 1) return 8;
    const double reference = *t;
    const int o = 1 - k;
    const SpTknotVEC& across = s.knotVec(k);
    const double fixed = atEnd ? across.knots[across.lastIndex()] : across.knots[0];
    // The side's rows: the first (or the second-last) row and the one after it.
    const int row = atEnd ? s.n(k) - 1 : 0;
    const double* first = k == 0 ? s.netPoint(row, 0) : s.netPoint(0, row);
    const int count = s.n(o) + 1;
    // The differences take the side's degree and knots, so a parameter on this curve is directly a
    // parameter along the side.
    SpTrefHOLDER<SpTgeomBSPLcrv> differences(new SpTgeomBSPLcrv(s.n(o), s.degree(o), 1, 0));
    std::copy_n(s.knotVec(o).knots, s.knotVec(o).knotCount(), differences->knots());
    double m[3];
    crossBoundaryDifferences(differences->points, first, s.netStride(k), s.netStride(o), count, s.dim, s.nonRational, m);

    double d[3], n[3], cross[3];
    if (normalizeVector(d, direction, 3) != 1) return 8;
    // n is perpendicular to both the turning normal and d, so a difference pointing along d has no
    // component on it, and the search becomes one for the zeros of a scalar function. When m is
    // zero or parallel to d there is no such normal and no candidate.
    crossProduct(cross, m, d);
    if (normalizeVector(n, cross, 3) != 1) return 8;
    SpTrefHOLDER<SpTgeomBSPLcrv> g(makeScalarBspline(s.n(o), s.degree(o)));
    std::copy_n(s.knotVec(o).knots, s.knotVec(o).knotCount(), g->knots());
    for (int i = 0; i < count; ++i) g->points[i] = dotProduct(differences->controlPoint(i), n, 3);
    int rootCount = 0;
    double* raw = nullptr;
    scalarZeros(*g, &rootCount, &raw, tol);
    // Takes over the array scalarZeros allocated, before the early return.
    const std::unique_ptr<double[]> roots(raw);
    if (rootCount == 0) return 8;

    double chosen = roots[0], best = 0.0;
    for (int i = 0; i < rootCount; ++i) {
        double D[3], unit[3];
        differences->evalDerivs(roots[i], 0, D, false, false);
        // Signed cosine between the candidate's difference and d; a vanishing difference scores 0.
        const double si = normalizeVector(unit, D, 3) == 1 ? dotProduct(unit, d, 3) : 0.0;
        if (i == 0) {
            best = si;
            continue;
        }
        const bool tie = std::fabs(std::fabs(si) - std::fabs(best)) < tol.planarityTolerance;
        // Alignment counts regardless of sign, so an opposite direction ties with a matching one.
        // With best = -1 and si = 1 the tie goes to the positive one, unless nearest asks for the
        // root closer to the reference.
        const bool wins = tie ? (nearest ? std::fabs(roots[i] - reference) < std::fabs(chosen - reference) : si > best)
                              : std::fabs(si) > std::fabs(best);
        if (wins) {
            chosen = roots[i];
            best = si;
        }
    }

    const double lo = s.rangeStart(o), hi = s.rangeEnd(o);
    double value = std::clamp(chosen, lo, hi);
    const double stop = accuracyTop(tol) * parameterScaleTop(tol);
    const double origin[3] = {0, 0, 0};
    double derivs[18];
    auto evalAt = [&](double x) {
        double uv[2];
        uv[k] = fixed;
        uv[o] = x;
        s.evalDerivs(uv[0], uv[1], 2, derivs, nullptr, false);
    };
    bool converged = false;
    for (int step = 0; step < 15 && !converged; ++step) {
        evalAt(value);
        // derivs holds S, Su, Sv, Suu, Suv, Svv, three doubles each, so Suv starts at 12 and Sk is
        // Su for k = 0 and Sv for k = 1.
        const double* Sk = derivs + 3 * (1 + k);
        const double* Suv = derivs + 12;
        double mid[3], t1 = 0.0, t2 = 0.0, distance = 0.0;
        // One Newton step: moving along the side by t2 changes the cross derivative to about Sk +
        // t2 * Suv, and the step is the t2 that brings it closest to the line through the origin
        // along d.
        if (closestApproachOfLines(origin, d, Sk, Suv, false, mid, &t1, &t2, &distance) != 1 || !std::isfinite(t2)) {
            *t = value;
            return 4;
        }
        value = std::clamp(value + t2, lo, hi);
        // Tests the step before clamping, so a value held at a range end converges only when the
        // step itself is small.
        converged = std::fabs(t2) < stop;
    }
    *t = value;
    if (!converged) return 4;

    if (value == lo || value == hi) {
        // An end hit is replaced by the end nearer the reference: on 0 to 1 with a reference of
        // 0.9, a result of 0 becomes 1.
        if (nearest) {
            if (value == lo && reference - lo > hi - reference) *t = hi;
            else if (value == hi && hi - reference > reference - lo) *t = lo;
        } else if (closedRule && innerRowEndsMeet(s, k, atEnd, tol)) {
            // derivs still belongs to the iterate before the last step, so it is evaluated again
            // at the final value.
            evalAt(value);
            const double sigma = dotProduct(d, derivs + 3 * (1 + k), 3);
            *t = (sigma > 0.0) == (k == 0) ? lo : hi;
        }
    }
    return 1;
}
