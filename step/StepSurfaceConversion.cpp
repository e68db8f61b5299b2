// Surfaces of an exchange file's instance table as model B-spline surfaces.
#include "step/StepSurfaceConversion.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbLOOP.h"
#include "geometry/SubCurves.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepREADctx.h"
#include "step/StepCurveConversion.h"

namespace {

using SurfaceRef = SpTrefHOLDER<SpTgeomBSPLsrf>;

enum : int32_t {
    kBsplineWithKnotsCode = 56,
    kBezierCode = 47,
    kQuasiUniformCode = 236,
    kBsplinePartCode = 55,
    kKnotsPartCode = 341,
    kBezierPartCode = 343,
    kQuasiUniformPartCode = 345,
    kRationalPartCode = 238,
    kPlaneCode = 204,
    kCylinderCode = 100,
    kConeCode = 87,
    kRectangularTrimmedCode = 240,
};

// Trimmed surfaces nested deeper than this are refused: a damaged file can chain bases without
// end, and each level is a native stack frame.
constexpr int kMaxBasisDepth = 64;

int surfaceKindCode(const SpTstr& form)
{
    const std::string_view text = stepEnumerationText(form);
    static constexpr std::string_view names[] = {"PLANE_SURF",         "CYLINDRICAL_SURF",         "CONICAL_SURF",
                                                 "SPHERICAL_SURF",     "TOROIDAL_SURF",            "SURF_OF_REVOLUTION",
                                                 "SURF_OF_LINEAR_EXTRUSION", "RULED_SURF",          "QUADRIC_SURF",
                                                 "GENERALISED_CONE"};
    for (int i = 0; i < 10; ++i)
        if (text == names[i]) return i + 1;
    return 0;
}

struct SurfaceSource {
    int32_t degree[2] = {0, 0};
    const SpTstepGRID<int32_t>* net = nullptr;
    const SpTstr* form = nullptr;
    int32_t closed[2] = {0, 0};
    StepKnotRule rule = StepKnotRule::multiplicities;
    const SpTbasicARRAY<int32_t>* multiplicities[2] = {nullptr, nullptr};
    const SpTbasicARRAY<double>* knots[2] = {nullptr, nullptr};
    const SpTstepGRID<double>* weights = nullptr;
};

template <class Net>
void takeNet(const Net& s, SurfaceSource& out)
{
    out.degree[0] = s.uDegree, out.degree[1] = s.vDegree;
    out.net = &s.controlPoints;
    out.form = &s.surfaceForm;
    out.closed[0] = s.uClosed, out.closed[1] = s.vClosed;
}

template <class Knotted>
void takeKnots(const Knotted& k, SurfaceSource& out)
{
    out.multiplicities[0] = &k.uMultiplicities, out.multiplicities[1] = &k.vMultiplicities;
    out.knots[0] = &k.uKnots, out.knots[1] = &k.vKnots;
}

bool surfaceSource(const SpTstepAent* e, SurfaceSource& s)
{
    switch (e->typeCode) {
    case kBsplineWithKnotsCode: {
        const auto& b = *static_cast<const SpTstepBSPLsrfWITHknts*>(e);
        takeNet(b, s);
        takeKnots(b, s);
        return true;
    }
    case kBezierCode:
    case kQuasiUniformCode:
        takeNet(*static_cast<const SpTstepQUASIuniformSURFACE*>(e), s);
        s.rule = e->typeCode == kBezierCode ? StepKnotRule::bezier : StepKnotRule::quasiUniform;
        return true;
    case stepComplexCode: {
        const auto* cx = static_cast<const SpTstepCMPLXent*>(e);
        const auto* b = static_cast<const SpTstepBSPLsrf*>(cx->findPart(kBsplinePartCode));
        const auto* w = static_cast<const SpTstepRbsplSRF*>(cx->findPart(kRationalPartCode));
        if (!b || !w) return false;
        takeNet(*b, s);
        s.weights = &w->weights;
        if (const auto* k = static_cast<const SpTstepBSPLsrfWITHknts2*>(cx->findPart(kKnotsPartCode)))
            takeKnots(*k, s);
        else if (cx->findPart(kQuasiUniformPartCode))
            s.rule = StepKnotRule::quasiUniform;
        else if (cx->findPart(kBezierPartCode))
            s.rule = StepKnotRule::bezier;
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}

bool gridFits(int32_t uUpper, int32_t vUpper, int32_t count)
{
    return uUpper >= 0 && vUpper >= 0 &&
           static_cast<int64_t>(uUpper + 1) * static_cast<int64_t>(vUpper + 1) == static_cast<int64_t>(count);
}

SurfaceRef buildSurface(const SurfaceSource& s, const SpTstepREADctx& ctx, const SpTtolerances& tol)
{
    const SpTstepGRID<int32_t>& net = *s.net;
    const int nU = net.uUpper, nV = net.vUpper;
    if (!gridFits(nU, nV, net.values.count)) return {};
    for (int d = 0; d < 2; ++d)
        if (s.degree[d] < 1 || s.degree[d] > kMaxBasisDegree || (d ? nV : nU) < s.degree[d]) return {};
    const bool rational = s.weights != nullptr;
    if (rational && (s.weights->uUpper != nU || s.weights->vUpper != nV ||
                     !gridFits(nU, nV, s.weights->values.count)))
        return {};
    SurfaceRef f(new SpTgeomBSPLsrf(nU, nV, s.degree[0], s.degree[1], rational ? 0 : 1, nullptr, s.closed[0] == 1,
                                    s.closed[1] == 1, surfaceKindCode(*s.form)));
    if (!fillStepKnots(s.rule, s.multiplicities[0], s.knots[0], f->uKnots, tol) ||
        !fillStepKnots(s.rule, s.multiplicities[1], s.knots[1], f->vKnots, tol))
        return {};
    for (int i = 0; i <= nU; ++i) {
        for (int j = 0; j <= nV; ++j) {
            const int32_t at = i * (nV + 1) + j;
            double p[3];
            if (!stepPointCoordinates(ctx, net.values[at], p)) return {};
            double* out = f->netPoint(i, j);
            const double w = rational ? s.weights->values[at] : 1.0;
            if (rational && (!std::isfinite(w) || !(w > tol.sameWeightTolerance))) return {};
            for (int k = 0; k < 3; ++k)
                out[k] = rational ? w * p[k] : p[k];
            if (rational) out[3] = w;
        }
    }
    return f;
}

// Knots cut back to the clamped range where they run beyond it, then clamped ends; false when
// the knots decrease or clamping fails.
bool finishSurface(SurfaceRef& f, SpTtolerances& tol)
{
    if (f->normalizeKnots() == 2) return false;
    for (int d = 0; d < 2; ++d) {
        const SpTknotVEC& kv = d ? f->vKnots : f->uKnots;
        const double* k = kv.knots;
        const bool clamped = k[kv.degree] - k[0] <= tol.sameKnotTolerance &&
                             k[kv.n + kv.degree + 1] - k[kv.n + 1] <= tol.sameKnotTolerance;
        if (clamped) continue;
        SpTgeomBSPLsrf* cut = subSurface(*f, kv.rangeStart(), kv.rangeEnd(), d, tol);
        if (!cut) return false;
        f = SurfaceRef(cut);
    }
    return f->clampEnds(2, tol) >= 0;
}

SurfaceRef bsplineSurface(const SpTstepAent* e, const SpTstepREADctx& ctx, SpTtolerances& tol)
{
    SurfaceSource s;
    if (!surfaceSource(e, s)) return {};
    SurfaceRef f = buildSurface(s, ctx, tol);
    if (!f) return {};
    // Bezier and quasi-uniform knots are made clamped: nothing to finish.
    if (e->typeCode == kBezierCode || e->typeCode == kQuasiUniformCode) return f;
    return finishSurface(f, tol) ? f : SurfaceRef();
}

// The region an analytic patch must cover: the loops' edges and the caller's box.
SpTboxREC regionOf(const SpTbasicARRAY<SpTdbLOOP*>* loops, const SpTboxREC* box)
{
    SpTboxREC region;
    if (loops && loops->count > 0) boxOfLoopEdges(*loops, region);
    if (box && !box->isEmpty()) extendBoxByBox(&region, box);
    return region;
}

void warnRadius()
{
    logStepWarning(u"Zero or negative radius in analytical surface.");
}

// Planes, cylinders and cones as patches over the region; null with the other analytic kinds,
// whose patch builders are not there yet.
SurfaceRef analyticSurface(const SpTstepAent* e, SpTstepREADctx& ctx, const SpTboxREC& region, SpTtolerances& tol)
{
    SpTstepFRAME f;
    switch (e->typeCode) {
    case kPlaneCode: {
        if (!stepFrameFromPlacement(ctx, static_cast<const SpTstepPLANE*>(e)->position, f)) return {};
        ctx.analyticSurfaces = true;
        if (region.isEmpty()) return {};
        return SurfaceRef(makePlanePatchOverBox(f.origin, f.x, f.y, region));
    }
    case kCylinderCode: {
        const auto& c = *static_cast<const SpTstepCYLsrf*>(e);
        if (!stepFrameFromPlacement(ctx, c.position, f)) return {};
        ctx.analyticSurfaces = true;
        if (!std::isfinite(c.radius) || !(c.radius > 0)) {
            warnRadius();
            return {};
        }
        return SurfaceRef(makeCylinderPatchFromBox(c.radius, f.origin, f.z, f.x, region.isEmpty() ? nullptr : &region, false));
    }
    case kConeCode: {
        const auto& c = *static_cast<const SpTstepCONICsrf*>(e);
        const double angle = c.semiAngle * ctx.angleFactor;
        if (!stepFrameFromPlacement(ctx, c.position, f) || !std::isfinite(c.radius) || !std::isfinite(angle)) return {};
        ctx.analyticSurfaces = true;
        if (c.radius <= -tol.computationalAccuracy) {
            warnRadius();
            return {};
        }
        const double radius = std::fabs(c.radius) <= tol.computationalAccuracy ? 0.0 : c.radius;
        return SurfaceRef(makeConePatchFromBox(radius, angle, f.origin, f.z, f.x, region.isEmpty() ? nullptr : &region, false));
    }
    default:
        return {};
    }
}

SurfaceRef convertSurface(SpTstepAent* e, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                          const SpTboxREC* box, int depth);

// One direction of a trimmed basis: its range kept when it already is [lo, hi] (end knots set
// exactly), else cut to it.
bool trimDirection(SurfaceRef& f, double lo, double hi, int direction, const SpTtolerances& tol)
{
    SpTknotVEC& kv = direction ? f->vKnots : f->uKnots;
    if (std::fabs(kv.rangeStart() - lo) <= tol.sameKnotTolerance && std::fabs(kv.rangeEnd() - hi) <= tol.sameKnotTolerance) {
        for (int i = 0; i <= kv.degree; ++i) {
            kv.knots[i] = lo;
            kv.knots[kv.n + 1 + i] = hi;
        }
        forgetKnotOrder(kv);
        f->clearBreakpoints();
        return true;
    }
    SpTgeomBSPLsrf* cut = subSurface(*f, lo, hi, direction, tol);
    f = SurfaceRef(cut);
    return cut != nullptr;
}

SurfaceRef rectangularTrimmed(const SpTstepRECtrimmedSRF& t, SpTstepREADctx& ctx, int depth, SpTtolerances& tol)
{
    const double u1 = t.u1, u2 = t.u2, v1 = t.v1, v2 = t.v2;
    if (!std::isfinite(u1) || !std::isfinite(u2) || !std::isfinite(v1) || !std::isfinite(v2)) return {};
    SpTstepAent* basis = ctx.entityById(t.basisSurface);
    if (!basis) return {};
    if (basis->typeCode == kPlaneCode) {
        SpTstepFRAME f;
        if (!stepFrameFromPlacement(ctx, static_cast<const SpTstepPLANE*>(basis)->position, f)) return {};
        ctx.analyticSurfaces = true;
        double corner[3];
        for (int i = 0; i < 3; ++i)
            corner[i] = f.origin[i] + u1 * f.x[i] + v1 * f.y[i];
        return SurfaceRef(makePlanePatch(corner, u2 - u1, f.x, v2 - v1, f.y));
    }
    // The revolved and swept bases need their sector builders wired in; until then none.
    if (basis->typeCode == kCylinderCode || basis->typeCode == kConeCode || basis->typeCode == 266 ||
        basis->typeCode == 290 || basis->typeCode == 311 || basis->typeCode == 272 || basis->typeCode == 273)
        return {};
    SurfaceRef f = convertSurface(basis, ctx, nullptr, nullptr, depth + 1);
    if (!f) return {};
    // Cut over the increasing interval and turned afterwards: a reversed pair would otherwise
    // ask for an empty piece.
    if (!trimDirection(f, std::min(u1, u2), std::max(u1, u2), 0, tol)) return {};
    if (!trimDirection(f, std::min(v1, v2), std::max(v1, v2), 1, tol)) return {};
    if (t.usense == 0) f->reverseU();
    if (t.vsense == 0) f->reverseV();
    return f;
}

SurfaceRef convertSurface(SpTstepAent* e, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                          const SpTboxREC* box, int depth)
{
    if (!e || depth > kMaxBasisDepth) return {};
    if (SurfaceRef f = bsplineSurface(e, ctx, toleranceSettings)) return f;
    if (e->typeCode == kRectangularTrimmedCode)
        return rectangularTrimmed(*static_cast<const SpTstepRECtrimmedSRF*>(e), ctx, depth, toleranceSettings);
    return analyticSurface(e, ctx, regionOf(loops, box), toleranceSettings);
}

} // namespace

SpTgeomBSPLsrf* convertStepSurface(SpTstepAent* surface, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                                   const SpTboxREC* box, bool)
{
    return convertSurface(surface, ctx, loops, box, 0).detach();
}
