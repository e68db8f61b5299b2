// Unit normals with degenerate-point fall-backs, principal and normal curvatures.
#include "geometry/SurfaceCurvature.h"

#include "foundation/VectorMath.h"

#include <cfloat>
#include <cmath>

namespace {

// out = a x b + c x d
void crossSum(double* out, const double* a, const double* b, const double* c, const double* d)
{
    double x[3], y[3];
    crossProduct(x, a, b);
    crossProduct(y, c, d);
    addVectors(out, x, y, 3);
}

// Normalises v into normal when its length exceeds the bound.
bool acceptNormal(const double* v, double bound, double* normal)
{
    double unit[3], length = 0.0;
    normalizeVectorLength(unit, v, &length, 3);
    if (!(length > bound)) return false;
    for (int i = 0; i < 3; ++i) normal[i] = unit[i];
    return true;
}

} // namespace

void addVectors(double* out, const double* a, const double* b, int n)
{
    for (int i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

int unitNormalAt(const double* derivs, double* normal, int* code, bool fallbacksAllowed)
{
    const double* Su = derivs + 3;
    const double* Sv = derivs + 6;
    *code = -1;
    const double bound = 1e-7 * std::fmax(vectorLength(Su, 3), vectorLength(Sv, 3));
    double n[3];
    crossProduct(n, Su, Sv);
    if (acceptNormal(n, bound, normal)) return 1;
    if (!fallbacksAllowed) return 8;
    const double* Suu = derivs + 9;
    const double* Suv = derivs + 12;
    const double* Svv = derivs + 15;
    crossSum(n, Su, Suv, Suu, Sv);
    *code = 1;
    if (acceptNormal(n, bound, normal)) return 1;
    crossSum(n, Su, Svv, Suv, Sv);
    *code = 0;
    if (acceptNormal(n, bound, normal)) return 1;
    double third[3];
    crossSum(n, Suu, Svv, Suu, Suv);
    crossProduct(third, Suv, Svv);
    addVectors(n, n, third, 3);
    *code = 2;
    return acceptNormal(n, bound, normal) ? 1 : 8;
}

int curvaturesFromFundamentalForms(const double* derivs, double* k1, double* dir1, double* k2,
                                   double* dir2, const double* normal)
{
    const double* Su = derivs + 3;
    const double* Sv = derivs + 6;
    const double E = dotProduct(Su, Su, 3), F = dotProduct(Su, Sv, 3), G = dotProduct(Sv, Sv, 3);
    double N[3];
    if (normal) {
        for (int i = 0; i < 3; ++i) N[i] = normal[i];
    } else {
        int code;
        const int rc = unitNormalAt(derivs, N, &code, true);
        if (rc != 1) return rc;
    }
    const double L = dotProduct(N, derivs + 9, 3);
    const double M = dotProduct(N, derivs + 12, 3);
    const double Q = dotProduct(N, derivs + 15, 3);
    const double D = E * G - F * F;
    if (std::fabs(D) < 1e-30) return kCurvSingularMetric;
    const double H = (L * G - 2.0 * M * F + Q * E) * 0.5 / D;
    const double K = (L * Q - M * M) / D;
    const double w = std::sqrt(std::fabs(H * H - K));
    *k1 = H - w;
    *k2 = H + w;
    // The sum of the eigen-system's two rows stays usable when one row vanishes.
    double* dirs[2] = {dir1, dir2};
    const double ks[2] = {*k1, *k2};
    for (int j = 0; j < 2; ++j) {
        const double a = (M + Q) - ks[j] * (F + G);
        const double b = (L + M) - ks[j] * (E + F);
        double d[3];
        for (int i = 0; i < 3; ++i) d[i] = a * Su[i] - b * Sv[i];
        for (int i = 0; i < 3; ++i) dirs[j][i] = d[i];
        normalizeVector(dirs[j], d, 3);
    }
    return 1;
}

int normalCurvatureAlong(const double* derivs, const double* t, double* curvature)
{
    double k1, k2, d1[3], d2[3];
    const int rc = curvaturesFromFundamentalForms(derivs, &k1, d1, &k2, d2, nullptr);
    if (rc != 1) return rc;
    if (std::fabs(k1 - k2) < 2e-7) {
        *curvature = 0.5 * (k1 + k2);
        return 1;
    }
    const double c1 = dotProduct(d1, t, 3), c2 = dotProduct(d2, t, 3);
    *curvature = k1 * c1 * c1 + k2 * c2 * c2;
    return 1;
}

double curveCurvature(const double* d1, const double* d2)
{
    const double a = vectorLength(d1, 3);
    if (a < zeroTolerance()) return DBL_MAX;
    double c[3];
    crossProduct(c, d1, d2);
    return vectorLength(c, 3) / (a * a * a);
}

double paramStepLength(const double* derivs, double du, double dv, bool normalise, bool secondOrder)
{
    if (normalise) {
        const double l = std::hypot(du, dv);
        if (l > 0.0) {
            du /= l;
            dv /= l;
        }
    }
    const double* Su = derivs;
    const double* Sv = derivs + 3;
    double d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = Su[i] * du + Sv[i] * dv;
        if (secondOrder)
            d[i] += 0.5 * derivs[6 + i] * du * du + derivs[9 + i] * du * dv + 0.5 * derivs[12 + i] * dv * dv;
    }
    return vectorLength(d, 3);
}
