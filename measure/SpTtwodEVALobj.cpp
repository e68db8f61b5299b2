// The mass-property integrands and their flat-triangle sums.
#include "measure/SpTtwodEVALobj.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "measure/SpTintegPATCHES.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

int gaussPointsForDegree(int degree, bool polynomial)
{
    if (degree <= 1) return 2;
    return degree == 2 || (degree == 3 && polynomial) ? 4 : 8;
}

SpTtwodEVALobj::SpTtwodEVALobj(int n, SpTgeomBSPLsrf* s, double tol, double* out)
    : count(n), sums(out), tolerance(tol), surface(s)
{
    std::fill(sums, sums + count, 0.0);
    if (!surface) return;
    const bool polynomial = surface->nonRational != 0;
    uPoints = gaussPointsForDegree(surface->degree(0), polynomial);
    vPoints = gaussPointsForDegree(surface->degree(1), polynomial);
    // Offset and other derived surfaces evaluate their own way.
    bilinear = typeid(*surface) == typeid(SpTgeomBSPLsrf) && polynomial && surface->degree(0) == 1 &&
               surface->degree(1) == 1 && surface->n(0) == 1 && surface->n(1) == 1 && surface->dim == 3;
    if (!bilinear) {
        spans = SpTintegPATCHES::make(*surface);
        if (!spans) rows = SpTintegROWS::make(*surface);
        return;
    }
    for (int k = 0; k < 4; ++k) std::copy_n(surface->netPoint(k & 1, k >> 1), 3, patch.corner[k]);
    patch.u0 = surface->rangeStart(0);
    patch.u1 = surface->rangeEnd(0);
    patch.v0 = surface->rangeStart(1);
    patch.v1 = surface->rangeEnd(1);
    bilinear = patch.u1 > patch.u0 && patch.v1 > patch.v0;
    patch.inverseU = 1.0 / (patch.u1 - patch.u0);
    patch.inverseV = 1.0 / (patch.v1 - patch.v0);
    if (!bilinear) spans = SpTintegPATCHES::make(*surface);
    if (!bilinear && !spans) rows = SpTintegROWS::make(*surface);
}

SpTtwodEVALobj::~SpTtwodEVALobj() = default;

void SpTtwodEVALobj::surfaceDerivatives(double u, double v, double* out) const
{
    if (spans) {
        spans->evaluate(u, v, out);
        return;
    }
    if (rows) {
        rows->evaluate(u, v, out);
        return;
    }
    if (!bilinear) {
        surface->evalDerivs(u, v, 1, out, nullptr, false);
        return;
    }
    // As the general evaluation: the parameters clamped into the range first.
    const double s = (std::clamp(u, patch.u0, patch.u1) - patch.u0) * patch.inverseU;
    const double t = (std::clamp(v, patch.v0, patch.v1) - patch.v0) * patch.inverseV;
    const double(*P)[3] = patch.corner;
    for (int c = 0; c < 3; ++c) {
        const double bottom = P[1][c] - P[0][c], top = P[3][c] - P[2][c];
        out[c] = (1 - t) * (P[0][c] + s * bottom) + t * (P[2][c] + s * top);
        out[3 + c] = ((1 - t) * bottom + t * top) * patch.inverseU;
        out[6 + c] = ((1 - s) * (P[2][c] - P[0][c]) + s * (P[3][c] - P[1][c])) * patch.inverseV;
    }
}

namespace {

void cross(const double* a, const double* b, double* n)
{
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double areaElement(const double* D)
{
    const double E = dot(D + 3, D + 3), F = dot(D + 3, D + 6), G = dot(D + 6, D + 6);
    return std::sqrt(std::fabs(E * G - F * F));
}

} // namespace

SpTsrfAREAeval::SpTsrfAREAeval(SpTgeomBSPLsrf* s, double tol, double* out) : SpTtwodEVALobj(1, s, tol, out) {}

void SpTsrfAREAeval::addTriangle(const double* a, const double* b, const double*)
{
    double N[3];
    cross(a, b, N);
    sums[0] += 0.5 * std::sqrt(dot(N, N));
}

void SpTsrfAREAeval::integrand(double u, double v, double* out)
{
    double D[9];
    surfaceDerivatives(u, v, D);
    out[0] = areaElement(D);
}

SpTsrfCENTROIDeval::SpTsrfCENTROIDeval(SpTgeomBSPLsrf* s, double tol, double* out) : SpTtwodEVALobj(4, s, tol, out) {}

void SpTsrfCENTROIDeval::integrand(double u, double v, double* out)
{
    double D[9];
    surfaceDerivatives(u, v, D);
    const double w = areaElement(D);
    out[0] = w * D[0];
    out[1] = w * D[1];
    out[2] = w * D[2];
    out[3] = w;
}

SpTintegVOLUMEeval::SpTintegVOLUMEeval(SpTgeomBSPLsrf* s, double tol, bool turned, double* out)
    : SpTtwodEVALobj(1, s, tol, out), reversed(turned)
{
}

void SpTintegVOLUMEeval::addTriangle(const double* a, const double* b, const double* P)
{
    double N[3];
    cross(a, b, N);
    sums[0] += (reversed ? -0.5 : 0.5) * dot(N, P);
}

void SpTintegVOLUMEeval::integrand(double u, double v, double* out)
{
    double D[9], N[3];
    surfaceDerivatives(u, v, D);
    cross(D + 3, D + 6, N);
    out[0] = (reversed ? -1.0 : 1.0) * dot(D, N);
}

// ---- first and second moments of the volume ---------------------------------------------------

namespace {

// Integrals over the right triangle (S0, S0 + t D, S0 + t D + H) of the coordinate's square and
// cube, per unit of the part's area factor t |N|: the double integral over 0 <= beta <= alpha <= 1
// of (s0 + alpha t d + beta h)^k.
double squareMoment(double s0, double d, double h, double t)
{
    return s0 * s0 / 2 + s0 * h / 3 + h * h / 12 + t * (2.0 / 3 * s0 * d + d * h / 4) + t * t * d * d / 4;
}

double cubeMoment(double s0, double d, double h, double t)
{
    return s0 * s0 * s0 / 2 + h * s0 * s0 / 2 + h * h * s0 / 4 + h * h * h / 20 +
           t * (s0 * s0 * d + 0.75 * s0 * d * h + d * h * h / 5) + t * t * (0.75 * s0 + 0.3 * h) * d * d +
           t * t * t * d * d * d / 5;
}

// The integral of x_c^k n_c dA over the triangle split at the foot, for each axis c.
template <class MOMENT>
void axisMoments(const double* N, const double* S, const double* D, const double* H, double s, MOMENT moment,
                 double* out)
{
    for (int c = 0; c < 3; ++c)
        out[c] = s * N[c] * moment(S[c], D[c], H[c], s) + (1 - s) * N[c] * moment(S[c] + D[c], -D[c], H[c], 1 - s);
}

double sign(bool reversed)
{
    return reversed ? -1.0 : 1.0;
}

// The integrals of x_c^2 n_c (and, with room for them, x_c^3 n_c) over the flat triangle, and its
// volume term (N . P) / 2; false when it cannot be split.
bool flatTriangleMoments(const double* a, const double* b, const double* P, double* squares, double* cubes,
                                double* volume)
{
    double N[3], S[3], D[3], H[3], s = 0.0;
    cross(a, b, N);
    if (!splitTriangleAtFoot(a, b, P, S, D, H, &s, toleranceSettings.computationalAccuracy)) return false;
    axisMoments(N, S, D, H, s, squareMoment, squares);
    if (cubes) axisMoments(N, S, D, H, s, cubeMoment, cubes);
    *volume = 0.5 * dot(N, P);
    return true;
}

} // namespace

bool splitTriangleAtFoot(const double* a, const double* b, const double* P, double* S, double* D, double* H, double* s,
                         double tolerance)
{
    const double V[3][3] = {{P[0], P[1], P[2]}, {P[0] + a[0], P[1] + a[1], P[2] + a[2]}, {P[0] + b[0], P[1] + b[1], P[2] + b[2]}};
    for (int i = 0; i < 3; ++i) {
        const double* Vi = V[i];
        const double* Vj = V[(i + 1) % 3];
        const double* Vk = V[(i + 2) % 3];
        const double side[3] = {Vj[0] - Vi[0], Vj[1] - Vi[1], Vj[2] - Vi[2]};
        const double length2 = dot(side, side);
        if (!(length2 > 0.0)) continue;
        const double toK[3] = {Vk[0] - Vi[0], Vk[1] - Vi[1], Vk[2] - Vi[2]};
        const double t = dot(toK, side) / length2;
        if (!(t > -tolerance && t < 1 + tolerance)) continue;
        for (int c = 0; c < 3; ++c) {
            S[c] = Vi[c];
            D[c] = side[c];
            H[c] = Vk[c] - (Vi[c] + t * side[c]);
        }
        *s = t;
        return true;
    }
    return false;
}

SpTintegCENTROIDeval::SpTintegCENTROIDeval(SpTgeomBSPLsrf* s, double tol, bool turned, double* out)
    : SpTintegCENTROIDeval(4, s, tol, turned, out)
{
}

SpTintegCENTROIDeval::SpTintegCENTROIDeval(int n, SpTgeomBSPLsrf* s, double tol, bool turned, double* out)
    : SpTtwodEVALobj(n, s, tol, out), reversed(turned)
{
}

void SpTintegCENTROIDeval::addTriangle(const double* a, const double* b, const double* P)
{
    double second[3], volume = 0.0;
    if (!flatTriangleMoments(a, b, P, second, nullptr, &volume)) return;
    for (int c = 0; c < 3; ++c) sums[c] += second[c];
    sums[3] += volume;
}

void SpTintegCENTROIDeval::integrand(double u, double v, double* out)
{
    pointMoments(u, v, nullptr, out, out + 3);
}

void SpTintegCENTROIDeval::pointMoments(double u, double v, double* cubes, double* squares, double* volume) const
{
    double D[9], N[3];
    surfaceDerivatives(u, v, D);
    cross(D + 3, D + 6, N);
    const double k = sign(reversed);
    for (int c = 0; c < 3; ++c) {
        squares[c] = k * D[c] * D[c] * N[c];
        if (cubes) cubes[c] = squares[c] * D[c];
    }
    *volume = k * dot(D, N);
}

SpTintegINERTIAeval::SpTintegINERTIAeval(SpTgeomBSPLsrf* s, double tol, bool turned, double* out)
    : SpTintegCENTROIDeval(7, s, tol, turned, out)
{
    if (!surface) return;
    if (surface->degree(0) <= 1) uPoints = 4;
    if (surface->degree(1) <= 1) vPoints = 4;
}

void SpTintegINERTIAeval::addTriangle(const double* a, const double* b, const double* P)
{
    double second[3], third[3], volume = 0.0;
    if (!flatTriangleMoments(a, b, P, second, third, &volume)) return;
    for (int c = 0; c < 3; ++c) {
        sums[c] += third[c];
        sums[3 + c] += second[c];
    }
    sums[6] += volume;
}

void SpTintegINERTIAeval::integrand(double u, double v, double* out)
{
    pointMoments(u, v, out, out + 3, out + 6);
}
