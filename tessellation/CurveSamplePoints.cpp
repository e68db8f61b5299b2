// The sampled points of a B-spline curve handed to the caller.
#include "tessellation/CurveSamplePoints.h"

#include "geometry/SharedCaches.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTmeshINFO.h"

#include <algorithm>

void sampleCurvePoints(SpTgeomBSPLcrv& curve, double scale, int* count, double** points, double** params)
{
    const float fineness = curveFinenessSetting();
    // Points are evaluated on a copy: the cached record may be read by other threads, so it is
    // never given points here, nor has them taken away.
    const SpTmeshINFO* cached = loadSharedCache(curve.meshInfo);
    SpTrefHOLDER<SpTmeshINFO> sampling(cached && cached->fineness == fineness ? new SpTmeshINFO(*cached)
                                                                               : new SpTmeshINFO(curve, scale, fineness));
    const int n = std::max(sampling->sampleCount[0], 0);
    const double* evaluated = sampling->curvePoints(curve);
    *count = n;
    *points = new double[3 * static_cast<size_t>(std::max(n, 1))];
    std::copy_n(evaluated, 3 * static_cast<size_t>(n), *points);
    if (!params) return;
    *params = new double[std::max(n, 1)];
    if (n > 0) std::copy_n(sampling->sampleParams[0], n, *params);
}
