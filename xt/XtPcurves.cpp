// Fin curves on analytic XT surfaces, sampled from the edge's curve.
#include "xt/XtPcurves.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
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
// How far a chord's middle may lie from the curve, as a share of the edge's size; the splits a
// chord may take to get there.
constexpr double chordShare = 1e-6;
constexpr int deepestRefinement = 12;

double intoFullTurn(double angle)
{
    const double wrapped = std::fmod(angle, 2 * pi);
    return wrapped < 0 ? wrapped + 2 * pi : wrapped;
}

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
        // Angles start in [0, 2 pi) and run on from the last sample's, past a full turn if need be.
        if (periodic.u) uv[0] = intoFullTurn(uv[0]);
        if (periodic.v) uv[1] = intoFullTurn(uv[1]);
        if (hasPrevious) {
            const double pu = uvs[uvs.size() - 2], pv = uvs.back();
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

    // Splits chords whose middle strays more than the distance from the curve; false when a
    // middle cannot be inverted. deviation gets the farthest a sample lies from the surface.
    bool refine(double distance)
    {
        std::vector<double> outUv{uvs[0], uvs[1]}, outT{params[0]};
        for (size_t i = 1; i < params.size(); ++i)
            if (!refineChord(outT.back(), &outUv[outUv.size() - 2], params[i], &uvs[2 * i], distance, 0, outUv, outT))
                return false;
        uvs.swap(outUv);
        params.swap(outT);
        return true;
    }

    bool refineChord(double ta, const double* a, double tb, const double* b, double distance, int depth,
                     std::vector<double>& outUv, std::vector<double>& outT)
    {
        const double tm = 0.5 * (ta + tb);
        double c[3], uv[2], foot[3], normal[3], d = DBL_MAX, mid[9];
        curve.evalDerivs(tm, 0, c, false, false);
        if (!surface.invertPoint(c, uv, foot, normal, &d, tol, size, a)) return false;
        if (periodic.u) uv[0] = unwrapAngleNear(a[0], uv[0]);
        if (periodic.v) uv[1] = unwrapAngleNear(a[1], uv[1]);
        deviation = std::max(deviation, std::sqrt(distanceSquared(c, foot, 3)));
        const double chordMiddle[2] = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
        surface.evaluateAtUV(chordMiddle, false, mid);
        if (depth < deepestRefinement && std::sqrt(distanceSquared(mid, foot, 3)) > distance) {
            const double m[2] = {uv[0], uv[1]};
            if (!refineChord(ta, a, tm, m, distance, depth + 1, outUv, outT)) return false;
            const double kept[2] = {outUv[outUv.size() - 2], outUv.back()};
            return refineChord(tm, kept, tb, b, distance, depth + 1, outUv, outT);
        }
        outUv.push_back(b[0]);
        outUv.push_back(b[1]);
        outT.push_back(tb);
        return true;
    }

    SpTxtSURFACE& surface;
    SpTgeomBSPLcrv& curve;
    SpTtolerances& tol;
    double size;
    Periodicity periodic;
    std::vector<double> uvs;
    std::vector<double> params;
    double deviation = 0;
};

// A degree-1 curve through the points: the chords are split until each lies within the share of
// the edge's size of the curve, so the surface carries it as closely as the samples.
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

SpTgeomBSPLcrv* analyticFinPcurve(SpTxtSURFACE& surface, const SpTanalySRF&, SpTdbEDGEuse& use, SpTtolerances& tol,
                                  double* deviation)
{
    SpTdbEDGE* edge = use.edge();
    if (!edge || !edge->curve || !surface.isEvaluable()) return nullptr;
    SpTgeomBSPLcrv& curve = *edge->curve;
    const double size = std::max(curve.largestExtent(), tol.computationalAccuracy);
    Sampler sampler(surface, curve, tol, size);
    const int count = std::max(leastSamples, 3 * (curve.n() + 1));
    const double t0 = curve.rangeStart(), t1 = curve.rangeEnd();
    // The ends exactly: t0 + (t1 - t0) need not give t1 back.
    for (int k = 0; k < count; ++k) sampler.add(k + 1 == count ? t1 : t0 + (t1 - t0) * k / (count - 1), 0);
    if (sampler.params.size() < 2 || sampler.params.front() != t0 || sampler.params.back() != t1) return nullptr;
    if (!sampler.refine(chordShare * size)) return nullptr;
    if (deviation) *deviation = sampler.deviation;
    SpTgeomBSPLcrv* fitted = polylineThrough(sampler.uvs, sampler.params);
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
