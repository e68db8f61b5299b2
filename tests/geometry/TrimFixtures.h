// Surfaces and a curve projector for the sub-curve, trimming and offset tests.
#pragma once
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvxtest {

// Net in the stored layout (homogeneous for rational surfaces), u fastest.
inline SpTgeomBSPLsrf* makeSurface(int pU, const std::vector<double>& uKnots, int pV, const std::vector<double>& vKnots,
                                   const std::vector<double>& net, bool rational)
{
    const int nU = static_cast<int>(uKnots.size()) - pU - 2;
    const int nV = static_cast<int>(vKnots.size()) - pV - 2;
    auto* s = new SpTgeomBSPLsrf(nU, nV, pU, pV, rational ? 0 : 1, nullptr, 0, 0, 0);
    std::copy(uKnots.begin(), uKnots.end(), s->uKnots.knots);
    std::copy(vKnots.begin(), vKnots.end(), s->vKnots.knots);
    std::copy(net.begin(), net.end(), s->net);
    return s;
}

// Rational quadratic cylinder of radius r about z, u the angle over `quarters` quarter turns
// (knots 0, 1, ... per quarter), v the height 0..h on [0, 1].
inline SpTgeomBSPLsrf* makeCylinder(double r, double h, int quarters)
{
    const double w = std::sqrt(0.5);
    static const double corner[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    std::vector<double> uk = {0, 0, 0};
    for (int q = 1; q < quarters; ++q) uk.insert(uk.end(), {double(q), double(q)});
    uk.insert(uk.end(), {double(quarters), double(quarters), double(quarters)});
    std::vector<double> net;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i <= 2 * quarters; ++i) {
            const double* c = corner[i % 8];
            const double wi = (i % 2) ? w : 1.0;
            net.insert(net.end(), {r * c[0] * wi, r * c[1] * wi, h * j * wi, wi});
        }
    return makeSurface(2, uk, 1, {0, 0, 1, 1}, net, true);
}

// Closest point on a curve by dense sampling and golden-section refinement: the projector that
// the trimming tests install in place of the geometric algorithms' search.
inline int sampledClosestPoint(SpTgeomBSPLcrv& curve, const double* X, double* t, double* foot, double* distance,
                               SpTtolerances&, double, int)
{
    auto dist2 = [&](double s) {
        double p[3];
        curve.evalDerivs(s, 0, p, false, false);
        return (p[0] - X[0]) * (p[0] - X[0]) + (p[1] - X[1]) * (p[1] - X[1]) + (p[2] - X[2]) * (p[2] - X[2]);
    };
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    const int samples = 2000;
    int best = 0;
    for (int i = 1; i <= samples; ++i)
        if (dist2(a + (b - a) * i / samples) < dist2(a + (b - a) * best / samples)) best = i;
    double lo = a + (b - a) * std::max(best - 1, 0) / samples, hi = a + (b - a) * std::min(best + 1, samples) / samples;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    for (int k = 0; k < 100; ++k) {
        const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        if (dist2(m1) < dist2(m2))
            hi = m2;
        else
            lo = m1;
    }
    *t = 0.5 * (lo + hi);
    curve.evalDerivs(*t, 0, foot, false, false);
    *distance = std::sqrt(dist2(*t));
    return 1;
}

} // namespace qvxtest
