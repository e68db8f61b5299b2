// The three-point circle measure: the circle kept when the argument finishes, the figures and
// the report line.
#include "measure/SpT3pntCTRmeasure.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "measure/MeasureFrame.h"
#include "operations/picks/PlaneMethods.h"

#include <algorithm>
#include <cmath>

namespace {

// Works out the circle through three picked points twice: when the argument finishes, to accept or
// refuse the picks and store the figures in the operation, and again in execute, to draw it. Both
// passes take their locations from pickedPoints and their geometry from threePointArc. The stored
// radius links them: while it is negative no circle is known and execute writes no report line.
enum : int32_t {
    kPromptCircle = 62934,
    kMsgColinear = 62936,
    kMsgCircleAt = 62937,
};

void copy3(double* to, const double* from)
{
    std::copy(from, from + 3, to);
}

} // namespace

bool threePointArc(const double* P0, const double* P1, const double* P2, SpTthreePOINTarc& arc)
{
    int32_t middle = 0;
    if (!circleThroughThreePoints(P0, P1, P2, arc.centre, arc.normal, &arc.radius, &middle, &arc.startAngle,
                                  &arc.endAngle, arc.xAxis, arc.yAxis)) {
        // The radius is forced back to the "no circle" mark, whatever the failed call left in it.
        arc.radius = -1.0;
        return false;
    }
    // The arc's end is the point standing where its end angle points.
    const double c = arc.radius * std::cos(arc.endAngle), s = arc.radius * std::sin(arc.endAngle);
    double end[3];
    for (int k = 0; k < 3; ++k) end[k] = arc.centre[k] + c * arc.xAxis[k] + s * arc.yAxis[k];
    const double* P[3] = {P0, P1, P2};
    // -1 means nothing chosen yet, so the first point that is not the middle one is taken without
    // a distance test and P[-1] is not read. With middle = 1, point 0 is taken first and point 2
    // replaces it if it lies nearer to `end`.
    arc.endIndex = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (i != middle && (arc.endIndex < 0 || distanceSquared(P[i], end, 3) < distanceSquared(P[arc.endIndex], end, 3)))
            arc.endIndex = i;
    return true;
}

bool checkThreePointCircle(SpToper* operation)
{
    auto* measure = dynamic_cast<SpT3pntCTRmeasure*>(operation);
    // An operation of another class has nothing to check here, so its argument finishes normally.
    if (!measure) return true;
    double P[3][3];
    SpTthreePOINTarc arc;
    if (measure->pickedPoints(P) && threePointArc(P[0], P[1], P[2], arc)) {
        copy3(measure->centre, arc.centre);
        copy3(measure->normal, arc.normal);
        measure->radius = arc.radius;
        measure->endIndex = arc.endIndex;
        return true;
    }
    // Clears the figure of an earlier accepted circle; otherwise execute would report that one.
    measure->radius = -1.0;
    // The picks go; their markers stay and the argument waits for three new ones.
    if (SpTargLIST* picks = operation->results(operation->currentArg)) picks->releaseAll();
    logMeasureError(kMsgColinear);
    return false;
}

SpT3pntCTRmeasure::SpT3pntCTRmeasure() : SpT3pntCTRmeasure(kTitleThreePointCircle) {}

SpT3pntCTRmeasure::SpT3pntCTRmeasure(int32_t title) : SpToper(title, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickALL1DptsMETHOD> method(new SpTpickALL1DptsMETHOD(3, loadString(kPromptCircle), true));
    method->finishCallback = checkThreePointCircle;
    addArg(method.get());
}

bool SpT3pntCTRmeasure::pickedPoints(double (*points)[3]) const
{
    const SpTargLIST* inputs = results(0);
    if (!inputs || inputs->count < 3) return false;
    for (int32_t i = 0; i < 3; ++i) {
        const auto* item = static_cast<const SpTentARGitem*>(inputs->items[i]);
        // An item without a location of its own falls back to the point stored with the pick; if
        // that is missing too, the whole call fails.
        if (pickedPointLocation(item, pickedItemPath(*this, 0, i), points[i])) continue;
        const SpTpickENTpt* pick = measurePickPoint(*this, 0, i);
        if (!pick) return false;
        copy3(points[i], pick->point);
    }
    return true;
}

bool SpT3pntCTRmeasure::showThreePointCircle()
{
    double P[3][3];
    SpTthreePOINTarc arc;
    if (!pickedPoints(P) || !threePointArc(P[0], P[1], P[2], arc)) return false;
    SpTrefHOLDER<SpTcosmeticPOINT> marker(new SpTcosmeticPOINT(arc.centre));
    appendCosmetic(marker.get());
    SpTrefHOLDER<SpTcosmeticARC> drawn(
        new SpTcosmeticARC(arc.centre, arc.xAxis, arc.yAxis, arc.radius, arc.startAngle, arc.endAngle));
    appendCosmetic(drawn.get());
    // The index is read straight after the arrow is appended, while the arrow is still the last
    // cosmetic.
    if (addDirectionArrow(P[arc.endIndex], arc.centre)) arrowIndex = cosmeticCount() - 1;
    displaySettings.flags |= kRedrawRequest;
    return true;
}

bool SpT3pntCTRmeasure::execute()
{
    // The result is ignored on purpose of the flow: the report depends on the stored radius, not
    // on the drawing.
    showThreePointCircle();
    if (radius < 0) return false;
    char16_t length[64];
    msgLog.formatMeasureTo(radius, length, 64, 1);
    const SpTwstr where(msgLog.formatPointInLcs(centre));
    msgLog.appendText(formatMessage(kMsgCircleAt, where.buffer, length));
    msgLog.endLine();
    return false;
}
