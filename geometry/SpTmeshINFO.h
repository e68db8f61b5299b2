// The cached parameter sampling of one B-spline curve or surface. The tessellation builds it
// (through the builder hook below); the geometry only keeps it and frees it on edits.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

class SpTmeshINFO : public SpTrCOUNT {
public:
    SpTmeshINFO() = default;
    // Copies the counts and the parameter arrays; the evaluated points are not copied (they are
    // built again on demand).
    SpTmeshINFO(const SpTmeshINFO& other);
    SpTmeshINFO& operator=(const SpTmeshINFO&) = delete;
    ~SpTmeshINFO() override;

    // The curve's points at the sample parameters (sampleCount[0] of them), evaluated once and
    // kept until freePoints.
    const double* curvePoints(SpTgeomBSPLcrv& curve);
    // The surface's grid points; built with the tessellation.
    const double* surfacePoints(SpTgeomBSPLsrf& surface);
    void freePoints();

    uint8_t gridLayout = 0;          // 1 for a surface grid
    int32_t lineCount[2] = {0, 0};
    int32_t sampleCount[2] = {0, 0};
    float fineness = 0.0f;
    double* points = nullptr;        // 3 doubles a point, built on demand
    double* lineParams[2] = {nullptr, nullptr};
    double* sampleParams[2] = {nullptr, nullptr};
};

// Set by the tessellation: the sampling of a curve for the fineness (0 the finest).
extern SpTmeshINFO* (*buildCurveMeshInfo)(SpTgeomBSPLcrv* curve, float fineness);
// Set by the tessellation: builds (or reuses, setting *reused) the surface's cached sampling.
extern SpTmeshINFO* (*surfaceMeshInfoBuilder)(SpTgeomBSPLsrf* surface, uint8_t* reused,
                                              double modelSize);
// The surface's cached sampling through the tessellation's builder; throws until it is there.
SpTmeshINFO* getSurfaceMeshInfo(SpTgeomBSPLsrf* surface, uint8_t* reused, double modelSize);
