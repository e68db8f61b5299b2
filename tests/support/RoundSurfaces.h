// Round surfaces about the z axis through the origin whose centres and curvatures are known by
// hand: a cylinder of radius 3 from z 0 to 4, a sphere of radius 4 and a torus of radii 10 and 3.
#pragma once
#include "foundation/SpTtolerances.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"

namespace qvxtest {

struct RoundSurfaces {
    SpTgeomBSPLsrf* cylinder;
    SpTgeomBSPLsrf* sphere;
    SpTgeomBSPLsrf* torus;
};

inline RoundSurfaces makeRoundSurfaces()
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTtolerances tol(toleranceSettings);
    SpTboxREC slab;
    slab.minCorner[0] = slab.minCorner[1] = -5;
    slab.maxCorner[0] = slab.maxCorner[1] = 5;
    slab.minCorner[2] = 0;
    slab.maxCorner[2] = 4;
    return {makeCylinderPatchFromBox(3, O, z, x, &slab, true), makeFullSphereSurface(O, z, x, 4, tol),
            makeFullTorusSurface(O, z, x, x, 10, 3)};
}

} // namespace qvxtest
