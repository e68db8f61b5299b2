// Circles and ellipses built by hand from the textbook control polygons for the conic tests.
#pragma once
#include "CurveFixtures.h"
#include "foundation/SpTrCOUNT.h"

#include <cmath>
#include <vector>

namespace qvxtest {

// The full circle of radius r about (cx, cy, cz) on the square control polygon (nine points,
// middle weights sqrt(1/2), knots at the quarters); y squeezed by yScale gives an ellipse.
inline SpTrefHOLDER<SpTgeomBSPLcrv> squareCircle(double r, double cx, double cy, double cz,
                                                 double yScale = 1.0, int form = 0)
{
    const double w = std::sqrt(0.5);
    std::vector<double> xyz = {r, 0, 0, r, r, 0, 0, r, 0, -r, r, 0, -r, 0, 0, -r, -r, 0, 0, -r, 0, r, -r, 0, r, 0, 0};
    for (size_t i = 0; i < xyz.size(); i += 3) {
        xyz[i] += cx;
        xyz[i + 1] = xyz[i + 1] * yScale + cy;
        xyz[i + 2] += cz;
    }
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(2, {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1},
                                                  homogeneous(xyz, {1, w, 1, w, 1, w, 1, w, 1}), true, false,
                                                  form));
}

} // namespace qvxtest
