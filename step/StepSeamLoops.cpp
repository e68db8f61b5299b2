// Single loops of analytic faces turned to the region they bound: a seam loop towards its seam (the
// analytic normal at its first other edge tells the side), a torus patch loop to its patch.
#include "step/StepSeamLoops.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbVERTEX.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTOPOent.h"
#include "step/StepCurveConversion.h"

namespace {

enum : int32_t {
    kOrientedEdgeCode = 187,
    kConeCode = 87,
    kCylinderCode = 100,
    kSphereCode = 266,
    kTorusCode = 290,
};

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The unit direction from the axis to the point, square to the axis; false on the axis.
bool radialDirection(const SpTstepFRAME& f, const double* point, double* out)
{
    double d[3] = {point[0] - f.origin[0], point[1] - f.origin[1], point[2] - f.origin[2]};
    const double along = dot(d, f.z);
    for (int k = 0; k < 3; ++k) out[k] = d[k] - along * f.z[k];
    const double length = std::sqrt(dot(out, out));
    if (!(length > 0.0)) return false;
    for (int k = 0; k < 3; ++k) out[k] /= length;
    return true;
}

int32_t positionOf(const SpTstepAent* surface)
{
    switch (surface->typeCode) {
    case kCylinderCode:
    case kSphereCode: return static_cast<const SpTstepCYLsrf*>(surface)->position;
    case kConeCode: return static_cast<const SpTstepCONICsrf*>(surface)->position;
    case kTorusCode: return static_cast<const SpTstepTORUSsrf*>(surface)->position;
    default: return 0;
    }
}

// An edge the loop uses both ways.
SpTdbEDGE* seamEdgeOf(SpTdbLOOP& loop)
{
    std::map<SpTdbEDGE*, int> senses;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGE* e = it.item()->edge();
        if (!e) continue;
        senses[e] |= it.item()->sense == 0 ? 1 : 2;
        if (senses[e] == 3) return e;
    }
    return nullptr;
}

// Every edge the loop uses both ways.
std::set<SpTdbEDGE*> seamEdgesOf(SpTdbLOOP& loop)
{
    std::map<SpTdbEDGE*, int> senses;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();)
        if (SpTdbEDGE* e = it.item()->edge()) senses[e] |= it.item()->sense == 0 ? 1 : 2;
    std::set<SpTdbEDGE*> seams;
    for (const auto& [e, both] : senses)
        if (both == 3) seams.insert(e);
    return seams;
}

// The rotation angle about the axis and the tube angle (from the outer equator towards the axis
// direction) of a point of the ring torus of the frame; ( u, v ) then run counter-clockwise about
// the outward normal. False on the axis.
bool torusAngles(const SpTstepFRAME& f, double major, const double* point, double* uv)
{
    const double d[3] = {point[0] - f.origin[0], point[1] - f.origin[1], point[2] - f.origin[2]};
    const double x = dot(d, f.x), y = dot(d, f.y);
    const double rho = std::hypot(x, y);
    if (!(rho > 0.0)) return false;
    uv[0] = std::atan2(y, x);
    uv[1] = std::atan2(dot(d, f.z), rho - major);
    return true;
}

// The loop walked in parameter space: angles followed continuously from sample to sample (each
// step taken as the short way round), with the signed area the walk encloses.
struct AngleWalk {
    bool started = false;
    double first[2] = {0, 0}, last[2] = {0, 0};
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    double twiceArea = 0.0;

    void add(const double* uv)
    {
        double at[2] = {uv[0], uv[1]};
        if (started) {
            for (int k = 0; k < 2; ++k) at[k] = last[k] + std::remainder(uv[k] - last[k], 2.0 * M_PI);
            twiceArea += last[0] * at[1] - at[0] * last[1];
        } else {
            started = true;
            for (int k = 0; k < 2; ++k) first[k] = lo[k] = hi[k] = at[k];
        }
        for (int k = 0; k < 2; ++k) {
            last[k] = at[k];
            lo[k] = std::min(lo[k], at[k]);
            hi[k] = std::max(hi[k], at[k]);
        }
    }
    // Back at its start without going round either way, and less than a period wide.
    bool closesWithinOnePeriod() const
    {
        for (int k = 0; k < 2; ++k)
            if (std::fabs(last[k] - first[k]) > 1e-3 || !(hi[k] - lo[k] < 2.0 * M_PI)) return false;
        return started;
    }
};

// Sampled densely enough that no step turns by anything near half a turn.
constexpr int kSamplesPerSpan = 16;
constexpr int kMostSamplesPerEdge = 4096;

bool walkLoopOnTorus(SpTdbLOOP& loop, const SpTstepFRAME& f, double major, AngleWalk& walk)
{
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGE* e = it.item()->edge();
        if (!e || !e->curve) return false;
        SpTgeomBSPLcrv& c = *e->curve;
        const int count = std::clamp((c.n() - c.degree() + 1) * kSamplesPerSpan, kSamplesPerSpan, kMostSamplesPerEdge);
        const bool against = it.item()->sense != 0;
        for (int i = 0; i < count; ++i) {
            const double s = static_cast<double>(against ? count - i : i) / count;
            double pd[6];
            c.evalDerivs(c.rangeStart() + s * (c.rangeEnd() - c.rangeStart()), 0, pd, false, false);
            double uv[2];
            if (!torusAngles(f, major, pd, uv)) return false;
            walk.add(uv);
        }
    }
    if (!walk.started) return false;
    walk.add(walk.first);
    return true;
}

// Whether a face of the file besides the loop's own uses one of the loop's edges: the sense of a
// shared edge is the shell's, and a torus with a hole (a drilled ring) keeps its loop.
bool loopSharesAnEdge(SpTdbLOOP& loop, const SpTstepREADctx& ctx)
{
    std::map<int32_t, int> uses;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        if (it.item()->getPartner()) return true;
        const SpTdbEDGE* e = it.item()->edge();
        const int32_t number = e ? findIntAttribute(e->attributes, "StepEnt", 0) : 0;
        if (number > 0) --uses[number];
    }
    bool shared = false;
    ctx.forEachInstance([&](int32_t, SpTstepAent* e) {
        if (shared || e->typeCode != kOrientedEdgeCode) return;
        const auto found = uses.find(static_cast<const SpTstepORIENTEDedge*>(e)->edgeElement);
        if (found != uses.end() && ++found->second > 0) shared = true;
    });
    return shared;
}

} // namespace

bool analyticSurfaceNormal(const SpTstepAent* surface, const SpTstepREADctx& ctx, const double* point, double* normal)
{
    if (!surface) return false;
    SpTstepFRAME f;
    const int32_t position = positionOf(surface);
    if (position == 0 || !stepFrameFromPlacement(ctx, position, f)) return false;
    double radial[3];
    switch (surface->typeCode) {
    case kSphereCode:
        for (int k = 0; k < 3; ++k) normal[k] = point[k] - f.origin[k];
        return dot(normal, normal) > 0.0;
    case kCylinderCode:
        if (!radialDirection(f, point, radial)) return false;
        for (int k = 0; k < 3; ++k) normal[k] = radial[k];
        return true;
    case kConeCode: {
        // The radius grows along the axis, so the outward normal leans back against it.
        const double angle = static_cast<const SpTstepCONICsrf*>(surface)->semiAngle * ctx.angleFactor;
        if (!radialDirection(f, point, radial)) return false;
        for (int k = 0; k < 3; ++k) normal[k] = std::cos(angle) * radial[k] - std::sin(angle) * f.z[k];
        return true;
    }
    case kTorusCode: {
        const double major = static_cast<const SpTstepTORUSsrf*>(surface)->majorRadius;
        if (!radialDirection(f, point, radial)) return false;
        for (int k = 0; k < 3; ++k) normal[k] = point[k] - (f.origin[k] + major * radial[k]);
        return dot(normal, normal) > 0.0;
    }
    default: return false;
    }
}

bool turnSeamLoopTowardsItsSeam(SpTdbLOOP* loop, const SpTstepAent* surface, bool sameSense, const SpTstepREADctx& ctx,
                                SpTtolerances& tol)
{
    if (!loop) return false;
    SpTdbEDGE* seam = seamEdgeOf(*loop);
    if (!seam || !seam->start || !seam->end || seam->start == seam->end || !seam->curve) return false;
    // The first other edge that meets the seam at one of its ends, read at that end: the face lies
    // to the left of the edge there, and the seam runs from there into the face. Read anywhere
    // else, a loop round a torus or cylinder would compare directions across the ring. Another
    // seam tells nothing: on a torus the two seams cross at right angles, where the test reads
    // rounding noise.
    const std::set<SpTdbEDGE*> seams = seamEdgesOf(*loop);
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTdbEDGE* e = use->edge();
        if (!e || seams.count(e) || !e->curve) continue;
        const bool atStart = e->start == seam->start || e->end == seam->start;
        const bool atEnd = e->start == seam->end || e->end == seam->end;
        if (atStart == atEnd) continue;
        const SpTdbVERTEX* meeting = atStart ? seam->start : seam->end;
        const bool edgeStartsThere = e->start == meeting;
        double pd[6];
        e->curve->evalDerivs(edgeStartsThere ? e->curve->rangeStart() : e->curve->rangeEnd(), 1, pd, !edgeStartsThere,
                             false);
        double normal[3];
        if (!analyticSurfaceNormal(surface, ctx, pd, normal)) return false;
        double seamTangent[6];
        seam->curve->evalDerivs(atStart ? seam->curve->rangeStart() : seam->curve->rangeEnd(), 1, seamTangent, !atStart,
                                false);
        // Along the seam away from the meeting vertex.
        const double intoSeam = atStart ? 1.0 : -1.0;
        const double sign = (sameSense ? 1.0 : -1.0) * (use->sense == 0 ? 1.0 : -1.0);
        double inward[3];
        cross(normal, pd + 3, inward);
        if (sign * intoSeam * dot(inward, seamTangent + 3) >= 0.0) return false;
        SpTdbLOOP::reverse(loop, tol);
        return true;
    }
    return false;
}

bool turnWrongWayTorusPatchLoop(SpTdbLOOP* loop, const SpTstepAent* surface, bool sameSense, const SpTstepREADctx& ctx,
                                SpTtolerances& tol)
{
    if (!loop || !surface || surface->typeCode != kTorusCode || seamEdgeOf(*loop)) return false;
    const auto& torus = *static_cast<const SpTstepTORUSsrf*>(surface);
    // Ring tori only: a spindle's tube angles are not one chart.
    if (!(torus.minorRadius > 0.0) || !(torus.majorRadius > torus.minorRadius)) return false;
    SpTstepFRAME f;
    if (!stepFrameFromPlacement(ctx, torus.position, f)) return false;
    AngleWalk walk;
    if (!walkLoopOnTorus(*loop, f, torus.majorRadius, walk) || !walk.closesWithinOnePeriod()) return false;
    // Nothing to read from a loop that encloses no area.
    const double area = 0.5 * walk.twiceArea;
    if (!((sameSense ? -area : area) > 1e-9) || loopSharesAnEdge(*loop, ctx)) return false;
    SpTdbLOOP::reverse(loop, tol);
    logStepWarning(u"Face loop on a torus turned to bound the patch it encloses.");
    return true;
}
