// The plain evaluation the curve and surface evaluators are measured against: a binary span
// search, the basis functions and their derivatives from scratch, no hint and no cache.
#pragma once
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <vector>

namespace qvxbench {

class PlainCurve {
public:
    explicit PlainCurve(const SpTgeomBSPLcrv& c);
    // Point and derivatives up to order (<= 2), 3 doubles each.
    void eval(double t, int order, double* out) const;

private:
    std::vector<double> knots, points;
    int n, p, dim;
    bool rational;
};

class PlainSurface {
public:
    explicit PlainSurface(const SpTgeomBSPLsrf& s);
    // Point and unit normal.
    void pointNormal(double u, double v, double* point, double* normal) const;

private:
    std::vector<double> uKnots, vKnots, net;
    int nu, nv, pu, pv, dim;
    bool rational;
};

// Thread CPU time in nanoseconds: steadier than wall time on a busy machine.
double threadNanoseconds();

} // namespace qvxbench
