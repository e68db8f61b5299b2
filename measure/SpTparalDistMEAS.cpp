// The parallel-distance measures: their arguments, the frames of their picks and the computation
// each hands them to.
#include "measure/SpTparalDistMEAS.h"

#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "measure/MeasureFrame.h"
#include "measure/ParallelDistance.h"
#include "modeldb/EntityTypes.h"
#include "operations/picks/PlaneMethods.h"

#include <cmath>
#include <initializer_list>

namespace {

enum : int32_t {
    kPromptParallel = 62433,
    kPromptParallelSurfaces = 62401,
    kMsgDistanceToPlane = 62723,
};

} // namespace

SpTcrvPARALdistMEAS::SpTcrvPARALdistMEAS() : SpToper(kTitleCurvesParallelDistance, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 2, kPromptParallel, {kTypeCurve, kTypeEdge});
}

bool SpTcrvPARALdistMEAS::execute()
{
    SpTcurvePICKframe A, B;
    if (!frameTwoCurvePicks(*this, A, B)) return false;
    SpTparallelRESULT result;
    curveCurveParallelDistance(A, B, result);
    return false;
}

SpTcrvsrfPARALdistMEAS::SpTcrvsrfPARALdistMEAS() : SpToper(kTitleSurfaceCurveParallelDistance, 2)
{
    transparent = 1;
    addMeasurePointPicks(*this, 1, kPromptParallel, {kTypeSurface, kTypeFace});
    addMeasurePointPicks(*this, 1, kPromptParallel, {kTypeCurve, kTypeEdge});
}

bool SpTcrvsrfPARALdistMEAS::execute()
{
    SpTsurfacePICKframe S;
    SpTcurvePICKframe C;
    if (!frameSurfacePick(*this, 0, S, true) || !frameCurvePick(*this, 1, C, false)) return false;
    SpTparallelRESULT result;
    surfaceCurveParallelDistance(S, C, result);
    return false;
}

SpTsrfPARALdistMEAS::SpTsrfPARALdistMEAS() : SpToper(kTitleSurfacesParallelDistance, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 2, kPromptParallelSurfaces, {kTypeSurface, kTypeFace, kPickFacet});
}

bool SpTsrfPARALdistMEAS::execute()
{
    SpTsurfacePICKframe A, B;
    SpTparallelRESULT result;
    const int code = twoSurfacesParallelDistance(*this, A, B, result);
    if (code > 0) addNormalDimensionLine(A.location(), B.location(), A.normal);
    return false;
}

SpTsrfplPARALdistMEAS::SpTsrfplPARALdistMEAS() : SpToper(kTitlePlaneSurfaceParallelDistance, 2)
{
    transparent = 1;
    addDefinedPlane(*this);
    addMeasurePointPicks(*this, 1, kPromptParallel, {kTypeSurface, kTypeFace});
}

bool SpTsrfplPARALdistMEAS::execute()
{
    SpTsurfacePICKframe plane, B;
    if (!frameDefinedPlane(*this, plane) || !frameSurfacePick(*this, 1, B, false)) return false;
    SpTparallelRESULT result;
    const int code = surfaceSurfaceParallelDistance(plane, B, result);
    if (code == 3) replacePickMarker(false, B.location());
    if (code == 1 || code == 3) addNormalDimensionLine(plane.origin, B.location(), plane.normal);
    return false;
}

SpTcrvplPARALdistMEAS::SpTcrvplPARALdistMEAS() : SpToper(kTitlePlaneCurveParallelDistance, 2)
{
    transparent = 1;
    addDefinedPlane(*this);
    addMeasurePointPicks(*this, 1, kPromptParallel, {kTypeCurve, kTypeEdge});
}

bool SpTcrvplPARALdistMEAS::execute()
{
    SpTsurfacePICKframe plane;
    SpTcurvePICKframe C;
    if (!frameDefinedPlane(*this, plane) || !frameCurvePick(*this, 1, C, false)) return false;
    SpTparallelRESULT result;
    surfaceCurveParallelDistance(plane, C, result);
    return false;
}

SpTpntplPARALdistMEAS::SpTpntplPARALdistMEAS() : SpToper(kTitlePlanePointParallelDistance, 2)
{
    transparent = 1;
    addDefinedPlane(*this);
    SpTrefHOLDER<SpTpickALLptVTXmethod> points(new SpTpickALLptVTXmethod(1, loadString(kPromptParallel), false));
    addArg(points.get());
}

bool SpTpntplPARALdistMEAS::execute()
{
    double origin[3], normal[3];
    const SpTargLIST* inputs = results(1);
    if (!planeArgumentResult(*this, 0, origin, normal) || !inputs || inputs->count == 0) return false;
    const auto* item = static_cast<const SpTentARGitem*>(inputs->items[0]);
    double P[3] = {origin[0], origin[1], origin[2]};
    pickedPointLocation(item, pickedItemPath(*this, 1, 0), P);
    const double offset[3] = {P[0] - origin[0], P[1] - origin[1], P[2] - origin[2]};
    const double distance = std::fabs(dotProduct(offset, normal, 3));
    char16_t label[SpTmsgLOG::scratchSize] = {0};
    msgLog.formatPickedItemLabelTo(item, label);
    msgLog.appendText(formatMessage(kMsgDistanceToPlane, label, msgLog.formatMeasure(distance, 1)));
    msgLog.endLine();
    addNormalDimensionLine(origin, P, normal);
    return false;
}
