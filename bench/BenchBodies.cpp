// Bodies of many faces for the tessellation benchmarks.
#include "BenchBodies.h"

#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"

namespace qvxbench {

SpTdbBODY* torusPatches(SpTdbMODEL& model, SpTtolerances& tol, double R, double r, int n)
{
    const double C[3] = {0, 0, 0}, a[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> torus(makeFullTorusSurface(C, a, x, x, R, r));
    auto* body = new SpTdbBODY(&model, nullptr);
    auto* shell = new SpTdbSHELL(&model.names, nullptr, 2);
    body->addShell(shell);
    for (int i = 0; i < n; ++i) {
        const double u0 = torus->rangeStart(0), du = (torus->rangeEnd(0) - u0) / n;
        SpTrefHOLDER<SpTgeomBSPLsrf> ring(subSurface(*torus, u0 + i * du, u0 + (i + 1) * du, 0));
        for (int j = 0; j < n; ++j) {
            const double v0 = ring->rangeStart(1), dv = (ring->rangeEnd(1) - v0) / n;
            SpTgeomBSPLsrf* patch = subSurface(*ring, v0 + j * dv, v0 + (j + 1) * dv, 1);
            shell->addFace(makeFaceFromSurface(patch, tol, &model.names, nullptr), true);
        }
    }
    return body;
}

} // namespace qvxbench
