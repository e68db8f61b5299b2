// Surface points and normals of one face's meshing, evaluated once per parameter pair.
#include "tessellation/SurfacePointCache.h"

#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>

// Robust evaluations and the plain ones of pointAt are kept in separate maps, so a pair asked for
// both ways is evaluated once for each.
void SpTsurfacePOINTcache::pointNormalAt(SpTgeomBSPLsrf& surface, double u, double v, double* xyz, double* normal)
{
    auto [at, fresh] = robust.try_emplace(keyOf(u, v));
    if (fresh) {
        int degenerate = 0;
        surface.evalPointNormalRobust(u, v, at->second.xyz, at->second.normal, &degenerate);
    }
    std::copy_n(at->second.xyz, 3, xyz);
    std::copy_n(at->second.normal, 3, normal);
}

// The result points into the cache's own entry, so the caller must not free it.
const double* SpTsurfacePOINTcache::pointAt(SpTgeomBSPLsrf& surface, const double* uv)
{
    // One lookup both finds and inserts; only a fresh entry still needs its point evaluated.
    auto [at, fresh] = plain.try_emplace(keyOf(uv[0], uv[1]));
    if (fresh) surface.evalDerivsAt(uv, 0, at->second.xyz, nullptr, false);
    return at->second.xyz;
}
