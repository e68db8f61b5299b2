// The point-location dimension: layout on the click ray, the leader and the coordinate text above
// or below the label, and the pick-and-click operation.
#include "measure/PointDimension.h"

#include "display/ViewExtents.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"
#include "measure/DimensionPlacement.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/picks/PickFrames.h"

#include <memory>

namespace {

// Turns a picked point and a label click into a dimension in stages. The layout finds the label
// position and axes in model space, and the build step converts them into a leader and a text line
// in the label's own frame. The generator formats the text, runs both and hands the result to its
// owner. The operation collects the picks as argument 0 and the click as argument 1, then calls
// the generator with the current model as owner. The build step reads text, label, axes and point
// from the layout, so all of them must be set before it runs.
constexpr int32_t kPromptPointLocation = 62405;
// The displayed box grows by this share of its size before the dimension is built.
constexpr double kWidenedBox = 0.15;

} // namespace

void layoutPointDim(SpTptDIMlayout& layout, const double* P, const SpTclickREC& click)
{
    assign3(layout.point, P);
    double distance = 0.0, t = 0.0;
    // When the projection fails, the label falls back to the clicked position itself, so the
    // layout still has an origin.
    if (projectPointOnLine(click.label, click.view, P, &distance, &t, layout.label) != kVecOk)
        assign3(layout.label, click.label);
    // The frame's normal is the reversed view direction, so the text faces the viewer. With view
    // (0, 0, -1) and up (0, 1, 0), the cross product gives right as (1, 0, 0).
    const double back[3] = {-click.view[0], -click.view[1], -click.view[2]};
    double right[3];
    crossProduct(right, click.view, click.up);
    frameAroundAxis(back, right, layout.xAxis, layout.yAxis);
}

void buildPointDim(SpTdbPOINTdimension& dimension, const SpTptDIMlayout& layout)
{
    const SpTplacementFRAME frame(layout.label, layout.xAxis, layout.yAxis);
    dimension.placement = frame.matrix();
    double P[3];
    frame.toFrame(layout.point, P);
    initDimArrowLeader(dimension.leader, layout.text);
    // Leader points are in frame coordinates, where the label is the origin. The depth P[2] is
    // dropped to keep the leader flat; after a successful projection it is zero up to rounding,
    // because the label is the foot of the perpendicular from the point.
    dimension.leader.appendPoint(P[0], P[1], 0.0);
    dimension.leader.appendPoint(0.0, 0.0, 0.0);
    SpTtextSTRING line = dimensionTextLine(layout.text, kDimensionFont);
    line.origin[0] = -line.width / 2.0;
    // Above the label when the point lies below it, below the label otherwise: away from the leader.
    line.origin[1] = P[1] < 0.0 ? line.height / 2.0 : -1.5 * line.height;
    dimension.texts.append(line);
}

SpTdbPOINTdimension* generatePointDim(const double* P, const SpTclickREC& click, SpTdbLCS* lcs, double textSize,
                                      SpTdbMODEL* owner)
{
    SpTptDIMlayout layout;
    formatPointDimText(layout.text, P, lcs, textSize);
    layoutPointDim(layout, P, click);
    std::unique_ptr<SpTdbPOINTdimension> built(new SpTdbPOINTdimension(nullptr, lcs, nullptr));
    buildPointDim(*built, layout);
    // The unique_ptr keeps hold of the dimension until the adoption has returned, and only then
    // gives it up.
    adoptDimension(built.get(), owner);
    return built.release();
}

SpTptLOCdim::SpTptLOCdim() : SpToper(kTitlePointLocationDim, 2)
{
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(
        new SpTpickALLptVTXmethod(1, loadString(kPromptPointLocation), false));
    addArg(method.get());
    addLabelClick(*this);
}

bool SpTptLOCdim::execute()
{
    const SpTargLIST* picks = results(0);
    SpTclickREC click;
    double P[3];
    if (!picks || picks->count < 1 || !readClick(*this, 1, click)) return false;
    // Only the newest pick is dimensioned; earlier ones are ignored.
    const int32_t last = picks->count - 1;
    if (!pickedPointLocation(static_cast<const SpTentARGitem*>(picks->items[last]), pickedItemPath(*this, 0, last), P))
        return false;
    // The view box is measured before the dimension exists, so it describes the display without
    // the new leader and text.
    SpTboxREC shown;
    computeViewExtents(shown);
    inflateBox(&shown, kWidenedBox);
    SpTdbDIMENSION* dimension = generatePointDim(P, click, getActiveLcs(), -1, docData.currentModel);
    finishNewDimension(dimension, nullptr, new SpTptDIMgenINFO(P, click.label, click.view, click.up), shown);
    return false;
}

void registerPointDimensionCommands()
{
    registerDimensionOperation<SpTptLOCdim>(kCmdPointLocationDim, kTitlePointLocationDim);
}
