// Closed-form meeting points of two implicit plane cubics and of a conic with a line.
#include "algorithms/ImplicitIntersection.h"

#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/RootSolvers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Below this (after normalising) a pure cubic coefficient does not lead the elimination.
constexpr double kSmallCubicTerm = 1e-4;

// A polynomial in x of degree at most 9, lowest power first, on the stack.
struct XPoly {
    double c[10] = {};
    int deg = 0;
};

XPoly poly(std::initializer_list<double> lowestFirst)
{
    XPoly p;
    int i = 0;
    for (double v : lowestFirst) p.c[i++] = v;
    p.deg = i - 1;
    return p;
}

XPoly operator*(const XPoly& a, const XPoly& b)
{
    XPoly r;
    r.deg = a.deg + b.deg;
    for (int i = 0; i <= a.deg; ++i)
        for (int j = 0; j <= b.deg; ++j) r.c[i + j] += a.c[i] * b.c[j];
    return r;
}

XPoly operator-(const XPoly& a, const XPoly& b)
{
    XPoly r;
    r.deg = std::max(a.deg, b.deg);
    for (int i = 0; i <= r.deg; ++i) r.c[i] = a.c[i] - b.c[i];
    return r;
}

XPoly operator+(const XPoly& a, const XPoly& b)
{
    XPoly r;
    r.deg = std::max(a.deg, b.deg);
    for (int i = 0; i <= r.deg; ++i) r.c[i] = a.c[i] + b.c[i];
    return r;
}

// The record's coefficients of y^0 ... y^3 as polynomials in x.
void yCoefficients(const SpTimplicitCUBIC& f, XPoly out[4])
{
    const double* c = f.c;
    out[3] = poly({c[3]});
    out[2] = poly({c[6], c[2]});
    out[1] = poly({c[8], c[5], c[1]});
    out[0] = poly({c[9], c[7], c[4], c[0]});
}

// out[0] is the highest power of a polynomial of the given degree.
void writeHighestFirst(const XPoly& p, int degree, double* out)
{
    for (int i = 0; i <= degree; ++i) out[i] = p.c[degree - i];
}

void swapAxes(SpTimplicitCUBIC& f)
{
    std::swap(f.c[0], f.c[3]);
    std::swap(f.c[1], f.c[2]);
    std::swap(f.c[4], f.c[6]);
    std::swap(f.c[7], f.c[8]);
}

} // namespace

int cubicEliminationDegree(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, bool* swap)
{
    *swap = false;
    const double a3 = std::fabs(a.c[3]), b3 = std::fabs(b.c[3]);
    const double a0 = std::fabs(a.c[0]), b0 = std::fabs(b.c[0]);
    if (a3 >= kSmallCubicTerm || b3 >= kSmallCubicTerm) return 9;
    if (a0 >= kSmallCubicTerm || b0 >= kSmallCubicTerm) {
        *swap = true;
        return 9;
    }
    double m = std::max(a3, b3);
    if (a0 > m) {
        *swap = true;
        m = a0;
    }
    if (b0 > m) {
        *swap = true;
        m = b0;
    }
    if (m > zeroTolerance()) return 9;
    *swap = false;
    return 7;
}

namespace {

// Appends (x, y) for each root y of f(x, .) in [lo, hi] at which the other curve vanishes too.
int pointsAtX(const SpTimplicitCUBIC& f, const SpTimplicitCUBIC& other, double x, double lo, double hi,
              double* points)
{
    const double* c = f.c;
    const double cubic[4] = {c[3], c[2] * x + c[6], (c[1] * x + c[5]) * x + c[8], ((c[0] * x + c[4]) * x + c[7]) * x + c[9]};
    double ys[3];
    const int n = cubicRootsInInterval(cubic, lo, hi, ys);
    int written = 0;
    for (int i = 0; i < n; ++i) {
        if (std::fabs(other.valueAt(x, ys[i])) > 1000.0 * zeroTolerance()) continue;
        points[2 * written] = x;
        points[2 * written + 1] = ys[i];
        ++written;
    }
    return written;
}

} // namespace

double SpTimplicitCUBIC::valueAt(double x, double y) const
{
    return ((c[0] * x + c[1] * y + c[4]) * x + c[5] * y + c[7]) * x + ((c[2] * x + c[3] * y + c[6]) * y + c[8]) * y + c[9];
}

void cubicEliminantDegree9(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double coeffs[10])
{
    XPoly p[4], q[4];
    yCoefficients(a, p);
    yCoefficients(b, q);
    // The Bezout matrix of the two cubics in y: its determinant is the Sylvester resultant with
    // b's rows first, at a third of the products.
    auto bracket = [&](int k, int l) { return p[k] * q[l] - p[l] * q[k]; };
    const XPoly m00 = bracket(1, 0), m01 = bracket(2, 0), m02 = bracket(3, 0);
    const XPoly m11 = bracket(3, 0) + bracket(2, 1), m12 = bracket(3, 1), m22 = bracket(3, 2);
    const XPoly det = m00 * (m11 * m22 - m12 * m12) - m01 * (m01 * m22 - m12 * m02) + m02 * (m01 * m12 - m11 * m02);
    writeHighestFirst(det, 9, coeffs);
}

void cubicEliminantDegree7(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double coeffs[8])
{
    XPoly p[4], q[4];
    yCoefficients(a, p);
    yCoefficients(b, q);
    p[0].deg = q[0].deg = 2; // the x^3 terms are left out
    p[0].c[3] = q[0].c[3] = 0.0;
    const XPoly e = p[2] * q[0] - p[0] * q[2];
    const XPoly r = e * e - (p[2] * q[1] - p[1] * q[2]) * (p[1] * q[0] - p[0] * q[1]);
    writeHighestFirst(r, 7, coeffs);
}

int cubicResultantDegree9(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double lo, double hi, double* out)
{
    double coeffs[10];
    cubicEliminantDegree9(a, b, coeffs);
    return polynomialRootsInInterval(9, coeffs, lo, hi, out);
}

int cubicResultantDegree7(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double lo, double hi, double* out)
{
    double coeffs[8];
    cubicEliminantDegree7(a, b, coeffs);
    return polynomialRootsInInterval(7, coeffs, lo, hi, out);
}

int intersectImplicitCubics(SpTimplicitCUBIC& a, SpTimplicitCUBIC& b, double lo, double hi, double* points)
{
    normalizeCoefficients(a.c, 9);
    normalizeCoefficients(b.c, 9);
    bool swap = false;
    const bool degree9 = cubicEliminationDegree(a, b, &swap) == 9;
    if (swap) {
        swapAxes(a);
        swapAxes(b);
    }
    double xs[10];
    const int nx = degree9 ? cubicResultantDegree9(a, b, lo, hi, xs) : cubicResultantDegree7(a, b, lo, hi, xs);
    int count = 0;
    for (int i = 0; i < nx; ++i) {
        count += pointsAtX(a, b, xs[i], lo, hi, points + 2 * count);
        count += pointsAtX(b, a, xs[i], lo, hi, points + 2 * count);
    }
    if (swap)
        for (int i = 0; i < count; ++i) std::swap(points[2 * i], points[2 * i + 1]);
    return count;
}

int intersectConicLine(const SpTimplicitCONIC& conic, const double* P, const double* D, double* t)
{
    const double* k = conic.c;
    const double px = P[0], py = P[1], dx = D[0], dy = D[1];
    const double qa = k[0] * dx * dx + k[1] * dx * dy + k[2] * dy * dy;
    const double qb = (2.0 * k[0] * px + k[1] * py + k[3]) * dx + (2.0 * k[2] * py + k[1] * px + k[4]) * dy;
    const double qc = k[0] * px * px + k[1] * px * py + k[2] * py * py + k[3] * px + k[4] * py + k[5];
    int status = 0;
    return solveQuadratic(qa, qb, qc, zeroTolerance(), &t[0], &t[1], &status);
}
