// The direction measures: their arguments, the angles of a direction to the coordinate planes and
// the report and arrow of each.
#include "measure/SpTdirMEASURE.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "measure/MeasureFrame.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/picks/PlaneMethods.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Logs a direction and its angles to the three coordinate planes, and draws it as an arrow. Each
// execute obtains its direction in its own way, from two points, a curve tangent, a surface normal
// or a recognised axis, and all end in reportDirectionAngles, which expects a unit vector.
// Directions are kept in model coordinates for the arrow and converted to the active system when
// they are written. If no direction can be found, a message may be logged but nothing is drawn.
enum : int32_t {
    kMsgFirstSecondColocated = 62604,
    kMsgPlaneAngles = 62882,
    kMsgVectorFromTo = 62883,
    kPromptPoints = 62884,
    kMsgTangentIs = 62885,
    kPromptTangent = 62886,
    kMsgNormalIs = 62889,
    kPromptNormal = 62890,
    kPromptAxis = 62892,
    kMsgNoAxis = 62893,
    kMsgAxisIs = 62894,
    kMsgNormalOfPlaneIs = 62922,
};

// The message, a blank and the direction in the active system without unit.
void logDirection(int32_t id, const double* direction)
{
    // A flipped zero would print as "-0.000000".
    const double shown[3] = {direction[0] + 0.0, direction[1] + 0.0, direction[2] + 0.0};
    msgLog.appendText(loadString(id)).appendText(u" ").appendVectorInLcs(shown, false);
    msgLog.endLine();
}

// One-sided arrow from the point along the direction.
void addArrow(const double* from, const double* direction)
{
    addVectorArrow(from, direction, true);
    displaySettings.flags |= kRedrawRequest;
}

} // namespace

void reportDirectionAngles(const double* direction)
{
    // A copy, because toLocalVector works in place and the caller still needs the original
    // direction for its arrow.
    double d[3] = {direction[0], direction[1], direction[2]};
    SpTdbLCS* lcs = getActiveLcs();
    SpTdbLCS::toLocalVector(lcs, d);
    // Entry i is the angle to the plane perpendicular to axis i, that is 90 degrees minus the
    // angle to the axis. The direction (0.6, 0, 0.8) gives about 36.87, 0 and 53.13. The absolute
    // value keeps each angle between 0 and 90, whichever side of the plane the direction points
    // to.
    double angles[3];
    // Rounding may put a component of a unit vector just past 1.
    for (int i = 0; i < 3; ++i)
        angles[i] = 90.0 - std::acos(std::clamp(std::fabs(d[i]), 0.0, 1.0)) * 180.0 / std::numbers::pi;
    // Without an active system there is no name to pass, hence the null.
    msgLog.appendText(formatMessage(kMsgPlaneAngles, msgLog.formatPoint(angles, false, lcs ? lcs->getName() : nullptr)));
    msgLog.endLine();
}

bool reportPointDirection(const SpToper& operation, double* first, double* second)
{
    const SpTargLIST* inputs = operation.results(0);
    if (!inputs || inputs->count < 2) return false;
    const auto* a = static_cast<const SpTentARGitem*>(inputs->items[0]);
    const auto* b = static_cast<const SpTentARGitem*>(inputs->items[1]);
    pickedPointLocation(a, pickedItemPath(operation, 0, 0), first);
    pickedPointLocation(b, pickedItemPath(operation, 0, 1), second);
    // `v` keeps the full length for the log line, while `d` is its unit form for the angles. The
    // points must differ, or there is no direction to report.
    const double v[3] = {second[0] - first[0], second[1] - first[1], second[2] - first[2]};
    double d[3];
    // Tested before any text is appended, so that a refusal leaves no half-written line.
    if (normalizeVector(d, v, 3) != kVecOk) {
        logMeasureError(kMsgFirstSecondColocated);
        return false;
    }
    // Two buffers, because both labels go into one message.
    char16_t labelA[SpTmsgLOG::scratchSize], labelB[SpTmsgLOG::scratchSize];
    msgLog.formatPickedItemLabelTo(a, labelA);
    msgLog.formatPickedItemLabelTo(b, labelB);
    msgLog.appendText(formatMessage(kMsgVectorFromTo, labelA, labelB)).appendText(u" ").appendVectorInLcs(v, true);
    msgLog.endLine();
    reportDirectionAngles(d);
    return true;
}

SpTptDIRmeasure::SpTptDIRmeasure() : SpToper(kTitlePointDirection, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(new SpTpickALLptVTXmethod(2, loadString(kPromptPoints), false));
    addArg(method.get());
}

bool SpTptDIRmeasure::execute()
{
    double first[3] = {0, 0, 0}, second[3] = {0, 0, 0};
    // The report also hands back the two locations, which the arrow then joins.
    if (!reportPointDirection(*this, first, second)) return false;
    addMeasureArrow(first, second, true);
    displaySettings.flags |= kRedrawRequest;
    return false;
}

SpTedgeDIRmeasure::SpTedgeDIRmeasure() : SpToper(kTitleTangentDirection, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 1, kPromptTangent, {kTypeCurve, kTypeEdge});
}

bool SpTedgeDIRmeasure::execute()
{
    const SpTpickENTpt* pick = measurePickPoint(*this, 0, 0);
    if (!pick) return false;
    // `curve` and `transform` are filled because curvePickTangent asks for them; the tangent alone
    // is used here.
    SpTgeomBSPLcrv* curve = nullptr;
    SpTrefHOLDER<SpTviewMATRIX> transform;
    double t[3];
    if (!curvePickTangent(*pick, curve, t, transform)) {
        logMeasureError(kMsgCurveDegenerate);
        return false;
    }
    logDirection(kMsgTangentIs, t);
    reportDirectionAngles(t);
    addArrow(pick->point, t);
    return false;
}

SpTfaceNORMALmeasure::SpTfaceNORMALmeasure() : SpToper(kTitleNormalDirection, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickpntMETHOD> method(new SpTpickpntMETHOD(1, loadString(kPromptNormal)));
    // A braced list in a range-based for needs a single element type, hence the casts.
    for (int32_t type : {int32_t(kTypeSurface), int32_t(kTypeFace), int32_t(kPickFacet)}) method->allowedTypes.appendToList(type);
    addArg(method.get());
}

bool SpTfaceNORMALmeasure::execute()
{
    const SpTpickENTpt* pick = measurePickPoint(*this, 0, 0);
    if (!pick) return false;
    SpTgeomBSPLsrf* surface = nullptr;
    SpTrefHOLDER<SpTviewMATRIX> transform;
    bool flat = false;
    double N[3];
    if (!surfacePickFrame(*pick, surface, flat, N, transform)) {
        logMeasureError(kMsgSurfaceDegenerate);
        return false;
    }
    // A picked polygon facet counts as a plane without further tests.
    bool plane = pick->pickKind == kPickPolygonFacet;
    // `flat` alone does not settle it: the surface must also be recognised as a plane. Both tests
    // come before the recogniser runs, which needs an existing surface.
    if (!plane && flat && surface) {
        SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*surface, toleranceSettings, kAnalyPlane));
        plane = form && form->type == kAnalyPlane;
    }
    // The test changes the wording only; the normal, its angles and the arrow are the same either
    // way.
    logDirection(plane ? kMsgNormalOfPlaneIs : kMsgNormalIs, N);
    reportDirectionAngles(N);
    addArrow(pick->point, N);
    return false;
}

SpTfaceAXISmeasure::SpTfaceAXISmeasure() : SpToper(kTitleAxisDirection, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(kPromptAxis)));
    for (int32_t type : {kTypeSurface, kTypeFace}) method->allowedTypes.appendToList(type);
    addArg(method.get());
}

bool SpTfaceAXISmeasure::execute()
{
    const SpTargLIST* inputs = results(0);
    if (!inputs || inputs->count < 1 || !inputs->items[0]) return false;
    const auto* item = static_cast<const SpTentARGitem*>(inputs->items[0]);
    // Stays null for an item without an entity or with one of another type, which then ends in the
    // "no axis" message below.
    SpTgeomBSPLsrf* surface = nullptr;
    if (const SpTdbENTITY* entity = item->entity()) {
        if (entity->type == kTypeFace) surface = static_cast<const SpTdbFACE*>(entity)->surface;
        else if (entity->type == kTypeSurface) surface = static_cast<const SpTdbTOPbsplSRF*>(entity)->surface;
    }
    // Here no particular form is asked for, unlike the plane test of the normal measure; whatever
    // is recognised will do if axisOf can give an axis for it.
    SpTrefHOLDER<SpTanalySRF> form(surface ? recogniseAnalytic(*surface, toleranceSettings, 0) : nullptr);
    const double* axisPoint = nullptr;
    const double* axisDirection = nullptr;
    if (!form || !form->axisOf(&axisPoint, &axisDirection)) {
        msgLog.appendText(loadString(kMsgNoAxis));
        msgLog.endLine();
        return false;
    }
    // Copies, because the transform works in place and must not alter the recognised form.
    double P[3] = {axisPoint[0], axisPoint[1], axisPoint[2]};
    double d[3] = {axisDirection[0], axisDirection[1], axisDirection[2]};
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(pickedItemPath(*this, 0, 0)));
    if (transform) {
        // The form was recognised in the surface's own coordinates, so the axis must be placed
        // along the pick's path. The point and the direction need different calls, since a
        // direction must not be shifted.
        transform->transformPoint(P);
        transform->transformNormal(d);
    }
    // The placement may change the length, and reportDirectionAngles would clamp or misread a
    // vector that is not of unit length.
    normalizeVector(d, d, 3);
    logDirection(kMsgAxisIs, d);
    reportDirectionAngles(d);
    // The arrow starts at the axis point of the form and not at the place that was picked.
    addArrow(P, d);
    return false;
}
