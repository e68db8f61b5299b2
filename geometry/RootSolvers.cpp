// Closed-form cubic and quartic roots, and cubic roots in an interval.
#include "geometry/RootSolvers.h"

#include "foundation/SpTtolerances.h"
#include "geometry/LinearSolvers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

// Solves polynomials up to degree four by reduction: the quartic takes one root of a resolvent
// cubic, splits into two quadratics and gathers their roots, while the interval solver cuts the
// range at the cubic's turning points and refines one root per piece from closed-form guesses.
// Intermediate quantities are compared with tolerances to choose a branch before anything is
// divided by them.
constexpr double kTiny = 4.450147717014403e-290;

double zeroTol() { return toleranceSettings.computationalAccuracy; }

// Roots of the two quadratics A x^2 + p x + q, those of the first written first.
int twoQuadratics(double a, double p1, double q1, double p2, double q2, double roots[4])
{
    int status = 0;
    const int n1 = solveQuadratic(a, p1, q1, zeroTol(), &roots[0], &roots[1], &status);
    // Written straight after the first quadratic's n1 roots, so the result has no gaps.
    const int n2 = solveQuadratic(a, p2, q2, zeroTol(), &roots[n1], &roots[n1 + 1], &status);
    return n1 + n2;
}

// A y^2 + C y + E = 0 in y = x^2: each y >= 0 gives +sqrt(y) and -sqrt(y).
int biquadratic(double a, double c, double e, double roots[4])
{
    double ys[2];
    int status = 0;
    const int ny = solveQuadratic(a, c, e, zeroTol(), &ys[0], &ys[1], &status);
    int n = 0;
    for (int i = 0; i < ny; ++i) {
        // y = 0 passes and counts as two roots, 0 and -0.
        if (ys[i] < 0.0) continue;
        const double r = std::sqrt(ys[i]);
        roots[n++] = r;
        roots[n++] = -r;
    }
    return n;
}

} // namespace

int cubicRootsClosedForm(double a, double b, double c, double d, double roots[3])
{
    // Substituting x = y - B removes the square term and leaves y^3 - 3 F y + 2 Q = 0.
    const double B = b / (3.0 * a);
    const double F = B * B - c / (3.0 * a);
    const double Q = (B * B - c / (2.0 * a)) * B + d / (2.0 * a);
    if (std::fabs(F) < DBL_MIN) {
        roots[0] = std::cbrt(B * B * B - d / a) - B;
        return 1;
    }
    const double G = F * F * F - Q * Q;
    // Covers every negative F, so the square roots of F further down are real. Both terms of the
    // sum take the sign opposite to Q.
    if (G < 0.0) {
        const double h = std::cbrt(std::sqrt(-G) + std::fabs(Q));
        const double s = Q > 0.0 ? -1.0 : 1.0;
        roots[0] = (F / h + h) * s - B;
        return 1;
    }
    const double r = Q / std::sqrt(F * F * F);
    // Rounding can push r just past 1 or -1, where acos would give NaN.
    const double t = r >= 1.0 ? 0.0 : (r <= -1.0 ? std::numbers::pi : std::acos(r));
    const double m = -2.0 * std::sqrt(F);
    // Smallest root first, then the largest, then the middle one. x^3 - 6x^2 + 11x - 6 has B = -2,
    // F = 1/3, Q = 0, so t = pi / 2 and the roots come out as 1, 3, 2.
    roots[0] = m * std::cos(t / 3.0) - B;
    roots[1] = m * std::cos((t + 2.0 * std::numbers::pi) / 3.0) - B;
    roots[2] = m * std::cos((t + 4.0 * std::numbers::pi) / 3.0) - B;
    return 3;
}

int quarticRootsClosedForm(double a, double b, double c, double d, double e, double scale,
                           double roots[4])
{
    int k = 0;
    std::frexp(scale, &k);
    const double sign = a < 0.0 ? -1.0 : 1.0;
    // Dividing by a power of two and flipping signs leaves the roots unchanged, brings the
    // coefficients near 1 for the absolute tolerances, and makes A positive.
    const double A = sign * std::ldexp(a, -k), B = sign * std::ldexp(b, -k);
    const double C = sign * std::ldexp(c, -k), D = sign * std::ldexp(d, -k);
    const double E = sign * std::ldexp(e, -k);

    double ys[3];
    const int ny = cubicRootsClosedForm(1.0, -2.0 * C, C * C + B * D - 4.0 * A * E,
                                        A * D * D - B * C * D + B * B * E, ys);
    // With A positive the least root makes w largest, which favours a real split.
    const double v = *std::min_element(ys, ys + ny);

    const double w = B * B - 4.0 * A * v;
    // Equal linear terms B / 2 in both factors; their constants differ by 2 g, which is imaginary
    // when m is negative.
    if (std::fabs(w) < kTiny) {
        const double m = A * D * D - B * B * E;
        if (m < -kTiny) return 0;
        if (std::fabs(B) < kTiny) return biquadratic(A, C, E, roots);
        const double g = std::sqrt(std::max(0.0, m) * A) / std::fabs(B);
        return twoQuadratics(A, B / 2.0, A * D / B + g, B / 2.0, A * D / B - g, roots);
    }
    if (w > zeroTol()) {
        // Scaling aside, x^4 - 5x^2 + 4 has v = -9, w = 36, s = 6, h = 2, t = 0, giving x^2 + 3x +
        // 2 and x^2 - 3x + 2.
        const double s = std::sqrt(w);
        const double h = (C - v) / 2.0;
        const double t = (h * B - A * D) / s;
        return twoQuadratics(A, (B + s) / 2.0, h + t, (B - s) / 2.0, h - t, roots);
    }
    const double z = (C - v) * (C - v) - 4.0 * A * E;
    // Here w is too small to divide by, so the split starts from the constant terms instead.
    if (z > zeroTol()) {
        const double s2 = std::sqrt(z);
        const double t = ((B / 2.0) * (C - v) - A * D) / s2;
        return twoQuadratics(A, B / 2.0 + t, ((C - v) + s2) / 2.0, B / 2.0 - t,
                             ((C - v) - s2) / 2.0, roots);
    }
    if (w < 0.0 || z < -kTiny) return 0;
    const double s = std::sqrt(w), s2 = std::sqrt(std::max(0.0, z));
    return twoQuadratics(A, (B + s) / 2.0, ((C - v) + s2) / 2.0, (B - s) / 2.0,
                         ((C - v) - s2) / 2.0, roots);
}

int cubicRootsInInterval(const double c[4], double lo, double hi, double roots[3], double scale)
{
    double m = scale;
    if (m <= 0.0) {
        m = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2]), std::fabs(c[3])});
        if (m <= DBL_MIN) return 0;
    }
    int status = 0;
    // A negligible cubic term is dropped, since the closed form divides by c[0].
    if (std::fabs(c[0]) / m < 0.005 * zeroTol()) {
        const int n = solveQuadratic(c[1], c[2], c[3], zeroTol(), &roots[0], &roots[1], &status, m);
        return countParamsInRange(n, lo, hi, roots);
    }

    double ends[4];
    ends[0] = lo;
    // Between turning points the cubic is monotone and has at most one root per piece: x^3 - 3x on
    // [-2, 2] is cut at -1 and 1, with one root in each of three pieces.
    int breaks = solveQuadratic(3.0 * c[0], 2.0 * c[1], c[2], 1.0, &ends[1], &ends[2], &status, m);
    breaks = countParamsInRange(breaks, lo, hi, ends + 1);
    std::sort(ends + 1, ends + 1 + breaks);
    ends[breaks + 1] = hi;

    double closed[3];
    const int nc = cubicRootsClosedForm(c[0], c[1], c[2], c[3], closed);
    bool guessSet[3];
    double guesses[3];
    assignRootGuesses(closed, nc, ends, breaks, guessSet, guesses);
    const double deriv[3] = {3.0 * c[0], 2.0 * c[1], c[2]};
    return rootsInMonotoneIntervals(3, c, deriv, breaks, ends, guessSet, guesses, roots);
}
