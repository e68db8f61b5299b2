// Closest points on oriented surfaces.
#include "algorithms/SpTorientedSRF.h"

#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <cfloat>

// Finds the foot of a point on the surface, by refining the caller's start pair or else by a
// global search, and gives back the foot, the turned normal and a signed distance. The search
// works on locals, and the outputs are written only after it has succeeded.
bool SpTorientedSRF::projectPoint(const double* point, double* uv, double* foot, double* normal, double* distance,
                                  SpTtolerances& tol, double meshTolerance, const double* start) const
{
    if (!surface) return false;
    double params[2] = {0.0, 0.0}, at[3], d = DBL_MAX;
    int status = 0;
    if (start && start[0] != DBL_MAX && start[1] != DBL_MAX) {
        params[0] = start[0];
        params[1] = start[1];
        // Runs may cross a closed seam: a traced intersection goes once round a cylinder.
        status = refineClosestPointOnSurface(*surface, point, params, at, &d, tol, meshTolerance, nullptr, true,
                                             nullptr, nullptr, nullptr);
    } else {
        status = closestPoint(*surface, point, params, at, &d, tol, meshTolerance, nullptr, nullptr, nullptr,
                              nullptr, false);
    }
    if ((status & kSearchFailureBits) != 0 || d == DBL_MAX) return false;
    double onSurface[3], n[3];
    int degenerate = -1;
    surface->evalPointNormalRobust(params[0], params[1], onSurface, n, &degenerate);
    if (reversed)
        for (double& c : n) c = -c;
    // The offset runs from the search's own foot, not from onSurface. Foot (0,0,0), point (0,0,2)
    // and normal (0,0,1) give a distance of 2, or -2 when reversed.
    const double offset[3] = {point[0] - at[0], point[1] - at[1], point[2] - at[2]};
    uv[0] = params[0];
    uv[1] = params[1];
    for (int k = 0; k < 3; ++k) foot[k] = at[k], normal[k] = n[k];
    *distance = dotProduct(offset, n, 3);
    return true;
}
