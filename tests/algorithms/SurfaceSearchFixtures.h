// Fixtures of the searches on surfaces: the bump z = -(x^2 + y^2) and the trough z = x^2 (both
// over x = 2u - 1) with closed-form feet and normals, a square face with a hole, and a check that
// the tolerance stacks are back at their depths.
#pragma once
#include "LoopFixtures.h"
#include "algorithms/SpTcrvCRVintsec.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SurfaceFixtures.h"

#include <memory>
#include <vector>

namespace qvxtest {

struct SurfaceDeleter {
    void operator()(SpTgeomBSPLsrf* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<SpTgeomBSPLsrf, SurfaceDeleter>;

// z = -(x^2 + y^2) over [-1, 1]^2, x = 2u - 1, y = 2v - 1; normal along (2x, 2y, 1).
inline SurfacePtr paraboloid()
{
    const double b[3] = {1, -1, 1}; // x^2 on [-1, 1] in the Bernstein basis
    std::vector<double> xyz;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            xyz.push_back(i - 1.0);
            xyz.push_back(j - 1.0);
            xyz.push_back(-(b[i] + b[j]));
        }
    return SurfacePtr(makeSurface(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, xyz));
}

// z = x^2 over x = 2u - 1 in [-1, 1], y = v in [0, 1].
inline SurfacePtr trough()
{
    return SurfacePtr(makeSurface(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1},
                                  {-1, 0, 1, 0, 0, -1, 1, 0, 1, -1, 1, 1, 0, 1, -1, 1, 1, 1}));
}

// The unit square of parameters with a clockwise circular hole of radius 0.2 about its middle.
struct HoledSquare {
    std::vector<CurvePtr> outerCurves = squareLoop(0, 0, 1, 1);
    CurvePtr holeCurve = circle2d(0.5, 0.5, 0.2, false);
    std::vector<SpTgeomBSPLcrv*> outerRaw = raw(outerCurves);
    SpTgeomBSPLcrv* holeRaw[1] = {holeCurve.get()};
    SpTcrvCRVintsec outer{outerRaw.data(), 4, 0};
    SpTcrvCRVintsec hole{holeRaw, 1, 0};
    SpTcrvCRVintsec* loops[2] = {&outer, &hole};
};

struct StackDepths {
    explicit StackDepths(const SpTtolerances& t)
        : tol(t), scales(t.scaleStack.count), parameters(t.parameterScaleStack.count),
          accuracies(t.accuracyStack.count)
    {
    }
    bool unchanged() const
    {
        return tol.scaleStack.count == scales && tol.parameterScaleStack.count == parameters &&
               tol.accuracyStack.count == accuracies;
    }
    const SpTtolerances& tol;
    int scales, parameters, accuracies;
};

} // namespace qvxtest
