// Placement frames, text lines and arrow leaders of the radius, angular, point and ordinate
// dimensions, and their entry into the model once built.
#include "measure/DimensionPlacement.h"

#include "display/ViewState.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/WindowPorts.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGENinfo.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/ScriptPicks.h"

#include <algorithm>

// Supplies the shared geometry of dimension placement: local frames, text and arrow settings, and
// the click that fixes a label's place and orientation. toFrame takes the offset from the origin
// and projects it on the three axes, so its results are true lengths only when the axes are
// perpendicular unit vectors. clickOfRecord and setRecordClick copy a click out of and into a
// generation record. The view functions use the live window when there is one and otherwise fall
// back on headless values, so dimensions can be built without a display.
void SpTplacementFRAME::toFrame(const double* P, double* out) const
{
    const double d[3] = {P[0] - origin[0], P[1] - origin[1], P[2] - origin[2]};
    out[0] = dotProduct(d, x, 3);
    out[1] = dotProduct(d, y, 3);
    out[2] = dotProduct(d, z, 3);
}

SpTplacementFRAME::SpTplacementFRAME(const double* at, const double* xAxis, const double* yAxis)
{
    assign3(origin, at);
    assign3(x, xAxis);
    assign3(y, yAxis);
    // z is derived from x and y, so the order of the axes matters: swapping them turns z round.
    crossProduct(z, x, y);
}

SpTviewMATRIX SpTplacementFRAME::matrix() const
{
    // The matrix is built from twelve numbers in this order: origin, x, y, z.
    double frame[12];
    std::copy(origin, origin + 3, frame);
    std::copy(x, x + 3, frame + 3);
    std::copy(y, y + 3, frame + 6);
    std::copy(z, z + 3, frame + 9);
    return SpTviewMATRIX(frame, false);
}

bool frameAroundAxis(const double* main, const double* second, double* x, double* y)
{
    // main is copied because the completion works on its arguments, and the caller's vector must
    // stay as it was. x starts as second; on false, x and y are not a usable frame.
    double a[3] = {main[0], main[1], main[2]};
    std::copy(second, second + 3, x);
    return completeOrthonormalFrame(a, x, y) == kVecOk;
}

SpTtextSTRING dimensionTextLine(const SpTdimTEXTinfo& info, int32_t font)
{
    SpTtextSTRING line;
    line.text = info.text;
    line.pointSize = info.textSize;
    line.font = font;
    line.height = info.textHeight;
    // The width is measured last, from the text, size, font and height set above.
    line.width = line.currentWidth();
    return line;
}

void initDimArrowLeader(SpTdbLEADERdata& leader, const SpTdimTEXTinfo& info)
{
    leader.arrowAtFirst = 1;
    leader.arrowAtSecond = leader.arrowAtLast = 0;
    leader.arrows[0] = {kArrowTriangle, info.arrowLength, info.arrowWidth};
}

// Normally the model size; an arrow longer than the model takes over with ten times its length.
// Size 100 and arrow 3 give 100, size 2 and arrow 5 give 50.
double dimensionPlacementTolerance(const SpTdimTEXTinfo& info)
{
    const double extent = docData.modelSize;
    return info.arrowLength > extent ? 10.0 * info.arrowLength : extent;
}

SpTdbDIMENSION* adoptDimension(SpTdbDIMENSION* built, SpTdbMODEL* owner)
{
    // Without an owner the dimension comes back unnamed and in no model, and a failed build passes
    // through as null.
    if (!built || !owner) return built;
    owner->addEntity(built);
    built->setName(&owner->names, nullptr);
    return built;
}

SpTclickREC clickOfRecord(const SpTdimGENinfo& record)
{
    SpTclickREC click;
    assign3(click.label, record.labelPoint);
    assign3(click.view, record.viewDirection);
    assign3(click.up, record.screenUp);
    return click;
}

void setRecordClick(SpTdimGENinfo& record, const SpTclickREC& click)
{
    assign3(record.labelPoint, click.label);
    assign3(record.viewDirection, click.view);
    assign3(record.screenUp, click.up);
}

void currentViewAxes(double* D, double* up)
{
    double mid[3], screenUp[3];
    if (windowPorts.view) {
        PickMatrices matrices;
        matrices.capture();
        // When the unprojection fails, control falls through to the headless record. up may be
        // null if only the direction is wanted.
        if (unprojectPickRay(0, 0, matrices, D, mid, screenUp)) {
            if (up) std::copy(screenUp, screenUp + 3, up);
            return;
        }
    }
    double record[11];
    headlessClickRecord(0, 0, record);
    std::copy(record + 3, record + 6, D);
    if (up) std::copy(record + 6, record + 9, up);
}

bool clickAtWindow(int32_t x, int32_t y, SpTclickREC& click)
{
    if (glWindowContext.viewWindow) {
        PickMatrices matrices;
        matrices.capture();
        // Window y counts from the top and the unprojection from the bottom: with a viewport
        // height of 600, y 10 becomes 590. A failure here is returned, not replaced by headless
        // values.
        return unprojectPickRay(x, matrices.viewport[3] - y, matrices, click.view, click.label, click.up);
    }
    double record[11];
    headlessClickRecord(x, y, record);
    std::copy(record, record + 3, click.label);
    std::copy(record + 3, record + 6, click.view);
    std::copy(record + 6, record + 9, click.up);
    return true;
}

void viewClientSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    glWindowContext.clientSize(width, height);
    // Without a view window the size just asked for is replaced by the fixed headless size, so the
    // drag margin still has a view to work with.
    if (glWindowContext.viewWindow) return;
    width = kHeadlessViewWidth;
    height = kHeadlessViewHeight;
}
