// Extrusion of a curve into a tabulated cylinder (the IGES translator's use).
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <memory>

// Builds a surface of degree 1 in v whose row 0 is the curve, brought to 3D, and whose row 1 is
// the same row moved by the vector, with v running from 0 to 1.
SpTgeomBSPLsrf* SpTgeomBSPLcrv::extrudeByVector(const double* vector) const
{
    const int nU = knotVector.n, pU = knotVector.degree;
    auto s = std::make_unique<SpTgeomBSPLsrf>(nU, 1, pU, 1, nonRational, nullptr, isClosed() ? 1 : 0,
                                              0, kSrfTabulatedCylinder);
    std::copy_n(knotVector.knots, knotVector.knotCount(), s->uKnots.knots);
    setSingleSpanKnots(s->vKnots, 0.0, 1.0);
    for (int i = 0; i <= nU; ++i) {
        double* row0 = s->netPoint(i, 0);
        double* row1 = s->netPoint(i, 1);
        convertControlPoints(controlPoint(i), is2D, nonRational, row0, false, nonRational, 1);
        // Rational points are stored multiplied by their weight: x = 3 with w = 2 is held as 6,
        // and a move by 5 must add 10.
        const double w = nonRational ? 1.0 : row0[3];
        std::copy_n(row0, s->dim, row1);
        for (int k = 0; k < 3; ++k) row1[k] += w * vector[k];
    }
    return s.release();
}
