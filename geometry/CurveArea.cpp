// Signed area of a curve chain by Gauss integration span by span.
#include "geometry/CurveArea.h"

#include "geometry/GaussIntegration.h"
#include "geometry/SpTgeomBSPLcrv.h"

namespace {

double areaIntegrand(double t, void* curve, int*)
{
    // The buffer holds the point in slots 0 to 2 and the first derivative in 3 to 5, so the result
    // is x y' - y x'.
    double d[6];
    static_cast<SpTgeomBSPLcrv*>(curve)->evalDerivs(t, 1, d, false, false);
    return d[0] * d[4] - d[1] * d[3];
}

} // namespace

double signedAreaOfCurves(SpTgeomBSPLcrv* const* curves, int count, double accuracy)
{
    double centroid[2] = {0.0, 0.0};
    int points = 0;
    for (int i = 0; i < count; ++i) {
        if (!curves[i]) continue;
        for (int k = 0; k <= curves[i]->n(); ++k) {
            double p[3];
            curves[i]->getControlPoint(k, p);
            centroid[0] += p[0];
            centroid[1] += p[1];
            ++points;
        }
    }
    if (points == 0) return 0.0;
    centroid[0] /= points;
    centroid[1] /= points;
    // About the centroid the integrand stays small for outlines far from the origin.
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        if (!curves[i]) continue;
        // The shift goes into a copy, so the caller's curve keeps its place; the request points at
        // this copy and its knots, which must live until integrateBySpans returns.
        SpTgeomBSPLcrv copy(*curves[i]);
        for (int k = 0; k <= copy.n(); ++k) {
            double p[3];
            copy.getControlPoint(k, p);
            p[0] -= centroid[0];
            p[1] -= centroid[1];
            copy.setControlPoint(k, p);
        }
        int span = 0;
        SpTgaussREQUEST request = makeGaussRequest(4, accuracy, areaIntegrand, &copy, &span, 1e-12);
        request.knots = &copy.knotVector;
        sum += integrateBySpans(request, copy.rangeStart(), copy.rangeEnd());
    }
    // For a counter-clockwise unit square each side gives 0.5 about the centre, so the sum is 2
    // and the area 1.
    return 0.5 * sum;
}
