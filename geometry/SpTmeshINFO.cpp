// The mesh-info record: curve and surface samplings, lazy points and the largest grid leg.
#include "geometry/SpTmeshINFO.h"

#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceEval.h"
#include "geometry/SharedCaches.h"

#include <algorithm>
#include <cfloat>
#include <memory>

namespace {

// Samples a B-spline curve or surface into parameter values, evaluates the points at them on
// request, and keeps a surface's record cached on the surface. The constructors fill counts and
// parameters only; curvePoints and surfacePoints turn these into coordinates once and then return
// the stored array. maxLegLength reads that array, so one of the two must run before it.
// getSurfaceMeshInfo reuses the cached record while the fineness setting is unchanged and
// otherwise replaces it under the surface's lock.
float defaultCurveFineness() { return 0.8f; }
float defaultSurfaceFineness() { return 0.65f; }

SpTmeshINFO* buildCurveSampling(SpTgeomBSPLcrv* curve, float fineness) { return new SpTmeshINFO(*curve, 0.0, fineness); }

double* copyArray(const double* source, int count)
{
    if (count <= 0 || !source) return nullptr;
    double* out = new double[count];
    std::copy_n(source, count, out);
    return out;
}

} // namespace

float (*curveFinenessSetting)() = defaultCurveFineness;
float (*surfaceFinenessSetting)() = defaultSurfaceFineness;
SpTmeshINFO* (*buildCurveMeshInfo)(SpTgeomBSPLcrv* curve, float fineness) = buildCurveSampling;

SpTmeshINFO::SpTmeshINFO(SpTgeomBSPLcrv& curve, double scale, float finenessValue)
    : fineness(finenessValue), largestLegSquared(-DBL_MAX), secondCache(-DBL_MAX)
{
    // One line makes pointCount() equal the u count and lets maxLegLength walk the curve as a grid
    // of a single row.
    lineCount[1] = 1;
    curve.tessellate(fineness, scale, &sampleCount[0], nullptr, &sampleParams[0], 2);
}

SpTmeshINFO::SpTmeshINFO(SpTgeomBSPLsrf& surface, double scale, float finenessValue)
    : gridLayout(1), fineness(finenessValue), largestLegSquared(-DBL_MAX), secondCache(-DBL_MAX)
{
    surface.sampleGrid(-1.0f, fineness, scale, &gridLayout, lineCount, sampleCount, nullptr, lineParams,
                       sampleParams, 2);
}

// The arrays are duplicated because each record deletes its own. points stays null, so the copy
// evaluates again on request, while an already computed largest leg is carried over.
SpTmeshINFO::SpTmeshINFO(const SpTmeshINFO& other)
    : SpTrCOUNT(other), gridLayout(other.gridLayout), reserved(other.reserved), fineness(other.fineness),
      largestLegSquared(other.largestLegSquared), secondCache(other.secondCache)
{
    for (int i = 0; i < 2; ++i) {
        lineCount[i] = other.lineCount[i];
        sampleCount[i] = other.sampleCount[i];
        lineParams[i] = copyArray(other.lineParams[i], other.lineCount[i]);
        sampleParams[i] = copyArray(other.sampleParams[i], other.sampleCount[i]);
    }
}

SpTmeshINFO::~SpTmeshINFO()
{
    delete[] points;
    for (int i = 0; i < 2; ++i) {
        delete[] lineParams[i];
        delete[] sampleParams[i];
    }
}

void SpTmeshINFO::freePoints()
{
    delete[] points;
    points = nullptr;
}

const double* SpTmeshINFO::curvePoints(SpTgeomBSPLcrv& curve)
{
    if (points) return points;
    const int count = sampleCount[0];
    // At least one point is allocated, so an empty sampling also ends with a non-null points and
    // counts as evaluated. The unique_ptr frees the buffer if an evaluation throws.
    std::unique_ptr<double[]> out(new double[3 * static_cast<size_t>(std::max(count, 1))]);
    storeSpanHint(curve.knotVector, curve.degree());
    for (int i = 0; i < count; ++i) curve.evalDerivs(sampleParams[0][i], 0, out.get() + 3 * i, false, false);
    points = out.release();
    return points;
}

const double* SpTmeshINFO::surfacePoints(SpTgeomBSPLsrf& surface)
{
    if (points) return points;
    const int nu = sampleCount[0], nv = lineCount[1];
    std::unique_ptr<double[]> out(new double[3 * static_cast<size_t>(std::max(pointCount(), 1))]);
    if (nu > 0 && nv > 0 && sampleParams[0] && lineParams[1]) {
        IsoCurveGridEvaluator grid(surface);
        grid.evalGrid(nu, sampleParams[0], nv, lineParams[1], out.get());
    }
    points = out.release();
    return points;
}

double SpTmeshINFO::maxLegLength()
{
    // Squared lengths are never negative, so a value above -1 means computed; the constructors
    // start it at -DBL_MAX.
    if (largestLegSquared > -1.0) return largestLegSquared;
    const int nu = sampleCount[0], nv = lineCount[1];
    // The start value is returned without being cached, so a later call, once the points exist,
    // still computes the length.
    if (!points || nu <= 0 || nv <= 0) return largestLegSquared;
    double largest = 0.0;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // Looking only back along u and v measures each grid edge once: with nu = 3, entry 5
            // (i = 2, j = 1) is compared with entries 4 and 2.
            const double* p = points + 3 * (static_cast<size_t>(j) * nu + i);
            if (i > 0) largest = std::max(largest, distanceSquared(p, p - 3, 3));
            if (j > 0) largest = std::max(largest, distanceSquared(p, p - 3 * static_cast<size_t>(nu), 3));
        }
    largestLegSquared = largest;
    return largest;
}

SpTmeshINFO* getSurfaceMeshInfo(SpTgeomBSPLsrf* surface, uint8_t* reused, double scale)
{
    const float fineness = surfaceFinenessSetting();
    *reused = 1;
    SpTmeshINFO* ready = loadSharedCache(surface->meshInfo);
    // Exact float comparison works because the record stores the setting's value unchanged.
    if (ready && ready->fineness == fineness) return ready;
    std::lock_guard<std::recursive_mutex> guard(sharedCacheLock(surface));
    // Checked again under the lock, since another thread may have built the record after the first
    // look.
    if (surface->meshInfo && surface->meshInfo->fineness == fineness) return surface->meshInfo;
    *reused = 0;
    // Another fineness replaces the info: done before a parallel pass, never during one.
    surface->dropMeshInfo();
    auto* made = new SpTmeshINFO(*surface, scale, fineness);
    // Published only after construction has finished, because the first look above does not take
    // the lock.
    publishSharedCache(surface->meshInfo, made);
    return made;
}
