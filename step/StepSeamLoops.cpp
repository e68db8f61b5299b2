// Seam loops of analytic faces turned towards their seams: the analytic normal at a point of the
// loop's first other edge tells on which side of that edge the face lies.
#include "step/StepSeamLoops.h"

#include <cmath>
#include <map>

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepREADctx.h"
#include "step/StepCurveConversion.h"

namespace {

enum : int32_t {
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
    if (!seam || !seam->start || !seam->end || seam->start == seam->end) return false;
    // The first other edge that meets the seam at one of its ends.
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTdbEDGE* e = use->edge();
        if (!e || e == seam || !e->curve) continue;
        const bool atStart = e->start == seam->start || e->end == seam->start;
        const bool atEnd = e->start == seam->end || e->end == seam->end;
        if (atStart == atEnd) continue;
        const SpTdbVERTEX* far = atStart ? seam->end : seam->start;
        const double t = 0.5 * (e->curve->rangeStart() + e->curve->rangeEnd());
        double pd[6];
        e->curve->evalDerivs(t, 1, pd, false, false);
        double normal[3];
        if (!analyticSurfaceNormal(surface, ctx, pd, normal)) return false;
        const double sign = (sameSense ? 1.0 : -1.0) * (use->sense == 0 ? 1.0 : -1.0);
        // The face lies to the left of the use seen from its normal: along normal x tangent.
        double inward[3];
        cross(normal, pd + 3, inward);
        const double towardsSeam[3] = {far->position[0] - pd[0], far->position[1] - pd[1], far->position[2] - pd[2]};
        if (sign * dot(inward, towardsSeam) >= 0.0) return false;
        SpTdbLOOP::reverse(loop, tol);
        return true;
    }
    return false;
}
