// The distance dimensions: each measures as its measure does, reads the label click and hands
// the geometry to a linear create function.
#include "measure/DistanceDimensions.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "measure/DimensionFrame.h"
#include "measure/DimensionRegeneration.h"
#include "measure/DimensionText.h"
#include "measure/MeasureFrame.h"
#include "measure/ParallelDistance.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGENinfo.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/picks/PlaneMethods.h"

#include <cmath>

namespace {

// Title numbers also serve as the keys under which Repeat Last finds an operation. The ordinate
// title and prompt are bases to which axisIndex is added: Y uses title 63022 and prompt 63025, Z
// uses 63023 and 63026. Those numbers must stay free for them even though they have no names here.
enum : int32_t {
    kTitlePointDistanceDim = 61313,
    kTitleSurfacesParallelDim = 61317,
    kTitleSurfaceCurveParallelDim = 61318,
    kTitleCurvesParallelDim = 61319,
    kTitlePlaneSurfaceParallelDim = 61320,
    kTitlePlaneCurveParallelDim = 61321,
    kTitlePlanePointParallelDim = 61322,
    kTitleStraightLengthDim = 61326,
    kTitleOrdinateDimX = 63021,
    kPromptPointDistance = 62399,
    kPromptParallelDim = 62401,
    kPromptStraightLength = 62412,
    kPromptOrdinateX = 63024,
    kMsgTangentsDimensioned = 62633,
    kMsgCurvePlaneDimensioned = 62634,
    kMsgCurvePlanesDimensioned = 62635,
    kMsgNoParallelDistance = 62636,
    kMsgSurfaceCurveTangentDimensioned = 62629,
    kMsgSurfaceCurvePlaneDimensioned = 62630,
    kMsgPlaneCurveTangentDimensioned = 62637,
    kMsgPlaneCurvePlaneDimensioned = 62638,
    kMsgNotStraight = 62646,
};

// The curve kind bits of a planar curve's frame.
constexpr int kPlanarKinds = 8 | 16;

// Any letter other than Y or Z counts as X. The result indexes coordinates and also offsets the
// ordinate title and prompt numbers, so the order X, Y, Z is fixed.
int32_t axisIndex(char16_t letter)
{
    return letter == u'Y' ? 1 : letter == u'Z' ? 2 : 0;
}

void addVertexPicks(SpToper& operation, int32_t maximum, int32_t prompt)
{
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(new SpTpickALLptVTXmethod(maximum, loadString(prompt), false));
    operation.addArg(method.get());
}

// Input i of the argument located as a point or vertex pick.
void locatedInput(const SpToper& operation, int32_t argument, int32_t i, double* point)
{
    const SpTargLIST* inputs = operation.results(argument);
    // With no such input the point is left as the caller set it, so callers must fill it
    // beforehand: the ordinate dimension presets zeros, the plane and point dimension presets the
    // plane's origin.
    if (!inputs || i >= inputs->count) return;
    pickedPointLocation(static_cast<const SpTentARGitem*>(inputs->items[i]), pickedItemPath(operation, argument, i),
                        point);
}

// The measure's figures go once the label is placed: one item for each distance it found.
void dropMeasureFigures(const SpTparallelRESULT& result)
{
    // A negative distance means that one was not found. With a plane distance of 5, a line
    // distance of 3 and a point-to-plane distance of -1, two figures are removed. They are taken
    // from the end of the list, so nothing else may be appended between the measuring and this
    // call.
    for (double d : {result.planeDistance, result.lineDistance, result.pointPlaneDistance})
        if (d >= 0.0 && cosmeticCount() > 0) removeLastCosmetic();
}

void dropLastFigure()
{
    if (cosmeticCount() > 0) removeLastCosmetic();
}

// The B-spline of a picked curve, edge or composite curve (joined; owned by the caller).
SpTrefHOLDER<SpTgeomBSPLcrv> curveOfEntity(const SpTdbENTITY* entity)
{
    // Curves and edges yield the curve the entity itself holds, so changing the result would
    // change the entity. A composite's joined curve is handed over by joinSegments and is
    // therefore adopted. A null entity or any other type gives an empty holder, which callers must
    // test.
    if (!entity) return {};
    if (entity->type == kTypeCurve) return SpTrefHOLDER<SpTgeomBSPLcrv>(static_cast<const SpTdbTOPbsplCRV*>(entity)->curve);
    if (entity->type == kTypeEdge) return SpTrefHOLDER<SpTgeomBSPLcrv>(static_cast<const SpTdbEDGE*>(entity)->curve);
    if (entity->type == kTypeCompCrv)
        return SpTrefHOLDER<SpTgeomBSPLcrv>::adopt(static_cast<const SpTdbCOMPOSITE*>(entity)->joinSegments());
    return {};
}

// Makes the operation without starting it, for the factory behind Repeat Last; start below hands
// it to the operation manager at once.
template <class T>
SpToper* create()
{
    return new T();
}

template <class T>
void start()
{
    operationManager.start(new T());
}

// The axis is a template parameter so that each letter gives a plain function without arguments,
// the form the registration calls are given elsewhere in this file.
template <char16_t Axis>
SpToper* createOrdinate()
{
    return new SpT2pntORDINATEdim(Axis);
}

template <char16_t Axis>
void startOrdinate()
{
    operationManager.start(new SpT2pntORDINATEdim(Axis));
}

// Needs an operation class with a default constructor, and the title must be the one that
// constructor passes to SpToper, or Repeat Last would look under the wrong number.
template <class T>
void registerDimension(int32_t command, int32_t title)
{
    registerCommand(command, start<T>);
    registerOperationForId(title, create<T>);
}

} // namespace

// The 2 matches the arguments added in the body, in order: both points share argument 0 and the
// label click is argument 1. The indices used in execute depend on that order, here and in the
// other operations.
SpTptDISTdim::SpTptDISTdim() : SpToper(kTitlePointDistanceDim, 2)
{
    addVertexPicks(*this, 2, kPromptPointDistance);
    addLabelClick(*this);
}

// The points are measured before the click is asked for, and a failure of either stops the work.
// The result is false whether or not a dimension was made, so it cannot be used to tell success.
bool SpTptDISTdim::execute()
{
    double P1[3], P2[3];
    SpTclickREC click;
    if (!reportTwoPointDistance(*this, P1, P2) || !readClick(*this, 1, click)) return false;
    createTwoPointDim(P1, P2, click);
    return false;
}

SpT2pntORDINATEdim::SpT2pntORDINATEdim(char16_t axisLetter)
    : SpToper(kTitleOrdinateDimX + axisIndex(axisLetter), 2), axis(axisLetter)
{
    addVertexPicks(*this, 2, kPromptOrdinateX + axisIndex(axisLetter));
    addLabelClick(*this);
}

// Reads both points from argument 0 and puts a marker on each. As execute calls this before it
// reads the click, the markers are there even if no click follows.
void SpT2pntORDINATEdim::pickedPoints(double* P1, double* P2)
{
    locatedInput(*this, 0, 0, P1);
    locatedInput(*this, 0, 1, P2);
    for (const double* P : {P1, P2}) {
        SpTrefHOLDER<SpTcosmeticPOINT> marker(new SpTcosmeticPOINT(P));
        appendCosmetic(marker.get());
    }
    displaySettings.flags |= kRedrawRequest;
}

// Measures along one axis of the active coordinate system, not along the line between the points.
// For X, local points (2, 5, 0) and (7, 1, 0) give |2 - 7| = 5. The dimension itself is built from
// the points as picked and from the axis turned into a world direction.
bool SpT2pntORDINATEdim::execute()
{
    double P1[3] = {0, 0, 0}, P2[3] = {0, 0, 0};
    pickedPoints(P1, P2);
    const int32_t i = axisIndex(axis);
    double A[3] = {0, 0, 0};
    A[i] = 1.0;
    const SpTdbLCS* lcs = getActiveLcs();
    SpTdbLCS::toWorldVector(lcs, A);
    // Copies, because toLocalPoint converts in place and P1 and P2 are still needed unconverted
    // for the dimension.
    double L1[3] = {P1[0], P1[1], P1[2]}, L2[3] = {P2[0], P2[1], P2[2]};
    SpTdbLCS::toLocalPoint(lcs, L1);
    SpTdbLCS::toLocalPoint(lcs, L2);
    SpTclickREC click;
    if (!readClick(*this, 1, click)) return false;
    createParallelDistanceDim(std::fabs(L1[i] - L2[i]), P1, P2, A, click);
    return false;
}

// Filter for the pick method: a candidate must first pass the drawing check, then have a curve
// whose control polygon is straight within the angle tolerance. Just the kind is used; the vector
// is discarded.
bool checkStraightCurve(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    if (!acceptOutsideShownDrawing(candidate, path, operation)) return false;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve = curveOfEntity(candidate ? candidate->entity() : nullptr);
    if (!curve.get()) return false;
    double vector[3];
    int kind = 0;
    // A failed analysis or kind 1 is turned down without a message, whereas a curve of any other
    // kind but 4 is reported as not straight.
    if (!planeOfControlPolygon(*curve.get(), vector, &kind, toleranceSettings.angleTolerance) || kind == 1) return false;
    if (kind == 4) return true;
    logMeasureError(kMsgNotStraight);
    return false;
}

SpTcrvLENGTHdim::SpTcrvLENGTHdim() : SpToper(kTitleStraightLengthDim, 2)
{
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(kPromptStraightLength)));
    method->allowedTypes.appendToList(kTypeCurve);
    method->allowedTypes.appendToList(kTypeEdge);
    method->filter = checkStraightCurve;
    addArg(method.get());
    addLabelClick(*this);
}

// Dimensions the distance between the curve's two ends. That equals the curve's length because
// checkStraightCurve lets only straight curves be picked; with a bent curve it would be the chord.
bool SpTcrvLENGTHdim::execute()
{
    const SpTargLIST* inputs = results(0);
    if (!inputs || inputs->count == 0) return false;
    // The latest pick counts. The same index must be used for the item and for its path below, or
    // the ends would be moved by another pick's transform.
    const int32_t last = inputs->count - 1;
    const auto* item = static_cast<const SpTentARGitem*>(inputs->items[last]);
    SpTrefHOLDER<SpTgeomBSPLcrv> curve = curveOfEntity(item ? item->entity() : nullptr);
    SpTgeomBSPLcrv* c = curve.get();
    if (!c) return false;
    double start[3], end[3];
    c->getStartPoint(start);
    c->getEndPoint(end);
    // The ends come in the curve's own coordinates and the path's transform takes them to where
    // the curve is shown. Without a transform they are used as they are.
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(pickedItemPath(*this, 0, last)));
    if (transform.get()) {
        transform->transformPoint(start);
        transform->transformPoint(end);
    }
    SpTclickREC click;
    if (!readClick(*this, 1, click)) return false;
    createTwoPointDim(start, end, click);
    return false;
}

SpTcrvPARALdistDIM::SpTcrvPARALdistDIM() : SpToper(kTitleCurvesParallelDim, 2)
{
    addMeasurePointPicks(*this, 2, kPromptParallelDim, {kTypeCurve, kTypeEdge});
    addLabelClick(*this);
}

// Tries the distances in a fixed order: between tangents, then from a straight curve to the
// other's plane, then between planes. A result may hold several, and the first one that is not
// negative decides the kind of dimension. The success message is logged only when the create
// function returned a dimension.
bool SpTcrvPARALdistDIM::execute()
{
    SpTcurvePICKframe A, B;
    if (!frameTwoCurvePicks(*this, A, B)) return false;
    SpTparallelRESULT result;
    curveCurveParallelDistance(A, B, result);
    SpTclickREC click;
    if (!readClick(*this, 1, click)) return false;
    // Comes after the click, so the measured figures stay visible while the label is still to be
    // placed.
    dropMeasureFigures(result);
    if (result.lineDistance >= 0.0) {
        // The point, then the unit tangent.
        double frame[6];
        // Evaluated at the parameter where the first curve was picked. Any result but 1 ends the
        // operation without a dimension, and the figures are already gone by then.
        if (A.curve->evalUnitTangent(A.pick->parameters[0], frame, false) != 1) return false;
        double* tangent = frame + 3;
        // Only the direction is transformed. The evaluated point in the first three numbers is not
        // used, since the dimension takes the picked points.
        if (A.transform.get()) A.transform->transformVectors(tangent, 1, 3);
        if (createTangentDistanceDim(result.lineDistance, A.pick->point, tangent, B.pick->point, click))
            logDimensionInfo(kMsgTangentsDimensioned);
    } else if (result.pointPlaneDistance >= 0.0) {
        // The create function wants the straight curve first and the planar one second, whichever
        // was picked first. A kind of 4 gives 4 & 24 = 0, so A is the line; a kind of 8 gives 8,
        // so B is taken as the line without a test of its own kind.
        const bool firstStraight = (A.kind & kPlanarKinds) == 0;
        const SpTcurvePICKframe& line = firstStraight ? A : B;
        const SpTcurvePICKframe& other = firstStraight ? B : A;
        if (createPlaneDistanceDim(result.pointPlaneDistance, line.pick->point, line.vector, other.pick->point,
                                   other.vector, click))
            logDimensionInfo(kMsgCurvePlaneDimensioned);
    } else if (result.planeDistance >= 0.0) {
        if (createParallelDistanceDim(result.planeDistance, A.pick->point, B.pick->point, A.vector, click))
            logDimensionInfo(kMsgCurvePlanesDimensioned);
    } else {
        logMeasureError(kMsgNoParallelDistance);
    }
    return false;
}

namespace {

// Tangent distance first, else the distance of the curve's plane. The computation keeps the
// distance of the curve's tangent from the tangent plane as its point-to-plane distance.
void dimensionSurfaceCurve(const SpTparallelRESULT& result, const SpTcurvePICKframe& C, const double* S,
                           const double* N, const SpTclickREC& click, int32_t tangentInfo, int32_t planeInfo)
{
    // Expects negative values for distances that were not found. With a point-to-plane distance of
    // -1 and a plane distance of 12.35, the second branch runs. If both are negative, nothing is
    // made and nothing is logged. The caller supplies the message numbers, so picked surfaces and
    // defined planes share this code.
    if (result.pointPlaneDistance >= 0.0) {
        if (createPlaneDistanceDim(result.pointPlaneDistance, C.pick->point, C.vector, S, N, click))
            logDimensionInfo(tangentInfo);
    } else if (result.planeDistance >= 0.0) {
        if (createParallelDistanceDim(result.planeDistance, C.pick->point, S, N, click)) logDimensionInfo(planeInfo);
    }
}

} // namespace

SpTcrvsrfPARALdistDIM::SpTcrvsrfPARALdistDIM() : SpToper(kTitleSurfaceCurveParallelDim, 3)
{
    addMeasurePointPicks(*this, 1, kPromptParallelDim, {kTypeSurface, kTypeFace});
    addMeasurePointPicks(*this, 1, kPromptParallelDim, {kTypeCurve, kTypeEdge});
    addLabelClick(*this);
}

// The surface is argument 0 and the curve argument 1, so the click is argument 2. The surface's
// location and normal stand for its tangent plane in the dimension.
bool SpTcrvsrfPARALdistDIM::execute()
{
    SpTsurfacePICKframe S;
    SpTcurvePICKframe C;
    if (!frameSurfacePick(*this, 0, S, true) || !frameCurvePick(*this, 1, C, false)) return false;
    SpTparallelRESULT result;
    if (surfaceCurveParallelDistance(S, C, result) < 0) return false;
    SpTclickREC click;
    if (!readClick(*this, 2, click)) return false;
    // One figure is removed here, however many distances the result holds, unlike
    // dropMeasureFigures.
    dropLastFigure();
    dimensionSurfaceCurve(result, C, S.location(), S.normal, click, kMsgSurfaceCurveTangentDimensioned,
                          kMsgSurfaceCurvePlaneDimensioned);
    return false;
}

SpTsrfPARALdistDIM::SpTsrfPARALdistDIM() : SpToper(kTitleSurfacesParallelDim, 2)
{
    addMeasurePointPicks(*this, 2, kPromptParallelDim, {kTypeSurface, kTypeFace, kPickFacet});
    addLabelClick(*this);
}

// A single call frames both picks and measures them. A code of zero or less means there is no
// distance to dimension, and the test then skips reading the click.
bool SpTsrfPARALdistDIM::execute()
{
    SpTsurfacePICKframe A, B;
    SpTparallelRESULT result;
    const int code = twoSurfacesParallelDistance(*this, A, B, result);
    SpTclickREC click;
    if (code <= 0 || !readClick(*this, 1, click)) return false;
    createParallelDistanceDim(result.planeDistance, A.location(), B.location(), A.normal, click);
    return false;
}

SpTsrfplPARALdistDIM::SpTsrfplPARALdistDIM() : SpToper(kTitlePlaneSurfaceParallelDim, 3)
{
    addDefinedPlane(*this);
    addMeasurePointPicks(*this, 1, kPromptParallelDim, {kTypeSurface, kTypeFace});
    addLabelClick(*this);
}

// The defined plane is framed like a picked surface, so the surface-to-surface measure serves here
// as well. The dimension runs from the surface's location to the plane's origin, along the plane's
// normal.
bool SpTsrfplPARALdistDIM::execute()
{
    SpTsurfacePICKframe plane, B;
    if (!frameDefinedPlane(*this, plane) || !frameSurfacePick(*this, 1, B, false)) return false;
    SpTparallelRESULT result;
    const int code = surfaceSurfaceParallelDistance(plane, B, result);
    // Done before the click is read, so the marker is replaced even when the label has not been
    // placed yet.
    if (code == 3) replacePickMarker(false, B.location());
    SpTclickREC click;
    if (code <= 0 || !readClick(*this, 2, click)) return false;
    createParallelDistanceDim(result.planeDistance, B.location(), plane.origin, plane.normal, click);
    return false;
}

SpTcrvplPARALdistDIM::SpTcrvplPARALdistDIM() : SpToper(kTitlePlaneCurveParallelDim, 3)
{
    addDefinedPlane(*this);
    addMeasurePointPicks(*this, 1, kPromptParallelDim, {kTypeCurve, kTypeEdge});
    addLabelClick(*this);
}

// Passes the plane as the surface of the surface and curve measure, then uses its origin and
// normal where a picked surface would give its location and normal.
bool SpTcrvplPARALdistDIM::execute()
{
    SpTsurfacePICKframe plane;
    SpTcurvePICKframe C;
    if (!frameDefinedPlane(*this, plane) || !frameCurvePick(*this, 1, C, false)) return false;
    SpTparallelRESULT result;
    if (surfaceCurveParallelDistance(plane, C, result) <= 0) return false;
    SpTclickREC click;
    if (!readClick(*this, 2, click)) return false;
    dropLastFigure();
    dimensionSurfaceCurve(result, C, plane.origin, plane.normal, click, kMsgPlaneCurveTangentDimensioned,
                          kMsgPlaneCurvePlaneDimensioned);
    return false;
}

SpTpntplPARALdistDIM::SpTpntplPARALdistDIM() : SpToper(kTitlePlanePointParallelDim, 3)
{
    addDefinedPlane(*this);
    addVertexPicks(*this, 1, kPromptParallelDim);
    addLabelClick(*this);
}

// Drops a perpendicular from the point to the plane. With O = (0, 0, 0), N = (0, 0, 2) and P = (1,
// 2, 6), t is -12 / 4 = -3, the foot F is (1, 2, 0) and the distance is 6.
bool SpTpntplPARALdistDIM::execute()
{
    double O[3], N[3];
    if (!planeArgumentResult(*this, 0, O, N)) return false;
    // Starts at the plane's origin, so that P has a defined value if locatedInput finds no pick;
    // the distance is then zero.
    double P[3] = {O[0], O[1], O[2]};
    locatedInput(*this, 1, 0, P);
    double OP[3], F[3];
    for (int i = 0; i < 3; ++i) OP[i] = O[i] - P[i];
    // Dividing by N times N makes the result independent of the normal's length, so N need not be
    // a unit vector, but it must not be zero.
    const double t = dotProduct(OP, N, 3) / dotProduct(N, N, 3);
    for (int i = 0; i < 3; ++i) F[i] = P[i] + t * N[i];
    SpTclickREC click;
    if (!readClick(*this, 2, click)) return false;
    // F serves only to get the length; the dimension is given the plane's origin and normal.
    createParallelDistanceDim(std::sqrt(distanceSquared(P, F, 3)), P, O, N, click);
    return false;
}

// Connects dimensions to the rest of the program. The two hooks let the model database rebuild a
// dimension and let a units change scale the text; until this has run, neither reaches the
// dimension code.
void registerDimensionCommands()
{
    dimRegenerateHook = regenerateDimension;
    unitsHooks.beforeScaling = scaleTextForUnits;
    registerDimension<SpTptDISTdim>(kCmdPointDistanceDim, kTitlePointDistanceDim);
    registerDimension<SpTsrfPARALdistDIM>(kCmdSurfacesParallelDim, kTitleSurfacesParallelDim);
    registerDimension<SpTcrvPARALdistDIM>(kCmdCurvesParallelDim, kTitleCurvesParallelDim);
    registerDimension<SpTcrvsrfPARALdistDIM>(kCmdSurfaceCurveParallelDim, kTitleSurfaceCurveParallelDim);
    registerDimension<SpTsrfplPARALdistDIM>(kCmdPlaneSurfaceParallelDim, kTitlePlaneSurfaceParallelDim);
    registerDimension<SpTcrvplPARALdistDIM>(kCmdPlaneCurveParallelDim, kTitlePlaneCurveParallelDim);
    registerDimension<SpTpntplPARALdistDIM>(kCmdPlanePointParallelDim, kTitlePlanePointParallelDim);
    registerDimension<SpTcrvLENGTHdim>(kCmdStraightLengthDim, kTitleStraightLengthDim);
    // The ordinate operations are registered one by one because their constructor needs the axis
    // letter, which registerDimension cannot pass.
    registerCommand(kCmdOrdinateDimX, startOrdinate<u'X'>);
    registerCommand(kCmdOrdinateDimY, startOrdinate<u'Y'>);
    registerCommand(kCmdOrdinateDimZ, startOrdinate<u'Z'>);
    // The offsets 0, 1 and 2 must agree with axisIndex, which the constructor uses for the title;
    // otherwise Repeat Last would bring back another axis.
    registerOperationForId(kTitleOrdinateDimX, createOrdinate<u'X'>);
    registerOperationForId(kTitleOrdinateDimX + 1, createOrdinate<u'Y'>);
    registerOperationForId(kTitleOrdinateDimX + 2, createOrdinate<u'Z'>);
}
