// Curvature vectors and the straight/planar classification of control polygons.
#include "geometry/CurveShape.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <cmath>
#include <cstring>

namespace {

// Curvature vectors shorter than this count as a straight span.
constexpr double kFlatCurvature = 1e-5;

struct PolygonShape {
    bool usable = false;
    bool straight = false;
    bool planar = false;
    double direction[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
};

// Control points first..last (Cartesian). Stops at the first chord that leaves both the line
// and the plane.
PolygonShape classifyPolygon(const SpTgeomBSPLcrv& curve, int first, int last, double tol)
{
    const double minChord = toleranceSettings.computationalAccuracy;
    PolygonShape s;
    bool haveNormal = false;
    double prev[3], lastUnit[3];
    curve.getControlPoint(first, prev);
    for (int i = first + 1; i <= last; ++i) {
        double P[3], u[3], length = 0.0;
        curve.getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) u[k] = P[k] - prev[k];
        normalizeVectorLength(u, u, &length, 3);
        if (length < minChord) continue;
        std::memcpy(prev, P, sizeof P);
        if (!s.usable) {
            s.usable = s.straight = s.planar = true;
            std::memcpy(s.direction, u, sizeof u);
        } else {
            if (s.straight && dotProduct(u, s.direction, 3) < 1.0 - tol) s.straight = false;
            if (haveNormal) {
                if (std::fabs(dotProduct(u, s.normal, 3)) > tol) s.planar = false;
            } else {
                double c[3];
                crossProduct(c, lastUnit, u);
                if (vectorLength(c, 3) > tol) {
                    normalizeVector(s.normal, c, 3);
                    haveNormal = true;
                }
            }
            if (!s.straight && !s.planar) break;
        }
        std::memcpy(lastUnit, u, sizeof u);
    }
    // Collinear chords that double back span no plane.
    if (!haveNormal) s.planar = false;
    return s;
}

void copy3(double* out, const double* in) { std::memcpy(out, in, 3 * sizeof(double)); }

} // namespace

int evalCurvatureVector(SpTgeomBSPLcrv& curve, double t, double* K, double* P)
{
    double d[9];
    curve.evalDerivs(t, 2, d, false, false);
    copy3(P, d);
    const double* d1 = d + 3;
    const double* d2 = d + 6;
    const double speed2 = dotProduct(d1, d1, 3);
    if (speed2 == 0.0) return kVecDegenerate;
    const double along = dotProduct(d2, d1, 3) / speed2;
    for (int k = 0; k < 3; ++k) K[k] = (d2[k] - along * d1[k]) / speed2;
    return kVecOk;
}

bool planeOfControlPolygon(const SpTgeomBSPLcrv& curve, double* vector, int* kind, double tolerance)
{
    const PolygonShape s = classifyPolygon(curve, 0, curve.n(), tolerance);
    if (!s.usable) return false;
    if (s.straight) {
        *kind = kPolygonStraight;
        copy3(vector, s.direction);
    } else if (s.planar) {
        *kind = kPolygonPlanar;
        copy3(vector, s.normal);
    } else {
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
    const int first = span - p < 0 ? 0 : span - p;
    const int last = span > curve.n() ? curve.n() : span;
    const PolygonShape local = classifyPolygon(curve, first, last, tolerance);
    if (!local.usable) return false;
    if (!local.straight && !local.planar) {
        double K[3], P[3];
        if (evalCurvatureVector(curve, t, K, P) != kVecOk) return false;
        *kind = vectorLength(K, 3) < kFlatCurvature ? kPolygonSpanStraight : kPolygonCurved;
        double pointTangent[6];
        if (curve.evalUnitTangent(t, pointTangent, false) != kVecOk) return false;
        copy3(vector, pointTangent + 3);
        return true;
    }
    const PolygonShape whole = classifyPolygon(curve, 0, curve.n(), tolerance);
    if (whole.straight) {
        *kind = kPolygonStraight;
        copy3(vector, whole.direction);
    } else if (whole.planar) {
        *kind = kPolygonPlanar;
        copy3(vector, whole.normal);
    } else if (local.straight) {
        *kind = kPolygonSpanStraight;
        copy3(vector, local.direction);
    } else {
        *kind = kPolygonSpanPlanar;
        copy3(vector, local.normal);
    }
    return true;
}
