// The angular dimension: the sector chosen by the click, the arc with its arrows inside or
// outside, the witness lines along the legs, the upright text, and the two-curve operation.
#include "measure/AngularDimension.h"

#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTboxREC.h"
#include "measure/DimensionPlacement.h"
#include "measure/MeasureFrame.h"
#include "measure/SpTangleMEAS.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A click and two legs become a dimension in steps: layoutAngularDim finds the sector and radius
// from where the click's line of sight meets the plane of the legs, then buildAngularDim shapes
// arcs, witness lines and text in a flat frame at the vertex. The layout struct carries values
// between them, so their order is fixed. Angles are radians, counter-clockwise from the start leg
// as the viewer sees them, and a length s along the arc spans the angle s / r. The interactive
// operation fills the legs from two curve picks before it reads the click.
enum : int32_t {
    kPromptCurves = 62410,
    kPromptInsideAngle = 62411,
    kMsgPlaceFailed = 62643,
    kMsgTryAgain = 62644,
    kMsgDegenerate = 62645,
};

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

double distance(const double* a, const double* b)
{
    return std::sqrt(distanceSquared(a, b, 3));
}

// The angles of the other leg and of the label, counter-clockwise about n from the start leg.
void measureFrom(SpTangDIMlayout& layout, const double* n, const double* start, const double* other,
                 const double* toLabel)
{
    assign3(layout.startLeg, start);
    // The start leg turned a quarter turn about the normal. With the normal along z, the start leg
    // along x and the other along y, the sector is pi / 2 and a label towards (1, 1) lies at pi /
    // 4.
    crossProduct(layout.inPlaneNormal, n, start);
    layout.sectorAngle = angleInPlane(layout.startLeg, layout.inPlaneNormal, other);
    layout.labelAngle = angleInPlane(layout.startLeg, layout.inPlaneNormal, toLabel);
}

// Coordinates are those of the placement frame, where x is the start leg and the arc lies in z =
// 0.
void onArc(double* out, double r, double a)
{
    out[0] = r * std::cos(a);
    out[1] = r * std::sin(a);
    out[2] = 0.0;
}

void arcPoint(SpTdbARCdata& arc, double r, double a)
{
    double P[3];
    onArc(P, r, a);
    arc.appendPoint(P[0], P[1], P[2]);
}

void initAngleArrowLeader(SpTdbARCdata& arc, const SpTdimTEXTinfo& info)
{
    arc.arrowAtStart = 1;
    arc.arrowAtEnd = 0;
    arc.counterClockwise = 1;
    arc.extension = 0;
    arc.arrows[0] = {kArrowTriangle, info.arrowLength, info.arrowWidth};
}

// Base, a gap on, and a gap beyond the arc, along the unit direction.
void witnessAlong(SpTdbWITNESSdata& witness, const double* d, double length, double gap, double r)
{
    // With a leg of 10, a gap of 1 and a radius of 30 the points lie at 10, 11 and 31; a leg
    // ending at the vertex has length 0 and starts there.
    for (double at : {length, length + gap, r + gap}) witness.appendPoint(at * d[0], at * d[1], 0.0);
}

// Straddling the arc at the label angle, read outwards when that runs to the screen's right, else
// inwards, so that it never stands upside down.
void placeAngleText(SpTtextSTRING& line, const SpTangDIMlayout& layout, const double* n, const double* screenRight,
                    double r, double phi)
{
    const double w = line.width, h = line.height;
    double m[3], R[3];
    for (int i = 0; i < 3; ++i) m[i] = std::cos(phi) * layout.startLeg[i] + std::sin(phi) * layout.inPlaneNormal[i];
    const double along = dotProduct(screenRight, n, 3);
    // Screen right is projected into the dimension's plane before it is compared with the radial
    // direction m. When it is parallel to the normal nothing remains, and the inward reading is
    // taken.
    for (int i = 0; i < 3; ++i) R[i] = screenRight[i] - along * n[i];
    const bool outwards = vectorLength(R, 3) > zeroTolerance() && dotProduct(m, R, 3) > 0.0;
    // Either way the text covers the arc from phi to phi + h / r. Turned round, its height runs
    // clockwise, so its origin moves on by h / r and to the outer end, at radius r + w / 2; the
    // negative c undoes the half turn in b.
    const double b = outwards ? phi : phi + kPi + h / r;
    const double c = outwards ? r - w / 2.0 : -(w / 2.0 + r);
    onArc(line.xAxis, 1.0, b);
    onArc(line.yAxis, 1.0, b + kHalfPi);
    line.zAxis[0] = line.zAxis[1] = 0.0;
    line.zAxis[2] = 1.0;
    onArc(line.origin, c, b);
}

} // namespace

bool layoutAngularDim(SpTangDIMlayout& layout, const SpTangleLEGS& angle, const SpTclickREC& click, bool report)
{
    const double* leg0 = angle.legs;
    const double* leg1 = angle.legs + 3;
    double n[3];
    crossProduct(n, leg0, leg1);
    // Parallel or opposite legs span no plane, so the one facing the viewer is taken.
    if (vectorLength(n, 3) < zeroTolerance()) {
        for (int i = 0; i < 3; ++i) n[i] = -click.view[i];
    } else {
        normalizeVector(n, n, 3);
        // The normal is made to point against the view direction, which keeps counter-clockwise
        // the same on the screen whatever the order of the legs.
        if (dotProduct(n, click.view, 3) > 0.0)
            for (double& c : n) c = -c;
    }
    double X[3], t = 0.0;
    const double tol = 2.0 * dimensionPlacementTolerance(layout.text);
    // The click must land near the angle: near the vertex, or near the first leg's end point when
    // the legs have ends of their own.
    const double* Q = angle.separateEnds ? angle.ends : angle.vertex;
    if (intersectLineWithPlane(angle.vertex, n, click.label, click.view, false, &t, X) != kVecOk ||
        distance(X, Q) > tol) {
        if (report) logMeasureError(kMsgPlaceFailed);
        return false;
    }
    assign3(layout.vertex, angle.vertex);
    const double toLabel[3] = {X[0] - angle.vertex[0], X[1] - angle.vertex[1], X[2] - angle.vertex[2]};
    measureFrom(layout, n, leg0, leg1, toLabel);
    // A label outside the sector selects the rest of the turn, measured from the other leg. With a
    // sector of 90 degrees and a label at 200, the sector becomes 270 and the label 110. A label
    // exactly on the second leg swaps too, and then lies at 0.
    const bool swapped = layout.labelAngle >= layout.sectorAngle;
    if (swapped) measureFrom(layout, n, leg1, leg0, toLabel);
    layout.arcRadius = vectorLength(toLabel, 3);
    layout.startLegLength = layout.endLegLength = 0.0;
    if (angle.separateEnds) {
        // The end points keep their input order, so after a swap the start leg's end is the second
        // one.
        layout.startLegLength = distance(angle.vertex, angle.ends + (swapped ? 3 : 0));
        layout.endLegLength = distance(angle.vertex, angle.ends + (swapped ? 0 : 3));
    }
    formatAngleDimText(layout.text, layout.sectorAngle);
    return true;
}

void buildAngularDim(SpTdbANGULARdimension& dimension, SpTangDIMlayout& layout, const double* screenRight)
{
    SpTtextSTRING line = dimensionTextLine(layout.text, kAngleDimensionFont);
    const double h = line.height, A = layout.text.arrowLength;
    const double theta = layout.sectorAngle;
    double r = layout.arcRadius, phi = layout.labelAngle;
    // Arrows and text fit between the legs when the arc is longer than two arrows and the text
    // height: with arrows of 2 and a height of 3 it must exceed 7.
    const bool inside = theta * r > 2.0 * A + h;
    bool nearStart = false;
    if (inside) {
        // The label keeps clear of the legs.
        const double c = h / 2.0 + A;
        // The limit c is half the length required above, so the label can be too near one leg
        // only, never both. For c = 3.5 and r = 10, a label at 0.1 moves to 0.35.
        if (c > phi * r)
            phi = c / r;
        else if (c > (theta - phi) * r)
            phi = theta - c / r;
    } else {
        // Outside, the label goes five arrow lengths past a leg, or two when five would pass the
        // full turn.
        double e = 5.0 * A / r;
        if (theta + e > kTwoPi) {
            e = 2.0 * A / r;
            if (r < 2.0 * docData.modelSize) {
                const double room = kTwoPi - theta - e;
                // No room left beyond the legs: a radius from it would be infinite or negative, so
                // the arc only grows to hold the arrows and the text.
                if (room > 0.0) {
                    r = h / room;
                } else {
                    r = std::max(r, 2.0 * A + h);
                    e = 2.0 * A / r;
                }
            }
        }
        // The leg nearer to the click gets the label: just before the start leg, written as 2 pi -
        // e, or just after the end leg.
        nearStart = phi < theta / 2.0;
        phi = nearStart ? kTwoPi - e : theta + e;
    }
    // The adjusted radius and label angle go back into the caller's layout, which is thus both
    // input and output.
    layout.arcRadius = r;
    layout.labelAngle = phi;

    // Everything below is given in this frame, so the vertex is the origin and the points are
    // flat; the matrix places them in the model.
    const SpTplacementFRAME frame(layout.vertex, layout.startLeg, layout.inPlaneNormal);
    dimension.placement = frame.matrix();
    std::fill(dimension.vertex, dimension.vertex + 3, 0.0);
    dimension.radius = r;
    dimension.witnessCount = 2;
    double gap = layout.text.gap;
    // A gap larger than the radius is cut to half of it: a gap of 4 at radius 3 becomes 1.5.
    if (gap > r) gap = r / 2.0;
    const double startDir[3] = {1, 0, 0}, endDir[3] = {std::cos(theta), std::sin(theta), 0};
    witnessAlong(dimension.witnesses[0], startDir, layout.startLegLength, gap, r);
    witnessAlong(dimension.witnesses[1], endDir, layout.endLegLength, gap, r);

    SpTdbARCdata* arcs = dimension.arcs;
    initAngleArrowLeader(arcs[0], layout.text);
    if (inside) {
        dimension.hasSecondArc = 1;
        // Two leaders run from the legs towards the text and stop one arrow length short of it.
        // With r = 10, arrows of 2, height 3, a sector of 1.5 and the label at 0.4, one covers 0
        // to 0.2 and the other comes back from 1.5 to 0.9.
        arcPoint(arcs[0], r, 0.0);
        arcPoint(arcs[0], r, phi - A / r);
        initAngleArrowLeader(arcs[1], layout.text);
        arcs[1].counterClockwise = 0;
        arcPoint(arcs[1], r, theta);
        arcPoint(arcs[1], r, phi + (h + A) / r);
    } else {
        dimension.hasSecondArc = 0;
        arcs[0].arrowAtEnd = 1;
        arcs[0].arrows[1] = arcs[0].arrows[0];
        // A single leader passes both legs and runs on to the text, so the leg next to the text
        // comes second. For a sector of 0.3, r = 10 and arrows of 2, the label lies at 1.3 and the
        // leader ends at 1.1; on the start side it runs clockwise instead.
        arcs[0].extension = 1;
        arcs[0].counterClockwise = nearStart ? 0 : 1;
        arcPoint(arcs[0], r, nearStart ? theta : 0.0);
        arcPoint(arcs[0], r, nearStart ? 0.0 : theta);
        arcPoint(arcs[0], r, nearStart ? phi + A / r : phi - A / r);
    }
    placeAngleText(line, layout, frame.z, screenRight, r, phi);
    dimension.texts.append(line);
}

SpTdbANGULARdimension* generateAngularDim(const SpTangleLEGS& angle, const SpTclickREC& click, SpTdbLCS* lcs,
                                          double textSize, bool report, SpTdbMODEL* owner)
{
    SpTangDIMlayout layout;
    initDimTextInfo(layout.text, textSize);
    if (!layoutAngularDim(layout, angle, click, report)) return nullptr;
    std::unique_ptr<SpTdbANGULARdimension> built(new SpTdbANGULARdimension(nullptr, lcs, nullptr));
    double right[3];
    // View direction cross up gives the screen's right: looking along -z with y up, it is x.
    crossProduct(right, click.view, click.up);
    buildAngularDim(*built, layout, right);
    // The unique_ptr gives up the dimension only after adoption has run; until then an early exit
    // deletes it.
    adoptDimension(built.get(), owner);
    return built.release();
}

SpTdbDIMENSION* createAngularDim(const SpTangleLEGS& angle, const SpTclickREC& click)
{
    SpTboxREC before;
    // The extents must be taken before the dimension exists, since finishNewDimension is handed
    // the state from before.
    computeViewExtents(before);
    SpTdbDIMENSION* dimension = generateAngularDim(angle, click, getActiveLcs(), -1, true, docData.currentModel);
    auto* record = new SpTangGENinfo;
    assign3(record->vertex, angle.vertex);
    std::copy(angle.legs, angle.legs + 6, record->arms);
    record->flag = angle.separateEnds ? 1 : 0;
    std::copy(angle.ends, angle.ends + 6, record->points);
    setRecordClick(*record, click);
    finishNewDimension(dimension, nullptr, record, before);
    return dimension;
}

namespace {

// The first pick is taken as it is; the second must make an angle with it.
bool checkCurveAngle(SpTpickENTpt* point, SpToper* operation)
{
    auto* dim = static_cast<SpTcrvANGLEdim*>(operation);
    // Cleared first, so that a refused or repeated pick cannot leave an older angle in force.
    dim->found = false;
    const SpTpickENTpt* first = measurePickPoint(*dim, 0, 0);
    if (!first || !point) return true;
    const SpTcurveANGLEresult result = findCurveAngleTangents(*first, *point);
    reportCurveTangentAngle(result);
    if (result.mode == kAngleAtPicks) logMeasureError(kMsgTryAgain);
    if (result.mode != kAngleAtEnds) return false;
    SpTangleLEGS& angle = dim->angle;
    assign3(angle.vertex, result.vertex);
    assign3(angle.legs, result.t1);
    assign3(angle.legs + 3, result.t2);
    // The tangents may start at points of their own; only when they share one do the legs begin at
    // the vertex.
    angle.separateEnds = !result.common;
    assign3(angle.ends, result.start1);
    assign3(angle.ends + 3, result.start2);
    dim->found = true;
    return true;
}

void showAngleArcs(SpToper* operation)
{
    auto* dim = static_cast<SpTcrvANGLEdim*>(operation);
    // Without a valid pair of picks there is no angle to preview, and angle still holds defaults
    // or older values.
    if (!dim->found) return;
    const SpTangleLEGS& a = dim->angle;
    addAngleArrows(kAngleAtEnds, a.vertex, a.legs, a.legs + 3, !a.separateEnds, a.ends, a.ends + 3);
    dim->arrows[0].keepNewest(1);
    dim->arrows[1].keepNewest(0);
    displaySettings.flags |= kRedrawRequest;
}

} // namespace

SpTcrvANGLEdim::SpTcrvANGLEdim() : SpToper(kTitleAngleDim, 2)
{
    addMeasurePointPicks(*this, 2, kPromptCurves, {kTypeCurve, kTypeEdge});
    // The cast relies on addMeasurePointPicks having just added the pick method at index 0, so
    // these two lines must stay in this order.
    static_cast<SpTpickSHOWptMETHOD*>(method(0))->pointCallback = checkCurveAngle;
    SpTrefHOLDER<SpTpickSCRNmethod> click(new SpTpickSCRNmethod(loadString(kPromptInsideAngle)));
    click->activateCallback = showAngleArcs;
    // The click becomes argument 1, after the curve picks at 0; execute reads it by that index.
    addArg(click.get());
}

SpTcrvANGLEdim::~SpTcrvANGLEdim()
{
    // The preview arrows belong to the running operation and are taken away with it, whether or
    // not a dimension was made.
    takeAwayKeptCosmetics({&arrows[1], &arrows[0]});
}

bool SpTcrvANGLEdim::execute()
{
    SpTclickREC click;
    if (!found) {
        logMeasureError(kMsgDegenerate);
        return false;
    }
    // If the click cannot be read nothing is created. The result is false on success as well, so
    // it does not tell whether a dimension was made.
    if (readClick(*this, 1, click)) createAngularDim(angle, click);
    return false;
}

void registerAngleDimensionCommands()
{
    registerDimensionOperation<SpTcrvANGLEdim>(kCmdAngleDim, kTitleAngleDim);
}
