// The independent check of a face patch: samples of every edge curve of the loops, projected
// onto the patch by the global closest-point search, lie on it.
#pragma once
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"

#include <algorithm>
#include <cfloat>

namespace qvxtest {

inline double farthestBoundarySample(SpTgeomBSPLsrf& patch, const SpTbasicARRAY<SpTdbLOOP*>& loops, double size)
{
    double worst = 0.0;
    for (int32_t i = 0; i < loops.count; ++i)
        for (SpTpLiter<SpTdbEDGEuse> it(loops.items[i]->uses); it.advance();) {
            SpTdbEDGE* e = it.item()->edge();
            if (!e || !e->curve) continue;
            SpTgeomBSPLcrv& c = *e->curve;
            for (int k = 0; k <= 8; ++k) {
                double P[3], uv[2], foot[3], d = DBL_MAX;
                c.evalDerivs(c.rangeStart() + k * (c.rangeEnd() - c.rangeStart()) / 8, 0, P, false, false);
                if (closestPoint(patch, P, uv, foot, &d, toleranceSettings, size, nullptr, nullptr, nullptr, nullptr,
                                 true) & kSearchFailureBits)
                    return DBL_MAX;
                worst = std::max(worst, d);
            }
        }
    return worst;
}

} // namespace qvxtest
