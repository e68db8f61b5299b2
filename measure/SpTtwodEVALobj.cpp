// The mass-property integrands and their flat-triangle sums.
#include "measure/SpTtwodEVALobj.h"

#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cmath>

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
}

SpTtwodEVALobj::~SpTtwodEVALobj() = default;

void SpTtwodEVALobj::surfaceDerivatives(double u, double v, double* out) const
{
    surface->evalDerivs(u, v, 1, out, nullptr, false);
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
