// The point measures: where a picked point lies, and the distance between two.
#include "measure/SpTptMEASURE.h"

#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "measure/MeasureFrame.h"

namespace {

constexpr int32_t kPromptLocation = 62426;
constexpr int32_t kPromptDistance = 62427;

// One argument of point and vertex picks, transparent as every measure.
void declarePointPicks(SpToper& operation, int32_t maximum, int32_t prompt)
{
    operation.transparent = 1;
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(new SpTpickALLptVTXmethod(maximum, loadString(prompt), false));
    operation.addArg(method.get());
}

} // namespace

SpTptMEASURE::SpTptMEASURE() : SpToper(kTitlePointLocation, 1)
{
    declarePointPicks(*this, 1, kPromptLocation);
}

bool SpTptMEASURE::execute()
{
    const SpTargLIST* inputs = results(0);
    if (!inputs || inputs->count == 0) return false;
    const auto* item = static_cast<const SpTentARGitem*>(inputs->items[inputs->count - 1]);
    double point[3] = {0, 0, 0};
    pickedPointLocation(item, pickedItemPath(*this, 0, 0), point);
    msgLog.appendText(formatMessage(kMsgLocatedAt, msgLog.formatPickedItemLabel(item)));
    msgLog.appendText(u" ").appendPointInLcs(point);
    msgLog.endLine();
    return false;
}

SpTptDISTmeasure::SpTptDISTmeasure() : SpToper(kTitleTwoPointDistance, 1)
{
    declarePointPicks(*this, 2, kPromptDistance);
}

bool SpTptDISTmeasure::execute()
{
    double first[3], second[3];
    if (!reportTwoPointDistance(*this, first, second)) return false;
    double view[3] = {0, 0, -1};
    viewDirectionUnderCursor(view);
    const double segment[3] = {second[0] - first[0], second[1] - first[1], second[2] - first[2]};
    double u[3];
    crossProduct(u, segment, view);
    double length = 0.0;
    normalizeVectorLength(u, u, &length, 3);
    // Along the line of sight: any offset across the view serves.
    if (length < zeroTolerance()) perpendicularUnitVector(view, u);
    addAlignedDimensionLine(second, first, u);
    return false;
}
