// Curvature vectors and the straight/planar classification of control polygons.
#include "geometry/CurveShape.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTcomputePLANARITY.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <cmath>
#include <cstring>

namespace {

// Curvature vectors up to this length count as a straight span.
constexpr double kFlatCurvature = 1e-5;

// The polygon of control points first..last, walked.
SpTcomputePLANARITY walkPolygon(const SpTgeomBSPLcrv& curve, int first, int last, double tol)
{
    // The count given is of legs, not points, so first equal to last walks nothing.
    SpTcomputePLANARITY polygon(curve.controlPoint(first), curve.dim, curve.nonRational != 0, last - first,
                                curve.dim, tol);
    polygon.run();
    return polygon;
}

void copy3(double* out, const double* in) { std::memcpy(out, in, 3 * sizeof(double)); }

} // namespace

int evalCurvatureVector(SpTgeomBSPLcrv& curve, double t, double* K, double* P)
{
    double d[9];
    curve.evalDerivs(t, 2, d, false, false);
    // Copied before the speed test, so the point is valid even when the curvature is not.
    copy3(P, d);
    const double* d1 = d + 3;
    const double* d2 = d + 6;
    const double speed2 = dotProduct(d1, d1, 3);
    if (speed2 == 0.0) return kVecDegenerate;
    // Takes away the part of C'' along C'. For C' = (2, 0, 0) and C'' = (1, 4, 0), speed2 is 4,
    // along 0.5 and K = (0, 1, 0).
    const double along = dotProduct(d2, d1, 3) / speed2;
    for (int k = 0; k < 3; ++k) K[k] = (d2[k] - along * d1[k]) / speed2;
    return kVecOk;
}

bool planeOfControlPolygon(const SpTgeomBSPLcrv& curve, double* vector, int* kind, double tolerance)
{
    const SpTcomputePLANARITY whole = walkPolygon(curve, 0, curve.n(), tolerance);
    if (!whole.hasFirst) return false;
    // The walker's own codes, 2 for straight and 8 for planar, are not the kPolygon values and
    // must be translated. A curved polygon leaves vector unwritten.
    switch (whole.classification()) {
    case 2:
        *kind = kPolygonStraight;
        copy3(vector, whole.first);
        break;
    case 8:
        *kind = kPolygonPlanar;
        copy3(vector, whole.normal);
        break;
    default:
        *kind = kPolygonCurved;
    }
    return true;
}

bool curveLocalPlane(SpTgeomBSPLcrv& curve, double t, double* vector, int* kind, double tolerance)
{
    curve.snapParamToRange(&t);
    t = std::fmin(std::fmax(t, curve.rangeStart()), curve.rangeEnd());
    const int span = findKnotSpan(curve.knotVector, t, false);
    const int p = curve.degree();
    // A span is shaped by p + 1 control points: for p = 3 and span 5 these are points 2 to 5, cut
    // to the polygon's ends.
    const int first = span - p < 0 ? 0 : span - p;
    const int last = span > curve.n() ? curve.n() : span;
    const SpTcomputePLANARITY local = walkPolygon(curve, first, last, tolerance);
    if (!local.hasFirst) return false;
    const int spanKind = local.classification();
    // A curved span polygon settles the kind without walking the whole; the curvature at t then
    // decides whether it counts as straight. Either way vector receives the unit tangent.
    if (spanKind == 1) {
        double K[3], P[3];
        if (evalCurvatureVector(curve, t, K, P) != kVecOk) return false;
        *kind = vectorLength(K, 3) <= kFlatCurvature ? kPolygonSpanStraight : kPolygonCurved;
        double pointTangent[6];
        if (curve.evalUnitTangent(t, pointTangent, false) != kVecOk) return false;
        copy3(vector, pointTangent + 3);
        return true;
    }
    const SpTcomputePLANARITY whole = walkPolygon(curve, 0, curve.n(), tolerance);
    const int wholeKind = whole.classification();
    // The order of the cases matters: a plane of the whole polygon is reported before a straight
    // span, so a straight piece of a planar curve gives the plane's normal.
    if (spanKind == 2 && wholeKind == 2) {
        *kind = kPolygonStraight;
        copy3(vector, whole.first);
    } else if (wholeKind == 8) {
        *kind = kPolygonPlanar;
        copy3(vector, whole.normal);
    } else if (spanKind == 2) {
        *kind = kPolygonSpanStraight;
        copy3(vector, local.first);
    } else {
        *kind = kPolygonSpanPlanar;
        copy3(vector, local.normal);
    }
    return true;
}
