// The cached parameter sampling of one B-spline curve or surface, with its lazily evaluated
// points, and the cache lookups of curves and surfaces.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

class SpTmeshINFO : public SpTrCOUNT {
public:
    SpTmeshINFO() = default;
    // The curve's parameters (u count of them, v count 1) for the fineness; scale divides the
    // leg lengths when above 1e-10.
    SpTmeshINFO(SpTgeomBSPLcrv& curve, double scale, float fineness);
    // The surface's grid: v values (lines) times u values (samples), at least 2 per direction.
    SpTmeshINFO(SpTgeomBSPLsrf& surface, double scale, float fineness);
    // Counts, parameters and caches copied; the points are not.
    SpTmeshINFO(const SpTmeshINFO& other);
    SpTmeshINFO& operator=(const SpTmeshINFO&) = delete;
    ~SpTmeshINFO() override;

    // The points at the parameters (3 doubles each), evaluated on first use; the geometry must be
    // the one the record belongs to. Surface points are v-major: entry i + j x u count.
    const double* curvePoints(SpTgeomBSPLcrv& curve);
    const double* surfacePoints(SpTgeomBSPLsrf& surface);
    // The largest squared distance between grid neighbours (points evaluated first); cached.
    double maxLegLength();
    void freePoints();
    int pointCount() const { return lineCount[1] * sampleCount[0] + sampleCount[1] * lineCount[0]; }

    uint8_t gridLayout = 0;          // 1 for a surface grid
    int32_t lineCount[2] = {0, 0};   // first line count, v count
    int32_t sampleCount[2] = {0, 0}; // u count, second line count
    float reserved = -1.0f;
    float fineness = 0.0f;           // the fineness it was built with
    double* points = nullptr;
    double* lineParams[2] = {nullptr, nullptr};   // first line parameters, v parameters
    double* sampleParams[2] = {nullptr, nullptr}; // u parameters, second line parameters
    double largestLegSquared;
    double secondCache;
};

// The document's fineness settings; the model database points these at its own values.
extern float (*curveFinenessSetting)();
extern float (*surfaceFinenessSetting)();

// The builder the curve's cache lookup uses: a curve sampling with scale 0.
extern SpTmeshINFO* (*buildCurveMeshInfo)(SpTgeomBSPLcrv* curve, float fineness);

// The surface's cached sampling, rebuilt when the surface fineness setting changed; reused
// tells whether the cached record was returned. Only the fineness keys the cache.
SpTmeshINFO* getSurfaceMeshInfo(SpTgeomBSPLsrf* surface, uint8_t* reused, double scale);
