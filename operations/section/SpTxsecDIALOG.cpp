// The clipping-plane dialog's controls: the typed offset with its range refusals, flip, show and
// hide, and clipping on and off.
#include "operations/section/SpTxsecDIALOG.h"

#include "display/ViewState.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"

namespace {

void redraw()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

} // namespace

SpTxsecDIALOG::SpTxsecDIALOG(const SpTboxREC& displayed, const double* point, const double* normal)
{
    setupSectionPlane(record, displayed, point, normal, toleranceSettings.computationalAccuracy, 1);
    record.dialog = this;
}

bool SpTxsecDIALOG::hasButton(int32_t id)
{
    switch (id) {
    case kXsecUpdatePlane: case kXsecShowPlane: case kXsecHidePlane: case kXsecFlip: case kXsecDone:
    case kXsecClip: case kXsecDoNotClip: return true;
    default: return false;
    }
}

void SpTxsecDIALOG::updatePlane()
{
    double bound = 0.0;
    const int32_t refusal = setPlaneOffset(record, offset, &bound);
    if (refusal && windowPorts.messages)
        windowPorts.messages->showWarning(formatMessage(refusal, msgLog.formatMeasure(bound, 1)).text());
    offset = planeOffset(record);
    redraw();
}

bool SpTxsecDIALOG::pressButton(int32_t id)
{
    switch (id) {
    case kXsecUpdatePlane: updatePlane(); return true;
    case kXsecShowPlane: planeShown = 0; break;
    case kXsecHidePlane: planeShown = 1; break;
    case kXsecFlip:
        flipSectionPlane(record);
        offset = -offset;
        break;
    case kXsecClip:
    case kXsecDoNotClip: {
        const uint8_t on = id == kXsecClip;
        if (record.clipping == on) return true;
        record.clipping = on;
        clip = on ? 0 : 1;
        // The renderer clips while the active plane is set.
        glWindowContext.activeClipPlane = on ? record.plane : nullptr;
        break;
    }
    default: return false;
    }
    redraw();
    return true;
}
