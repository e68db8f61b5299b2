// Curves built from plain knot and point lists for the geometry tests.
#pragma once
#include "geometry/SpTgeomBSPLcrv.h"

#include <vector>

namespace qvxtest {

// Points are given in the stored layout (homogeneous for rational curves).
inline SpTgeomBSPLcrv* makeCurve(int degree, const std::vector<double>& knots,
                                 const std::vector<double>& stored, bool rational, bool planar,
                                 int form = 0)
{
    const int n = static_cast<int>(knots.size()) - degree - 2;
    auto* c = new SpTgeomBSPLcrv(n, degree, rational ? 0 : 1, planar ? 1 : 0, nullptr, form);
    std::copy(knots.begin(), knots.end(), c->knots());
    std::copy(stored.begin(), stored.end(), c->points);
    return c;
}

// Homogeneous points from Cartesian (3 doubles each) and weights.
inline std::vector<double> homogeneous(const std::vector<double>& xyz, const std::vector<double>& w)
{
    std::vector<double> out;
    for (size_t i = 0; i < w.size(); ++i) {
        for (int k = 0; k < 3; ++k) out.push_back(xyz[3 * i + k] * w[i]);
        out.push_back(w[i]);
    }
    return out;
}

} // namespace qvxtest
