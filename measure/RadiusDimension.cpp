// Radius dimensions: the layout of the label plane, the leader along the radius line and the
// text beside its end, and the curve, iso-curve and three-point operations that make them.
#include "measure/RadiusDimension.h"

#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTboxREC.h"
#include "measure/DimensionPlacement.h"
#include "measure/MeasureFrame.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/create/CurvePoints.h"
#include "operations/create/SurfacePoints.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {

// Builds a radius dimension in a flat frame whose origin is the label, and feeds it from
// interactive operations. The layout intersects the click ray with the plane of the curve, and the
// build step works out the leader and text in that plane. The operations keep centre, normal and
// radius as members: a check on the picks fills them, a callback on the label click shows a
// temporary arrow, and execute creates the dimension. A negative radius marks a centre that is not
// available, so it is tested before the other members are used. The kept arrow is taken away when
// an operation is destroyed.
enum : int32_t {
    kPromptRadius = 62406,
    kPromptIsoRadii = 62407,
    kPromptFirstIsoLabel = 62408,
    kPromptSecondIsoLabel = 62409,
    kMsgPlaceFailed = 62639,
    kMsgTooClose = 62640,
    kMsgReselectCurve = 62641,
    kMsgReselectSurface = 62642,
};

// 30 degrees: a label seen from the centre this close to the curve point keeps the short leader.
constexpr double kNarrowAngle = 0.5235987755982988;
// Sine of the angle below which the radius line runs along a line through the label.
constexpr double kParallelSine = 1e-4;

// Parameter s where P + s u meets the line through the origin across which `across` measures
// (x = 0 for across 0, y = 0 for 1): the largest double along it, -1 when nearer than 2 A.
double crossing(const double* P, const double* u, int across, double twoA)
{
    // A direction almost parallel to the axis has no usable crossing, and this also avoids
    // dividing by a value near zero. Otherwise, with P[across] = 6 and u[across] = -1, s is 6: it
    // is kept for an arrow length of 1, but becomes -1 for a length of 4, since 6 < 8. A crossing
    // behind P gives a negative s and is rejected the same way.
    if (std::fabs(u[across]) < kParallelSine) return DBL_MAX;
    const double s = -P[across] / u[across];
    return s < twoA ? -1.0 : s;
}

void logFailure(bool report, int32_t id)
{
    if (report) logMeasureError(id);
}

// The text line beside the leader's end: (H, G) is where the leader arrives from.
void placeRadiusText(SpTtextSTRING& line, const double* start, double H, double G, double gap)
{
    const double w = line.width, h = line.height;
    line.origin[0] = start[0];
    line.origin[1] = start[1];
    line.origin[2] = 0.0;
    // The larger component decides the side. For w = 10, h = 2, gap = 1 and (H, G) = (5, 1), the
    // leader arrives from the right, so the origin moves by (-11, -1): the line ends one gap short
    // of the start and is centred on its height. For a steeper arrival the distance comes from the
    // text height and the gap is not used.
    if (std::fabs(H) > std::fabs(G)) {
        line.origin[0] += H < 0.0 ? gap : -(w + gap);
        line.origin[1] -= h / 2.0;
        return;
    }
    line.origin[1] += G < 0.0 ? h / 2.0 : -1.5 * h;
    line.origin[0] -= w / 2.0;
}

SpTradGENinfo* radiusRecord(bool circle, const double* Z, const double* N, const double* P, const SpTclickREC& click)
{
    auto* record = new SpTradGENinfo;
    record->circleFlag = circle ? 1 : 0;
    assign3(record->centre, Z);
    assign3(record->axis, N);
    assign3(record->curvePoint, P);
    setRecordClick(*record, click);
    return record;
}

void addCentreMarker(const double* centre)
{
    SpTrefHOLDER<SpTcosmeticPOINT> marker(new SpTcosmeticPOINT(centre));
    appendCosmetic(marker.get());
    displaySettings.flags |= kRedrawRequest;
}

// The picks of the current argument go, so that the user picks again.
bool refusePicks(SpToper* operation, int32_t message)
{
    // The result is false in every case, so a check callback can return this call directly after
    // it has reset its radius.
    if (SpTargLIST* picks = operation->results(operation->currentArg)) picks->releaseAll();
    logMeasureError(message);
    return false;
}

const SpTpickENTpt* lastPick(const SpToper& operation)
{
    const SpTargLIST* inputs = operation.results(0);
    return inputs && inputs->count > 0 ? measurePickPoint(operation, 0, inputs->count - 1) : nullptr;
}

// An arrow from the centre to the picked point, kept to be taken away later.
void showArrow(SpTkeptCOSMETIC& kept, const double* tip, const double* centre)
{
    // keepNewest must directly follow a successful addition, because it takes whichever cosmetic
    // was added last. When no arrow was added, it would pick up an unrelated one.
    if (addDirectionArrow(tip, centre)) kept.keepNewest();
    displaySettings.flags |= kRedrawRequest;
}

} // namespace

bool layoutRadiusDim(SpTradDIMlayout& layout, const double* P, const double* N, const SpTclickREC& click,
                     const double* Z, bool report)
{
    assign3(layout.curvePoint, P);
    assign3(layout.centre, Z);
    double t = 0.0;
    // The label is the point where the click ray meets the plane through P with normal N, so label
    // and curve point share one plane.
    if (intersectLineWithPlane(P, N, click.label, click.view, false, &t, layout.label) != kVecOk) {
        logFailure(report, kMsgPlaceFailed);
        return false;
    }
    const double tol = dimensionPlacementTolerance(layout.text);
    // For unit vectors this holds when |N . view| is below 0.2, that is, when the plane is seen
    // within about 11.5 degrees of edge-on: a product of 0.1 gives 0.9 > 0.8. The ray then meets
    // the plane at a shallow angle and a small mouse movement shifts the label far, so only a
    // label within the tolerance of P is accepted.
    const bool edgeOn = std::fabs(1.0 - std::fabs(dotProduct(N, click.view, 3))) > 0.8;
    if (edgeOn && std::sqrt(distanceSquared(P, layout.label, 3)) > tol) {
        logFailure(report, kMsgPlaceFailed);
        return false;
    }
    double n[3];
    assign3(n, N);
    // A normal pointing along the view direction faces away from the viewer. It is reversed in the
    // local copy, so that the text is not seen from behind, while the caller's N keeps its sense.
    if (dotProduct(n, click.view, 3) > 0.0)
        for (double& c : n) c = -c;
    double right[3];
    crossProduct(right, click.view, click.up);
    if (!frameAroundAxis(n, right, layout.xAxis, layout.yAxis)) {
        logFailure(report, kMsgPlaceFailed);
        return false;
    }
    return true;
}

bool buildRadiusDim(SpTdbRADIUSdimension& dimension, const SpTradDIMlayout& layout, double radius, bool report)
{
    const SpTplacementFRAME frame(layout.label, layout.xAxis, layout.yAxis);
    dimension.placement = frame.matrix();
    double P[3], Z[3];
    frame.toFrame(layout.curvePoint, P);
    frame.toFrame(layout.centre, Z);
    // Leader and text are drawn in the label plane, so any remaining depth is removed before
    // lengths and directions are measured.
    P[2] = Z[2] = 0.0;
    assign3(dimension.centre, Z);

    // Inwards when the label lies inside the circle or beyond the centre as seen from P.
    const double PZ[2] = {P[0] - Z[0], P[1] - Z[1]};
    // The label is the origin here, so Z is the vector from label to centre and its length is the
    // label's distance from the centre. With radius 5, Z = (-8, 0) and P = (-13, 0), the label is
    // outside the circle, but PZ . Z = 40 is positive: the label is on the far side, and the
    // leader runs inwards.
    const bool inwards = radius * radius > Z[0] * Z[0] + Z[1] * Z[1] || PZ[0] * Z[0] + PZ[1] * Z[1] > 0.0;
    double u[3] = {inwards ? -PZ[0] : PZ[0], inwards ? -PZ[1] : PZ[1], 0.0};
    // Normalizing fails when curve point and centre coincide in the plane, which leaves no radius
    // line to follow.
    if (normalizeVector(u, u, 3) != kVecOk) {
        logFailure(report, kMsgTooClose);
        return false;
    }
    const double A = layout.text.arrowLength;
    // The leader should bend where the radius line crosses one of the frame axes, so that its last
    // leg runs level or upright to the label. Take A = 1, Z = (-18, -14), P = (-12, -6) and radius
    // 10: u is (0.6, 0.8), s1 is 20 and s2 is 7.5. The smaller one puts the bend E at (-7.5, 0),
    // and a level leg leads on to the origin.
    const double s1 = crossing(P, u, 0, 2.0 * A), s2 = crossing(P, u, 1, 2.0 * A);
    if (s1 < 0.0 && s2 < 0.0) {
        logFailure(report, kMsgTooClose);
        return false;
    }
    // A rejected crossing is -1 and must stay out of the minimum, or it would win over the valid
    // one. At least one is valid here.
    double s = s1 < 0.0 ? s2 : s2 < 0.0 ? s1 : std::min(s1, s2);
    const double d = std::hypot(P[0], P[1]);
    const double smax = 1.2 * std::max(2.0 * A, d);
    if (s > smax) {
        // The angle at the centre between the curve point and the label point.
        const double toLabel[3] = {-Z[0], -Z[1], 0.0}, toP[3] = {PZ[0], PZ[1], 0.0};
        const bool narrow = angleBetweenVectors(toP, toLabel) < kNarrowAngle;
        // Distant crossings, including the DBL_MAX of a parallel line, are replaced by a finite
        // length. With d = 10 and A = 1 the limit is 12: for s = 30 and a wide angle, a radius of
        // 20 gives s = 20, while a radius of 40 gives 12. The bend then generally lies off both
        // axes, and the last leg is slanted.
        s = radius > s || narrow ? smax : radius;
    }
    const double E[3] = {P[0] + s * u[0], P[1] + s * u[1], 0.0};
    // A bend within one arrow length of the label ends the leader there, without a tiny last leg.
    // The text is then placed at E, facing the direction of P, instead of at the origin.
    const bool reachesLabel = std::hypot(E[0], E[1]) > A;

    SpTdbLEADERdata& leader = dimension.leaders[0];
    initDimArrowLeader(leader, layout.text);
    leader.appendPoint(P[0], P[1], 0.0);
    leader.appendPoint(E[0], E[1], 0.0);
    if (reachesLabel) leader.appendPoint(0.0, 0.0, 0.0);
    dimension.hasSecondLeader = 0;

    SpTtextSTRING line = dimensionTextLine(layout.text, kDimensionFont);
    const double origin[3] = {0, 0, 0};
    if (reachesLabel)
        placeRadiusText(line, origin, E[0], E[1], layout.text.gap);
    else
        placeRadiusText(line, E, P[0] - E[0], P[1] - E[1], layout.text.gap);
    dimension.texts.append(line);
    return true;
}

SpTdbRADIUSdimension* generateRadiusDim(double radius, bool circle, const double* Z, const double* N,
                                        const double* P, const SpTclickREC& click, SpTdbLCS* lcs, double textSize,
                                        bool report, SpTdbMODEL* owner)
{
    SpTradDIMlayout layout;
    // The text must be formatted first: the layout takes its placement tolerance from it, and the
    // build step its arrow length and gap.
    formatRadiusDimText(layout.text, radius, circle, textSize);
    if (!layoutRadiusDim(layout, P, N, click, Z, report)) return nullptr;
    // Unreferenced until the model takes it: a failed build deletes it here.
    std::unique_ptr<SpTdbRADIUSdimension> built(new SpTdbRADIUSdimension(nullptr, lcs, nullptr));
    if (!buildRadiusDim(*built, layout, radius, report)) return nullptr;
    adoptDimension(built.get(), owner);
    return built.release();
}

SpTdbDIMENSION* createRadiusDim(double radius, bool circle, const double* Z, const double* N, const double* P,
                                const SpTclickREC& click)
{
    SpTboxREC before;
    computeViewExtents(before);
    SpTdbDIMENSION* dimension =
        generateRadiusDim(radius, circle, Z, N, P, click, getActiveLcs(), -1, true, docData.currentModel);
    // The record keeps the original inputs and the click, not the computed layout. The dimension
    // passed here is null when the generator refused the placement.
    finishNewDimension(dimension, &radius, radiusRecord(circle, Z, N, P, click), before);
    return dimension;
}

namespace {

bool checkCurveCentre(SpToper* operation)
{
    auto* dim = static_cast<SpTcrvCTRdim*>(operation);
    double radius = -1.0;
    // Centre, normal and circle flag are written straight into the operation, even if the pick is
    // then refused. The radius goes through a local and is stored only on success, so it alone
    // tells whether the others are valid.
    if (!computeCurveCurvatureCenter(*operation, dim->centre, &radius, dim->normal, &dim->circle) || radius < 0.0) {
        dim->radius = -1.0;
        return refusePicks(operation, kMsgReselectCurve);
    }
    dim->radius = radius;
    return true;
}

void showCentreArrow(SpToper* operation)
{
    auto* dim = static_cast<SpTcrvCTRdim*>(operation);
    const SpTpickENTpt* pick = lastPick(*dim);
    if (pick && dim->radius >= 0.0) showArrow(dim->arrow, pick->point, dim->centre);
}

void addClick(SpToper& operation, const char16_t* prompt, SpTpickSCRNmethod::ActivateCallback activate)
{
    SpTrefHOLDER<SpTpickSCRNmethod> method(new SpTpickSCRNmethod(prompt));
    method->activateCallback = activate;
    operation.addArg(method.get());
}

SpTpickSHOWptMETHOD* addPicks(SpToper& operation, int32_t prompt, std::initializer_list<int32_t> types,
                              SpTpickSHOWptMETHOD::FinishCallback finish)
{
    addMeasurePointPicks(operation, 1, prompt, types);
    // The picks argument just added is the last one, so it must be fetched before anything else is
    // added.
    auto* method = static_cast<SpTpickSHOWptMETHOD*>(operation.method(operation.argumentCount() - 1));
    method->finishCallback = finish;
    return method;
}

} // namespace

SpTcrvCTRdim::SpTcrvCTRdim() : SpToper(kTitleCurveRadiusDim, 2)
{
    // The order of these calls fixes the argument numbers: lastPick reads argument 0 and execute
    // reads the click from argument 1.
    addPicks(*this, kPromptRadius, {kTypeCurve, kTypeEdge}, checkCurveCentre);
    addClick(*this, loadString(kPromptPlaceLabel), showCentreArrow);
}

SpTcrvCTRdim::~SpTcrvCTRdim()
{
    takeAwayKeptCosmetics({&arrow});
}

bool SpTcrvCTRdim::execute()
{
    const SpTpickENTpt* pick = lastPick(*this);
    SpTclickREC click;
    if (radius < 0.0 || !pick || !readClick(*this, 1, click)) return false;
    createRadiusDim(radius, circle != 0, centre, normal, pick->point, click);
    addCentreMarker(centre);
    return false;
}

namespace {

bool checkIsoCentres(SpToper* operation)
{
    auto* dim = static_cast<SpTsrfISOCTRdim*>(operation);
    double tangents[6];
    // One iso-curve without a centre is acceptable, for example a straight direction of a
    // cylinder; the pick is refused only when both radii are negative.
    if (!computeIsoCurveCurvatureCenters(*operation, dim->centre, tangents, dim->normal, dim->radius, dim->circle) ||
        (dim->radius[0] < 0.0 && dim->radius[1] < 0.0)) {
        dim->radius[0] = dim->radius[1] = -1.0;
        return refusePicks(operation, kMsgReselectSurface);
    }
    // The prompt of the first label click depends on how many centres were found, which is why the
    // constructor leaves it empty.
    dim->method(1)->prompt =
        SpTwstr(std::u16string(loadString(dim->bothHaveCentres() ? kPromptFirstIsoLabel : kPromptPlaceLabel)));
    return true;
}

void placeFirstIsoDim(SpToper* operation)
{
    auto* dim = static_cast<SpTsrfISOCTRdim*>(operation);
    // Activating the second label click completes the first: the old arrow goes, the dimension for
    // iso 0 is made from argument 1, and the arrow for iso 1 appears. Its centre starts at entry 3
    // of the shared array.
    dim->dropArrow();
    dim->createIsoRadiusDim(1, 0);
    if (const SpTpickENTpt* pick = lastPick(*dim)) showArrow(dim->arrow, pick->point, dim->centre + 3);
}

void showIsoArrowAndAskSecond(SpToper* operation)
{
    auto* dim = static_cast<SpTsrfISOCTRdim*>(operation);
    const int32_t iso = dim->radius[0] < 0.0 ? 1 : 0;
    if (const SpTpickENTpt* pick = lastPick(*dim)) showArrow(dim->arrow, pick->point, dim->centre + 3 * iso);
    // The third argument is added only when there are two centres to label, and the count keeps a
    // repeated activation from adding it again.
    if (dim->bothHaveCentres() && dim->argumentCount() < 3)
        addClick(*dim, loadString(kPromptSecondIsoLabel), placeFirstIsoDim);
}

} // namespace

SpTsrfISOCTRdim::SpTsrfISOCTRdim() : SpToper(kTitleIsoRadiusDim, 3)
{
    addPicks(*this, kPromptIsoRadii, {kTypeSurface, kTypeFace}, checkIsoCentres);
    addClick(*this, u"", showIsoArrowAndAskSecond);
}

SpTsrfISOCTRdim::~SpTsrfISOCTRdim()
{
    takeAwayKeptCosmetics({&arrow});
}

void SpTsrfISOCTRdim::dropArrow()
{
    if (arrow.takeAway()) displaySettings.flags |= kRedrawRequest;
}

bool SpTsrfISOCTRdim::createIsoRadiusDim(int32_t argument, int32_t iso)
{
    const SpTpickENTpt* pick = lastPick(*this);
    SpTclickREC click;
    if (!pick || radius[iso] < 0.0 || !readClick(*this, argument, click)) return false;
    SpTdbDIMENSION* made =
        createRadiusDim(radius[iso], circle[iso] != 0, centre + 3 * iso, normal + 3 * iso, pick->point, click);
    addCentreMarker(centre + 3 * iso);
    return made != nullptr;
}

bool SpTsrfISOCTRdim::execute()
{
    // With two centres the first dimension already exists, made when the second click was
    // activated, so only iso 1 is left. With one centre, the single click in argument 1 goes to
    // whichever radius is not negative.
    if (bothHaveCentres()) return createIsoRadiusDim(2, 1);
    createIsoRadiusDim(1, radius[0] < 0.0 ? 1 : 0);
    return false;
}

SpT3ptCTRdim::SpT3ptCTRdim() : SpT3pntCTRmeasure(kTitleThreePointRadiusDim)
{
    transparent = 0;
    addClick(*this, loadString(kPromptPlaceLabel), showCircle);
}

SpT3ptCTRdim::~SpT3ptCTRdim()
{
    takeAwayKeptCosmetics({&arrow});
}

void SpT3ptCTRdim::showCircle(SpToper* operation)
{
    auto* dim = static_cast<SpT3ptCTRdim*>(operation);
    // The count taken beforehand tells whether the arrow belongs to this call: with 5 cosmetics
    // present, an arrow index below 5 is not a new one. The index is cleared afterwards so that a
    // later call cannot read a stale value.
    const int32_t before = cosmeticCount();
    // The circle's figures; the radius arrow, when drawn, is the newest of them.
    if (dim->showThreePointCircle() && dim->arrowIndex >= before) dim->arrow.keepNewest();
    dim->arrowIndex = -1;
}

bool SpT3ptCTRdim::execute()
{
    double P[3][3];
    SpTclickREC click;
    if (radius < 0.0 || !pickedPoints(P) || !readClick(*this, 1, click)) return false;
    // The curve point is the pick selected by endIndex, and the circle flag is false because the
    // radius comes from three points and not from a circle entity.
    createRadiusDim(radius, false, centre, normal, P[endIndex], click);
    addCentreMarker(centre);
    return false;
}


void registerRadiusDimensionCommands()
{
    registerDimensionOperation<SpTcrvCTRdim>(kCmdCurveRadiusDim, kTitleCurveRadiusDim);
    registerDimensionOperation<SpTsrfISOCTRdim>(kCmdIsoRadiusDim, kTitleIsoRadiusDim);
    registerDimensionOperation<SpT3ptCTRdim>(kCmdThreePointRadiusDim, kTitleThreePointRadiusDim);
}
