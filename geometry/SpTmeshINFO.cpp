// The mesh-info record's storage and the tessellation's builder hook.
#include "geometry/SpTmeshINFO.h"

#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>

SpTmeshINFO* (*buildCurveMeshInfo)(SpTgeomBSPLcrv* curve, float fineness) = nullptr;
SpTmeshINFO* (*surfaceMeshInfoBuilder)(SpTgeomBSPLsrf* surface, uint8_t* reused,
                                       double modelSize) = nullptr;

namespace {

double* copyParams(const double* source, int count)
{
    if (!source || count <= 0) return nullptr;
    double* out = new double[count];
    std::copy_n(source, count, out);
    return out;
}

} // namespace

SpTmeshINFO* getSurfaceMeshInfo(SpTgeomBSPLsrf* surface, uint8_t* reused, double modelSize)
{
    if (!surfaceMeshInfoBuilder) throwNotBuilt("getSurfaceMeshInfo");
    return surfaceMeshInfoBuilder(surface, reused, modelSize);
}

SpTmeshINFO::SpTmeshINFO(const SpTmeshINFO& other)
    : SpTrCOUNT(other), gridLayout(other.gridLayout), fineness(other.fineness)
{
    for (int i = 0; i < 2; ++i) {
        lineCount[i] = other.lineCount[i];
        sampleCount[i] = other.sampleCount[i];
        lineParams[i] = copyParams(other.lineParams[i], lineCount[i]);
        sampleParams[i] = copyParams(other.sampleParams[i], sampleCount[i]);
    }
}

SpTmeshINFO::~SpTmeshINFO()
{
    freePoints();
    for (int i = 0; i < 2; ++i) {
        delete[] lineParams[i];
        delete[] sampleParams[i];
    }
}

const double* SpTmeshINFO::curvePoints(SpTgeomBSPLcrv& curve)
{
    if (points || sampleCount[0] <= 0 || !sampleParams[0]) return points;
    points = new double[3 * static_cast<size_t>(sampleCount[0])];
    for (int i = 0; i < sampleCount[0]; ++i) curve.evalDerivs(sampleParams[0][i], 0, points + 3 * i, false, false);
    return points;
}

const double* SpTmeshINFO::surfacePoints(SpTgeomBSPLsrf&) { throwNotBuilt("SpTmeshINFO::surfacePoints"); }

void SpTmeshINFO::freePoints()
{
    delete[] points;
    points = nullptr;
}
