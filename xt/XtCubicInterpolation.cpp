// Clamped cubic interpolation of tuples and of 3-D points for the XT conversion.
#include "xt/XtCubicInterpolation.h"

#include <algorithm>
#include <cmath>

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTknotVEC.h"

// Solves for the control points of cubic B-splines that pass through given data, on flat arrays of
// doubles, so one tridiagonal solve serves tuples of any width. The point version settles the
// parameters and end derivatives, hands them to the tuple solver and copies its knots and controls
// into a new curve. Two points bypass the solver and become a line. Failure comes back as false or
// null, and the output vectors may then hold partial results.
bool interpolateCubicTuples(const double* t, int k, const double* Q, int width, const double* d0, const double* d1,
                            std::vector<double>& knots, std::vector<double>& control)
{
    if (k < 3) return false;
    for (int i = 1; i < k; ++i)
        if (!(t[i] > t[i - 1])) return false;
    knots.assign(4, t[0]);
    // Inner parameters become simple knots between two fourfold ends: t = 0, 1, 2, 3 gives 0, 0,
    // 0, 0, 1, 2, 3, 3, 3, 3, which is k + 6 = 10 knots for k + 2 = 6 control rows.
    knots.insert(knots.end(), t + 1, t + k - 1);
    knots.insert(knots.end(), 4, t[k - 1]);
    const int rows = k + 2;
    // Row r: lower[r] P(r-1) + diag[r] P(r) + upper[r] P(r+1) = control row r.
    std::vector<double> lower(rows, 0.0), diag(rows, 1.0), upper(rows, 0.0);
    control.assign(size_t(rows) * width, 0.0);
    const auto row = [&](int r) { return control.data() + size_t(r) * width; };
    const double h0 = (t[1] - t[0]) / 3, h1 = (t[k - 1] - t[k - 2]) / 3;
    std::copy_n(Q, width, row(0));
    // The end derivative of a clamped cubic is 3 (P1 - P0) / (t1 - t0), so this row states P1 - P0
    // = h0 d0; row k does the same at the other end.
    lower[1] = -1.0;
    for (int j = 0; j < width; ++j) row(1)[j] = h0 * d0[j];
    SpTknotVEC kv;
    kv.n = k + 1;
    kv.degree = 3;
    kv.knots = knots.data();
    for (int i = 1; i + 1 < k; ++i) {
        double N[12] = {};
        // Parameter t[i] is knot 3 + i, the start of its span, where the fourth cubic basis
        // function is zero. Three coefficients remain, which keeps the system tridiagonal.
        if (evalBasisDerivs(kv, t[i], 3 + i, 0, false, N) != 1) return false;
        lower[i + 1] = N[0];
        diag[i + 1] = N[1];
        upper[i + 1] = N[2];
        std::copy_n(Q + size_t(i) * width, width, row(i + 1));
    }
    diag[k] = -1.0;
    upper[k] = 1.0;
    for (int j = 0; j < width; ++j) row(k)[j] = h1 * d1[j];
    std::copy_n(Q + size_t(k - 1) * width, width, row(k + 1));
    kv.knots = nullptr;
    // Elimination runs without row exchanges, so a vanishing pivot ends it. The right sides in
    // control are overwritten and become the solution in place.
    for (int r = 1; r < rows; ++r) {
        if (std::fabs(diag[r - 1]) < 1e-300) return false;
        const double f = lower[r] / diag[r - 1];
        diag[r] -= f * upper[r - 1];
        for (int j = 0; j < width; ++j) row(r)[j] -= f * row(r - 1)[j];
    }
    for (int r = rows - 1; r >= 0; --r) {
        if (std::fabs(diag[r]) < 1e-300) return false;
        for (int j = 0; j < width; ++j) {
            const double next = r + 1 < rows ? upper[r] * row(r + 1)[j] : 0.0;
            row(r)[j] = (row(r)[j] - next) / diag[r];
            if (!std::isfinite(row(r)[j])) return false;
        }
    }
    return true;
}

SpTgeomBSPLcrv* interpolateCubicThroughPoints(const double* points, int k, const double* params, bool closed)
{
    if (k < 2) return nullptr;
    std::vector<double> t(params ? params : points, params ? params + k : points);
    if (!params) {
        // Chords of length 3 and 4 give t = 0, 3, 7. Coincident neighbours give equal parameters,
        // which are refused further on.
        t.assign(size_t(k), 0.0);
        for (int i = 1; i < k; ++i) t[i] = t[i - 1] + std::sqrt(distanceSquared(points + 3 * (i - 1), points + 3 * i, 3));
    }
    if (k == 2) {
        if (!(t[1] > t[0])) return nullptr;
        SpTgeomBSPLcrv* line = makeLineBspline(points, points + 3, 1, 3, false);
        if (line) line->reparametrize(t[0], t[1], toleranceSettings);
        return line;
    }
    double d0[3], d1[3];
    const double* last = points + 3 * (k - 1);
    for (int i = 0; i < 3; ++i) {
        d0[i] = (points[3 + i] - points[i]) / (t[1] - t[0]);
        d1[i] = (last[i] - last[i - 3]) / (t[k - 1] - t[k - 2]);
    }
    // One shared derivative makes the curve leave the seam as it arrives: end chords (1, 0, 0) and
    // (0, 1, 0) both become (0.5, 0.5, 0).
    if (closed)
        for (int i = 0; i < 3; ++i) d0[i] = d1[i] = 0.5 * (d0[i] + d1[i]);
    std::vector<double> knots, control;
    if (!interpolateCubicTuples(t.data(), k, points, 3, d0, d1, knots, control)) return nullptr;
    auto* curve = new SpTgeomBSPLcrv(k + 1, 3, 1, 0);
    std::copy(knots.begin(), knots.end(), curve->knots());
    std::copy(control.begin(), control.end(), curve->points);
    return curve;
}
