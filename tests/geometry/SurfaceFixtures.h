// Surfaces built from knot and point lists for the geometry tests: a general bicubic by
// quadratic patch, the unit sphere, cylinders and cones as rational surfaces of revolution.
#pragma once
#include "geometry/SpTgeomBSPLsrf.h"

#include <cmath>
#include <vector>

namespace qvxtest {

// Cartesian points (3 doubles each, u fastest) and weights (empty: polynomial).
inline SpTgeomBSPLsrf* makeSurface(int pU, int pV, const std::vector<double>& ku, const std::vector<double>& kv,
                                   const std::vector<double>& xyz, const std::vector<double>& w = {}, int kind = 0)
{
    const int nU = static_cast<int>(ku.size()) - pU - 2;
    const int nV = static_cast<int>(kv.size()) - pV - 2;
    auto* s = new SpTgeomBSPLsrf(nU, nV, pU, pV, w.empty() ? 1 : 0, nullptr, 0, 0, kind);
    std::copy(ku.begin(), ku.end(), s->uKnots.knots);
    std::copy(kv.begin(), kv.end(), s->vKnots.knots);
    for (int k = 0; k < (nU + 1) * (nV + 1); ++k) {
        double* p = s->net + k * s->dim;
        const double wk = w.empty() ? 1.0 : w[k];
        for (int c = 0; c < 3; ++c) p[c] = xyz[3 * k + c] * wk;
        if (!w.empty()) p[3] = wk;
    }
    return s;
}

// The net of the scipy reference surface: P(i, j) = (i + 0.1 j^2, j + 0.2 sin i, cos(i + j)).
inline SpTgeomBSPLsrf* makeReferenceBicubic()
{
    std::vector<double> xyz;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            xyz.push_back(i + 0.1 * j * j);
            xyz.push_back(j + 0.2 * std::sin(double(i)));
            xyz.push_back(std::cos(double(i + j)));
        }
    return makeSurface(3, 2, {0, 0, 0, 0, 0.4, 1, 1, 1, 1}, {0, 0, 0, 1, 2, 2, 2}, xyz);
}

inline const std::vector<double>& circleKnots()
{
    static const std::vector<double> k = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    return k;
}

// Surface of revolution about z: u the full circle (9 points), v the profile given as (radius, z)
// pairs with weights and knots.
inline SpTgeomBSPLsrf* makeRevolution(int pV, const std::vector<double>& kv, const std::vector<double>& rz,
                                      const std::vector<double>& wv, int kind)
{
    const double h = std::sqrt(0.5);
    const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1};
    const double cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    const double cw[9] = {1, h, 1, h, 1, h, 1, h, 1};
    std::vector<double> xyz, w;
    for (size_t j = 0; j < wv.size(); ++j)
        for (int i = 0; i < 9; ++i) {
            xyz.push_back(rz[2 * j] * cx[i]);
            xyz.push_back(rz[2 * j] * cy[i]);
            xyz.push_back(rz[2 * j + 1]);
            w.push_back(cw[i] * wv[j]);
        }
    return makeSurface(2, pV, circleKnots(), kv, xyz, w, kind);
}

// The unit sphere: v runs from the south pole (v = 0) to the north pole (v = 1).
inline SpTgeomBSPLsrf* makeUnitSphere()
{
    const double h = std::sqrt(0.5);
    return makeRevolution(2, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, {0, -1, 1, -1, 1, 0, 1, 1, 0, 1}, {1, h, 1, h, 1}, 4);
}

inline SpTgeomBSPLsrf* makeCylinder(double r, double height)
{
    return makeRevolution(1, {0, 0, 1, 1}, {r, 0, r, height}, {1, 1}, 2);
}

// Apex at v = 1.
inline SpTgeomBSPLsrf* makeCone(double r, double height)
{
    return makeRevolution(1, {0, 0, 1, 1}, {r, 0, 0, height}, {1, 1}, 3);
}

} // namespace qvxtest

namespace qvxtest {

// The point of s at the parameters mapped from the unit square by (a, b) of its ranges.
inline void pointAtFraction(SpTgeomBSPLsrf& s, double a, double b, double* out)
{
    const double u = s.rangeStart(0) + a * (s.rangeEnd(0) - s.rangeStart(0));
    const double v = s.rangeStart(1) + b * (s.rangeEnd(1) - s.rangeStart(1));
    s.evalDerivs(u, v, 0, out, nullptr, false);
}

// Largest distance between the two surfaces over a 13 x 13 grid of range fractions.
inline double shapeDistance(SpTgeomBSPLsrf& a, SpTgeomBSPLsrf& b)
{
    double worst = 0.0;
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) {
            double p[3], q[3];
            pointAtFraction(a, i / 12.0, j / 12.0, p);
            pointAtFraction(b, i / 12.0, j / 12.0, q);
            worst = std::fmax(worst, std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                               (p[2] - q[2]) * (p[2] - q[2])));
        }
    return worst;
}

} // namespace qvxtest
