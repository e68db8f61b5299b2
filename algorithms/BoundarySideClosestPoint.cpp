// Nearest points on boundary sides: polylines leg by leg with parameters from the breakpoints
// (a repeated knot gives no breakpoint of its own), other curves by their display samples.
#include "algorithms/BoundarySideClosestPoint.h"

#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdocDATA.h"

#include <cmath>
#include <memory>

namespace {

double distance3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool closestOnPolyline(SpTgeomBSPLcrv& curve, const double* Q, double* foot, double* param, double* distance,
                       double accuracy)
{
    const double* knots = curve.knots();
    const int p = curve.degree(), n = curve.n();
    double P[3];
    curve.getControlPoint(0, P);
    std::copy_n(P, 3, foot);
    *param = knots[p];
    *distance = distance3(P, Q);
    for (int i = 1; i <= n; ++i) {
        double A[3], B[3];
        curve.getControlPoint(i - 1, A);
        curve.getControlPoint(i, B);
        const double d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len < accuracy) continue;
        const double h = ((Q[0] - A[0]) * d[0] + (Q[1] - A[1]) * d[1] + (Q[2] - A[2]) * d[2]) / len;
        // Control point i of a degree-1 curve sits at knot i + 1, whatever the knots repeat.
        const double t0 = knots[i], t1 = knots[i + 1];
        if (h <= 0.0) continue;
        if (h >= len) {
            const double e = distance3(B, Q);
            if (e < *distance) {
                *distance = e;
                std::copy_n(B, 3, foot);
                *param = t1;
            }
            continue;
        }
        double F[3];
        for (int k = 0; k < 3; ++k) F[k] = A[k] + h / len * d[k];
        const double e = distance3(F, Q);
        if (e < *distance) {
            *distance = e;
            std::copy_n(F, 3, foot);
            *param = (1.0 - h / len) * t0 + (h / len) * t1;
        }
    }
    return true;
}

} // namespace

bool closestPointOnCurve(SpTgeomBSPLcrv& curve, const double* Q, double* foot, double* param, double* distance,
                         double computationalAccuracy)
{
    if (curve.degree() == 1) return closestOnPolyline(curve, Q, foot, param, distance, computationalAccuracy);
    // A sampling of our own: the shared cache belongs to the display, which may rebuild it.
    const float fineness = curveFinenessSetting ? curveFinenessSetting() : 0.8f;
    SpTrefHOLDER<SpTmeshINFO> info(new SpTmeshINFO(curve, docData.modelSize, fineness));
    const double* points = info->curvePoints(curve);
    const int count = info->sampleCount[0];
    if (!points || count < 1 || !info->sampleParams[0]) return false;
    double best = INFINITY;
    int at = 0;
    for (int i = 0; i < count; ++i) {
        const double* S = points + 3 * i;
        const double d2 = (S[0] - Q[0]) * (S[0] - Q[0]) + (S[1] - Q[1]) * (S[1] - Q[1]) + (S[2] - Q[2]) * (S[2] - Q[2]);
        if (d2 < best) {
            best = d2;
            at = i;
        }
    }
    std::copy_n(points + 3 * at, 3, foot);
    *param = info->sampleParams[0][at];
    *distance = std::sqrt(best);
    return true;
}

bool closestPointOnBoundarySide(SpTgeomBSPLsrf& surface, const double* point, int side, double* foot, double* param,
                                double* distance, SpTtolerances& tol)
{
    if (side < 0 || side > 3) return false;
    double fixed = 0.0;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(surface.boundarySideCurve(side, &fixed, tol));
    if (!curve) return false;
    return closestPointOnCurve(*curve, point, foot, param, distance, tol.computationalAccuracy);
}
