// Fin curves on analytic XT surfaces, sampled from the edge's curve.
#include "xt/XtPcurves.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "xt/SpTxtSURFACE.h"

namespace {

constexpr double pi = 3.141592653589793;
// Samples of an edge before any chord is split, and how often a chord may be halved.
constexpr int leastSamples = 24;
constexpr int deepestSplit = 4;

struct Periodicity {
    bool u = false;
    bool v = false;
};

Periodicity periodicityOf(const SpTxtSURFACE& s)
{
    switch (s.typeCode) {
    case 51:
    case 52:
    case 53: return {true, false};
    case 54: return {true, true};
    default: return {};
    }
}

class Sampler {
public:
    Sampler(SpTxtSURFACE& s, SpTgeomBSPLcrv& c, SpTtolerances& t, double sz)
        : surface(s), curve(c), tol(t), size(sz), periodic(periodicityOf(s))
    {
    }

    // The sample at t, after the last one: false when it cannot be inverted.
    bool add(double t, int depth)
    {
        double p[3], uv[2], foot[3], normal[3], distance = DBL_MAX;
        curve.evalDerivs(t, 0, p, false, false);
        const bool hasPrevious = !uvs.empty();
        const double* hint = hasPrevious ? &uvs[uvs.size() - 2] : nullptr;
        if (!surface.invertPoint(p, uv, foot, normal, &distance, tol, size, hint)) return false;
        if (hasPrevious) {
            const double pu = uvs[uvs.size() - 2], pv = uvs.back();
            // Angles run on from the last sample's, past a full turn if need be.
            if (periodic.u) uv[0] = unwrapAngleNear(pu, uv[0]);
            if (periodic.v) uv[1] = unwrapAngleNear(pv, uv[1]);
            const double previous[2] = {pu, pv};
            const int steps = surface.angleStepCount(previous, uv);
            if (steps > 0 && depth < deepestSplit) {
                const double t0 = params.back();
                for (int k = 1; k <= steps; ++k) add(t0 + (t - t0) * k / (steps + 1), depth + 1);
                return add(t, deepestSplit);
            }
        }
        uvs.push_back(uv[0]);
        uvs.push_back(uv[1]);
        params.push_back(t);
        return true;
    }

    SpTxtSURFACE& surface;
    SpTgeomBSPLcrv& curve;
    SpTtolerances& tol;
    double size;
    Periodicity periodic;
    std::vector<double> uvs;
    std::vector<double> params;
};

// A degree-1 curve through the points when no fit is at hand.
SpTgeomBSPLcrv* polylineThrough(const std::vector<double>& uvs, const std::vector<double>& params)
{
    const int count = int(params.size());
    auto* curve = new SpTgeomBSPLcrv(count - 1, 1, true, true);
    double* knots = curve->knots();
    knots[0] = params.front();
    for (int i = 0; i < count; ++i) knots[i + 1] = params[size_t(i)];
    knots[count + 1] = params.back();
    for (int i = 0; i < count; ++i) curve->setControlPoint(i, &uvs[size_t(2 * i)]);
    return curve;
}

} // namespace

SpTgeomBSPLcrv* analyticFinPcurve(SpTxtSURFACE& surface, const SpTanalySRF&, SpTdbEDGEuse& use, SpTtolerances& tol)
{
    SpTdbEDGE* edge = use.edge();
    if (!edge || !edge->curve || !surface.isEvaluable()) return nullptr;
    SpTgeomBSPLcrv& curve = *edge->curve;
    const double size = std::max(curve.largestExtent(), tol.computationalAccuracy);
    Sampler sampler(surface, curve, tol, size);
    const int count = std::max(leastSamples, 3 * (curve.n() + 1));
    const double t0 = curve.rangeStart(), t1 = curve.rangeEnd();
    for (int k = 0; k < count; ++k) sampler.add(t0 + (t1 - t0) * k / (count - 1), 0);
    if (sampler.params.size() < 2 || sampler.params.front() != t0 || sampler.params.back() != t1) return nullptr;
    const std::vector<double>& uvs = sampler.uvs;
    const int n = int(sampler.params.size());
    SpTgeomBSPLcrv* fitted = nullptr;
    if (fitPcurveThroughPoints) {
        std::vector<double> tangents(size_t(2 * n));
        polylineUnitTangents(uvs.data(), n, 2, tangents.data());
        double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
        for (int i = 0; i < n; ++i)
            for (int d = 0; d < 2; ++d) {
                lo[d] = std::min(lo[d], uvs[size_t(2 * i + d)]);
                hi[d] = std::max(hi[d], uvs[size_t(2 * i + d)]);
            }
        // A millionth of the span the samples cover in each direction (at least of a radian).
        const double tolerances[2] = {1e-6 * std::max(hi[0] - lo[0], 1.0), 1e-6 * std::max(hi[1] - lo[1], 1.0)};
        fitted = fitPcurveThroughPoints(uvs.data(), tangents.data(), sampler.params.data(), n, tolerances, tol);
    }
    if (!fitted) fitted = polylineThrough(uvs, sampler.params);
    if (use.sense == 1) fitted->reverse();
    return fitted;
}

void xtSurfacePoint(const SpTxtSURFACE& surface, SpTgeomBSPLsrf* modelSurface, const double* uv, double* out)
{
    if (surface.typeCode == 124 || surface.typeCode == 60 || !surface.isEvaluable()) {
        if (modelSurface) modelSurface->evalDerivs(uv[0], uv[1], 0, out, nullptr, false);
        return;
    }
    surface.evaluateAtUV(uv, false, out);
}
