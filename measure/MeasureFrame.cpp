// The measures' shared frame: the two-point distance line, the dimension-line figures and the
// command table of the Measure menu.
#include "measure/MeasureFrame.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "measure/AngularDimension.h"
#include "measure/CreationServices.h"
#include "measure/DimensionMove.h"
#include "measure/DistanceDimensions.h"
#include "measure/ExtentDimensions.h"
#include "measure/OrdinateDimension.h"
#include "measure/ParallelDistance.h"
#include "measure/PointDimension.h"
#include "measure/MarkupEditing.h"
#include "measure/MarkupOperations.h"
#include "measure/RadiusDimension.h"
#include "measure/RoundChamferDimension.h"
#include "measure/SpT3pntCTRmeasure.h"
#include "measure/SpTangleMEAS.h"
#include "measure/SpTcenterMEASURE.h"
#include "measure/SpTdirMEASURE.h"
#include "measure/ClosestPointMeasures.h"
#include "measure/SpTedgeLENmeasure.h"
#include "measure/SpTfacetMEASURE.h"
#include "measure/SpTpntORDINATEmeas.h"
#include "measure/SpTmassMEASURE.h"
#include "measure/SpTparalDistMEAS.h"
#include "measure/SpTptMEASURE.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/picks/PlaneMethods.h"

#include <algorithm>
#include <cmath>

namespace {

// Supplies the steps that measure operations share: adding pick arguments, turning picks into
// points or frames, logging a distance or an error, and drawing extension-line figures.
// registerMeasureCommands ties a command id to a function that starts a new operation and a title
// id to one that merely creates it. A pick travels from operation.results through measurePickPoint
// into a surface or curve frame, and one that cannot be framed is logged before the caller gets
// false or -1. The two dimension-line functions choose directions and leave the drawing to
// addDimensionFigure. Figures share the cosmetic list and the redraw flag in displaySettings.
constexpr int32_t kClearCosmeticGraphics = 32915;

// Figure sizes are fractions of this height, so a view height of zero or less falls back to 1.0;
// otherwise gaps and extension lines would collapse or turn round.
double halfHeight()
{
    return viewState.halfHeight > 0.0f ? double(viewState.halfHeight) : 1.0;
}

// p + a u.
void offset(double* out, const double* p, double a, const double* u)
{
    for (int i = 0; i < 3; ++i) out[i] = p[i] + a * u[i];
}

// out = Q - P.
void difference(double* out, const double* P, const double* Q)
{
    for (int i = 0; i < 3; ++i) out[i] = Q[i] - P[i];
}

// The figure joins the cosmetic list and the view is redrawn with it.
void showFigure(SpTcosmeticLEAD* lead)
{
    appendCosmetic(lead);
    displaySettings.flags |= kRedrawRequest;
}

// The extension lines at B and A along u reaching 0.22h beyond the farther point, then the arrowed
// line between their outer ends with heads opening along `across`.
void addDimensionFigure(const double* A, const double* B, const double* u, const double* w)
{
    const double h = halfHeight();
    double AB[3];
    difference(AB, A, B);
    // f is how far B lies beyond A along u, negative when A is the farther one. With h = 10, u =
    // (0, 1, 0), A = (0, 0, 0) and B = (5, 3, 0), f is 3: B's line ends at 3 + 2.2 = 5.2 and A's
    // at 0 + 3 + 2.2 = 5.2, so the arrowed line runs square to u.
    const double f = dotProduct(AB, u, 3);
    SpTrefHOLDER<SpTcosmeticLEAD> lead(new SpTcosmeticLEAD(10));
    double outerB[3], outerA[3];
    // The extension line starts 0.02h off its point, leaving a small gap. A segment is six
    // doubles, start then end, hence the + 3 in the copy below.
    offset(lead->segment(0), B, 0.02 * h, u);
    // For f <= 0, subtracting f lengthens B's line by the amount A is ahead; A's line gets the
    // matching extra length when f > 0.
    offset(outerB, B, f <= 0 ? 0.22 * h - f : 0.22 * h, u);
    std::copy(outerB, outerB + 3, lead->segment(0) + 3);
    offset(lead->segment(1), A, 0.02 * h, u);
    offset(outerA, A, f <= 0 ? 0.22 * h : f + 0.22 * h, u);
    std::copy(outerA, outerA + 3, lead->segment(1) + 3);
    // The arrow pieces go in from slot 2, behind the two extension lines, and the number
    // buildArrowSegments returns completes the count.
    lead->count = 2 + buildArrowSegments(outerB, outerA, w, lead->segment(2), nullptr, false, h);
    showFigure(lead.get());
}

// The redraw request is needed as well: emptying the list does not by itself change what is on the
// screen.
void clearCosmeticGraphics()
{
    clearCosmetics();
    displaySettings.flags |= kRedrawRequest;
}

// Enabling test of the clear command, which has nothing to do on an empty list.
bool haveCosmetics()
{
    return cosmeticCount() > 0;
}

// Measures of surfaces and planes are refused while only a drawing is shown.
bool notShowingDrawing()
{
    return displaySettings.displayMode != kShowDrawing;
}

// Creates without starting; the function is registered under a title id and hands back a raw
// pointer to a fresh operation.
template <class T>
SpToper* create()
{
    return new T();
}

// A new object per start, so picks of an earlier run do not carry over.
template <class T>
void startMeasure()
{
    operationManager.start(new T());
}

// Both registrations use the same T, so the menu command and the title id cannot end up with
// different classes. A null test means the measure brings no condition of its own.
template <class T>
void registerMeasure(int32_t command, int32_t title, SpTcommandENABLED enabled)
{
    registerCommand(command, startMeasure<T>, enabled);
    registerOperationForId(title, create<T>);
}

// create<T> needs a constructor without arguments. This one takes the letter, and a registered
// function receives no arguments, so the letter is a template parameter.
template <char16_t Axis>
SpToper* createOrdinates()
{
    return new SpTpntORDINATEmeas(Axis);
}

template <char16_t Axis>
void startOrdinates()
{
    operationManager.start(new SpTpntORDINATEmeas(Axis));
}

} // namespace

// The items are cast without a look at their kind, so argument 0 must hold entity items. Inputs
// past the second are ignored; with fewer than two, first and second stay as they were.
bool reportTwoPointDistance(const SpToper& operation, double* first, double* second)
{
    const SpTargLIST* inputs = operation.results(0);
    if (!inputs || inputs->count < 2) return false;
    const auto* a = static_cast<const SpTentARGitem*>(inputs->items[0]);
    const auto* b = static_cast<const SpTentARGitem*>(inputs->items[1]);
    pickedPointLocation(a, pickedItemPath(operation, 0, 0), first);
    pickedPointLocation(b, pickedItemPath(operation, 0, 1), second);
    // Two buffers, because both labels must exist at once for the single formatMessage call.
    char16_t labelA[SpTmsgLOG::scratchSize], labelB[SpTmsgLOG::scratchSize];
    msgLog.formatPickedItemLabelTo(a, labelA);
    msgLog.formatPickedItemLabelTo(b, labelB);
    msgLog.appendText(formatMessage(kMsgDistanceBetween, labelA, labelB));
    // The root turns the squared distance into a length: (0, 0, 0) and (3, 4, 0) give 25, then 5.
    msgLog.appendText(u" ").appendMeasure(std::sqrt(distanceSquared(first, second, 3)), 1);
    msgLog.endLine();
    return true;
}

// Arguments are read back by number in the order they were added, and reportTwoPointDistance reads
// number 0, so an operation using it adds these picks first.
void addMeasurePointPicks(SpToper& operation, int32_t maximum, int32_t prompt, std::initializer_list<int32_t> types)
{
    SpTrefHOLDER<SpTpickSHOWptMETHOD> method(new SpTpickSHOWptMETHOD(maximum, loadString(prompt)));
    for (int32_t type : types) method->allowedTypes.appendToList(type);
    operation.addArg(method.get());
}

// Looks at the last input alone: if that is of another kind the result is null, even when an
// earlier one would do. The kind test is what makes the cast valid.
const SpTentARGitem* lastPickedItem(const SpToper& operation, int32_t argument)
{
    const SpTargLIST* picks = operation.results(argument);
    if (!picks || picks->count < 1) return nullptr;
    const SpTargITEM* item = picks->items[picks->count - 1];
    return item && (item->kind == kItemEntity || item->kind == kItemPickPoint) ? static_cast<const SpTentARGitem*>(item)
                                                                              : nullptr;
}

// The frame functions pass the result straight to frame(), so a missing or unsuitable pick reaches
// it as null. i must be zero or more; the upper end is checked here.
SpTpickENTpt* measurePickPoint(const SpToper& operation, int32_t argument, int32_t i)
{
    const SpTargLIST* inputs = operation.results(argument);
    if (!inputs || i >= inputs->count || !inputs->items[i] || inputs->items[i]->kind != kItemPickPoint) return nullptr;
    return static_cast<SpTpickENTpt*>(inputs->items[i]);
}

void logMeasureError(int32_t id)
{
    msgLog.appendErrorTag().appendText(loadString(id));
    msgLog.endLine();
}

// The second pick is not tried once the first has failed, so a call logs at most one error. When B
// fails, A has already been framed.
bool frameTwoSurfacePicks(const SpToper& operation, SpTsurfacePICKframe& A, SpTsurfacePICKframe& B)
{
    constexpr int32_t kMsgFirstSurfaceDegenerate = 62607, kMsgSecondSurfaceDegenerate = 62608;
    if (!A.frame(measurePickPoint(operation, 0, 0), true)) {
        logMeasureError(kMsgFirstSurfaceDegenerate);
        return false;
    }
    if (!B.frame(measurePickPoint(operation, 0, 1), false)) {
        logMeasureError(kMsgSecondSurfaceDegenerate);
        return false;
    }
    return true;
}

int twoSurfacesParallelDistance(const SpToper& operation, SpTsurfacePICKframe& A, SpTsurfacePICKframe& B,
                                SpTparallelRESULT& result)
{
    // The degenerate pick has been logged by now and result is untouched, so a caller seeing -1
    // has nothing to add or read.
    if (!frameTwoSurfacePicks(operation, A, B)) return -1;
    const int code = surfaceSurfaceParallelDistance(A, B, result);
    // Codes 2 and 3 stand for a moved first or second pick. location() is read after the
    // computation so that the marker lands on the new position; other codes leave both markers
    // alone.
    if (code == 2) replacePickMarker(true, A.location());
    if (code == 3) replacePickMarker(false, B.location());
    return code;
}

// Same order and early exit as frameTwoSurfacePicks, with messages of its own.
bool frameTwoCurvePicks(const SpToper& operation, SpTcurvePICKframe& A, SpTcurvePICKframe& B)
{
    constexpr int32_t kMsgFirstCurveDegenerate = 62631, kMsgSecondCurveDegenerate = 62632;
    if (!A.frame(measurePickPoint(operation, 0, 0), true)) {
        logMeasureError(kMsgFirstCurveDegenerate);
        return false;
    }
    if (!B.frame(measurePickPoint(operation, 0, 1), false)) {
        logMeasureError(kMsgSecondCurveDegenerate);
        return false;
    }
    return true;
}

// The caller names the argument and the flag, so this suits measures whose picks sit in separate
// arguments; input 0 of the argument is the one framed.
bool frameSurfacePick(const SpToper& operation, int32_t argument, SpTsurfacePICKframe& S, bool first)
{
    if (S.frame(measurePickPoint(operation, argument, 0), first)) return true;
    logMeasureError(kMsgSurfaceDegenerate);
    return false;
}

bool frameCurvePick(const SpToper& operation, int32_t argument, SpTcurvePICKframe& C, bool first)
{
    if (C.frame(measurePickPoint(operation, argument, 0), first)) return true;
    logMeasureError(kMsgCurveDegenerate);
    return false;
}

// frameDefinedPlane reads argument 0, so this must be the first argument added to the operation.
void addDefinedPlane(SpToper& operation)
{
    SpTrefHOLDER<SpTplaneMETHOD> method(new SpTplaneMETHOD(false, nullptr));
    operation.addArg(method.get());
}

bool frameDefinedPlane(const SpToper& operation, SpTsurfacePICKframe& plane)
{
    double origin[3], normal[3];
    // A failure here returns without a log line, unlike the pick versions above.
    if (!planeArgumentResult(operation, 0, origin, normal)) return false;
    plane.plane(origin, normal);
    // plane() is not given the first-pick flag that frame() takes, so it is set separately.
    plane.first = true;
    return true;
}

void addAlignedDimensionLine(const double* A, const double* B, const double* u)
{
    double AB[3], w[3], second[3];
    difference(AB, A, B);
    // w is normal to the plane of u and AB: u = (0, 1, 0) and AB = (5, 0, 0) give (0, 0, -5),
    // normalized to (0, 0, -1). It vanishes when A and B coincide or AB runs along u.
    crossProduct(w, u, AB);
    // Starts at zero, so a normalization that leaves it unset also lands in the degenerate branch.
    double length = 0.0;
    normalizeVectorLength(w, w, &length, 3);
    if (length < zeroTolerance()) {
        // Along the line of sight: the heads lie across the view direction.
        double view[3], s[3];
        bool framed = false;
        if (viewDirectionUnderCursor(view)) {
            // The view direction can stand in for w unless it runs along u; a vanishing view x u
            // reveals that case.
            crossProduct(s, view, u);
            if (normalizeVectorLength(s, s, &length, 3) == kVecOk && length >= zeroTolerance()) {
                std::copy(view, view + 3, w);
                std::copy(s, s + 3, second);
                framed = true;
            }
        }
        if (!framed) {
            // Last resort without a usable view direction: a frame built around a copy of u
            // supplies a perpendicular w.
            double a[3] = {u[0], u[1], u[2]};
            makeOrthonormalFrame(a, second, w);
        }
    }
    addDimensionFigure(A, B, u, w);
}

void addNormalDimensionLine(const double* A, const double* B, const double* n)
{
    double AB[3], w[3];
    difference(AB, A, B);
    // With AB = (3, 4, 0) and n = (0, 1, 0), w is (0, 0, 3), normalized to (0, 0, 1), and u below
    // becomes (1, 0, 0). The arrowed line then runs along n with length 4, the part of AB along n.
    crossProduct(w, AB, n);
    double length = 0.0;
    if (normalizeVectorLength(w, w, &length, 3) != kVecOk || length < zeroTolerance()) {
        // B straight along n from A leaves the side open, so the view direction decides it, or the
        // x axis when there is no view direction.
        if (!viewDirectionUnderCursor(w)) {
            w[0] = 1;
            w[1] = w[2] = 0;
        }
    }
    double u[3];
    // n x w is the direction of the part of AB across n, so the extension lines leave A towards
    // B's side.
    crossProduct(u, n, w);
    addDimensionFigure(A, B, u, w);
}

// Covers the measures here and calls the registration functions of the related families, so one
// call sets up the whole table.
void registerMeasureCommands()
{
    registerCommand(kClearCosmeticGraphics, clearCosmeticGraphics, haveCosmetics);
    connectCreationServices();
    registerCommand(kCmdPointLocation, startMeasure<SpTptMEASURE>);
    registerCommand(kCmdTwoPointDistance, startMeasure<SpTptDISTmeasure>);
    registerOperationForId(kTitlePointLocation, create<SpTptMEASURE>);
    registerOperationForId(kTitleTwoPointDistance, create<SpTptDISTmeasure>);
    // The enabling test is chosen per measure: this one is refused while a drawing is shown,
    // whereas the curve-to-curve distance passes null.
    registerMeasure<SpTsrfPARALdistMEAS>(kCmdSurfacesParallelDistance, kTitleSurfacesParallelDistance, notShowingDrawing);
    registerMeasure<SpTcrvsrfPARALdistMEAS>(kCmdSurfaceCurveParallelDistance, kTitleSurfaceCurveParallelDistance,
                                            notShowingDrawing);
    registerMeasure<SpTcrvPARALdistMEAS>(kCmdCurvesParallelDistance, kTitleCurvesParallelDistance, nullptr);
    registerMeasure<SpTsrfplPARALdistMEAS>(kCmdPlaneSurfaceParallelDistance, kTitlePlaneSurfaceParallelDistance,
                                           notShowingDrawing);
    registerMeasure<SpTcrvplPARALdistMEAS>(kCmdPlaneCurveParallelDistance, kTitlePlaneCurveParallelDistance,
                                           notShowingDrawing);
    registerMeasure<SpTpntplPARALdistMEAS>(kCmdPlanePointParallelDistance, kTitlePlanePointParallelDistance,
                                           notShowingDrawing);
    registerMeasure<SpTthreePNTangleMEAS>(kCmdThreePointAngle, kTitleThreePointAngle, nullptr);
    registerMeasure<SpTsrfANGLEmeas>(kCmdSurfacesAngle, kTitleSurfacesAngle, notShowingDrawing);
    registerMeasure<SpTcrvANGLEmeas>(kCmdCurvesAngle, kTitleCurvesAngle, nullptr);
    registerMeasure<SpTplsrfANGLEmeas>(kCmdPlaneSurfaceAngle, kTitlePlaneSurfaceAngle, notShowingDrawing);
    registerMeasure<SpTplANGLEmeas>(kCmdPlanesAngle, kTitlePlanesAngle, notShowingDrawing);
    registerMeasure<SpTptDIRmeasure>(kCmdPointDirection, kTitlePointDirection, nullptr);
    registerMeasure<SpTedgeDIRmeasure>(kCmdTangentDirection, kTitleTangentDirection, nullptr);
    registerMeasure<SpTfaceNORMALmeasure>(kCmdNormalDirection, kTitleNormalDirection, nullptr);
    registerMeasure<SpTfaceAXISmeasure>(kCmdAxisDirection, kTitleAxisDirection, nullptr);
    registerMeasure<SpTcrvedgeCTRpntMEAS>(kCmdCurveCenter, kTitleCurveCenter, nullptr);
    registerMeasure<SpTsrffaceCTRpntMEAS>(kCmdPrincipalCenters, kTitlePrincipalCenters, notShowingDrawing);
    registerMeasure<SpTsrffaceISOCTRpntMEAS>(kCmdIsoCurveCenters, kTitleIsoCurveCenters, notShowingDrawing);
    registerMeasure<SpTedgeLENmeasure>(kCmdArcLength, kTitleArcLength, nullptr);
    registerMeasure<SpT3pntCTRmeasure>(kCmdThreePointCircle, kTitleThreePointCircle, nullptr);
    registerMeasure<SpTfacetMEASURE>(kCmdFacetInformation, kTitleFacetInformation, nullptr);
    registerClosestPointCommands();
    // These ordinate measures log-and-measure commands are separate from the ordinate dimensions,
    // which registerOrdinateDimensionCommands adds under titles from 61314.
    registerCommand(kCmdOrdinatesX, startOrdinates<u'X'>);
    registerCommand(kCmdOrdinatesY, startOrdinates<u'Y'>);
    registerCommand(kCmdOrdinatesZ, startOrdinates<u'Z'>);
    registerOperationForId(61285, createOrdinates<u'X'>);
    registerOperationForId(61286, createOrdinates<u'Y'>);
    registerOperationForId(61287, createOrdinates<u'Z'>);
    registerMeasure<SpTfaceAREAmeasure>(kCmdFaceArea, kTitleFaceArea, nullptr);
    registerMeasure<SpTbodyAREAmeasure>(kCmdBodyArea, kTitleBodyArea, nullptr);
    registerMeasure<SpTvolumeMEASURE>(kCmdVolume, kTitleVolume, nullptr);
    registerMeasure<SpTcentroidMEASURE>(kCmdCentroid, kTitleCentroid, nullptr);
    registerMeasure<SpTmomentXYZorigMEASURE>(kCmdMoments, kTitleMoments, nullptr);
    registerDimensionCommands();
    registerRadiusDimensionCommands();
    registerAngleDimensionCommands();
    registerPointDimensionCommands();
    registerOrdinateDimensionCommands();
    registerExtentDimensionCommands();
    registerRoundChamferDimensionCommand();
    registerMarkupCommands();
    registerMarkupEditingCommands();
    registerDimensionMoveCommands();
}
