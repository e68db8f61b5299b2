// Model-space curves along curves given in an IGES surface's parameter space (slot 10): the
// B-spline routes where the surface keeps the entity's parameters, else interpolation on the
// entity itself; and the curves of a parameter-space curve entity on a surface entity.
#include <algorithm>

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/IgesSurfaceConversion.h"
#include "iges/PcurvesOnBsplineSurfaces.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesSURFACES.h"

namespace {

bool isPointEntity(const SpTigesAent* e)
{
    return e && e->typeNumber == 116;
}

// The B-spline surface's own route; false without a surface.
bool directRoute(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out, SpTgeomBSPLsrf* surface)
{
    return surface && mapPcurveToModel(*surface, pcurve, toleranceSettings, out);
}

// Interpolation on the entity into a list of its own, whose curves then go to out.
template <class Entity, class Member>
bool interpolateOn(Entity& e, SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out, Member member)
{
    SpTrefLIST<SpTgeomBSPLcrv> made;
    const bool ok = member(pcurve, e, made, toleranceSettings, SpTinterpARGS{});
    forEachItem(made, [&](SpTgeomBSPLcrv* c) { out.append(c); });
    return ok;
}

} // namespace

bool SpTigesBSPLsrf::modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                               SpTgeomBSPLsrf* surface)
{
    return directRoute(pcurve, out, surface);
}

bool SpTigesPARAMsplineSRF::modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                                      SpTgeomBSPLsrf* surface)
{
    return directRoute(pcurve, out, surface);
}

bool SpTigesOFFSETsurface::modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                                     SpTgeomBSPLsrf* surface)
{
    SpTigesAsrf* inner = innermostBase();
    if (!inner || !inner->isSimpleSurface()) return false;
    if (keepsParamAsBspline()) return directRoute(pcurve, out, surface);
    return interpolateOn(*this, pcurve, out, interpolateOnOffsetSurface);
}

bool SpTigesRULEDsurface::modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                                    SpTgeomBSPLsrf* surface)
{
    if (keepsParamAsBspline()) return directRoute(pcurve, out, surface);
    for (SpTigesAent* rail : rails) {
        if (isPointEntity(rail)) continue;
        if (!rail || !rail->isCurve() || !static_cast<SpTigesAcrv*>(rail)->isSimpleCurve()) return false;
    }
    return interpolateOn(*this, pcurve, out, interpolateOnRuledSurface);
}

bool SpTigesSURFACEofREVOLUTION::modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                                           SpTgeomBSPLsrf*)
{
    if (!generatrix || !generatrix->isSimpleCurve()) return false;
    return interpolateOn(*this, pcurve, out, interpolateOnRevolutionSurface);
}

bool SpTigesTABULATEDcylinder::modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                                         SpTgeomBSPLsrf*)
{
    if (!directrix || !directrix->isSimpleCurve()) return false;
    return interpolateOn(*this, pcurve, out, interpolateOnTabulatedCylinder);
}

bool paramCurveToModelCurves(SpTigesAcrv& pcurve, SpTigesAsrf& surfaceEntity, SpTgeomBSPLsrf* surface,
                             SpTrefLIST<SpTgeomBSPLcrv>& out, bool closedHint)
{
    SpTrefLIST<SpTgeomBSPLcrv> pieces;
    {
        SpTrefHOLDER<SpTgeomBSPLcrv> single(pcurve.toModelBspline(false, false, &pieces, closedHint));
        if (single) pieces.append(single.get());
    }
    SpTtolerances& tol = toleranceSettings;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(surface ? surface->largestExtent() : 1.0);
    bool result = true;
    forEachItem(pieces, [&](SpTgeomBSPLcrv* piece) {
        if (!piece) return;
        SpTrefLIST<SpTgeomBSPLcrv> made;
        const bool ok = surfaceEntity.modelCurvesFromParamCurve(*piece, made, surface);
        const double same = tol.samePointTolerance * tol.currentScale();
        if (!ok && !(surface && isPcurveDegenerateOnSurface(*piece, *surface, same))) {
            result = false;
            return;
        }
        forEachItem(made, [&](SpTgeomBSPLcrv* c) { out.append(c); });
    });
    return result;
}
