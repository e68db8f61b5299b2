// The clipping-plane dialog's controls: the typed offset with its range refusals, flip, show and
// hide, and clipping on and off.
#include "operations/section/SpTxsecDIALOG.h"

#include "display/DisplaySettings.h"
#include "display/SectionPlaneItems.h"
#include "display/ViewState.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTtolerances.h"
#include "operations/section/SectionPlaneControls.h"

SpTxsecDIALOG::SpTxsecDIALOG(const SpTboxREC& displayed, const double* point, const double* normal)
{
    setupSectionPlane(record, displayed, point, normal, toleranceSettings.computationalAccuracy, 1);
    record.dialog = this;
    appendDrawItem(displaySettings.overlayDrawItems, new SpTdrawCLIPLANE(&record));
}

// The plane item draws from the record.
SpTxsecDIALOG::~SpTxsecDIALOG() { removeOverlayItems(kItemSectionPlane); }

bool SpTxsecDIALOG::hasButton(int32_t id)
{
    switch (id) {
    case kXsecUpdatePlane: case kXsecShowPlane: case kXsecHidePlane: case kXsecFlip: case kXsecPlaneColor:
    case kXsecDone: case kXsecClip: case kXsecDoNotClip: return true;
    default: return false;
    }
}

void SpTxsecDIALOG::updatePlane()
{
    placePlaneAtOffset(record, offset);
    redrawSectionView();
}

void SpTxsecDIALOG::moveSlider(int32_t position)
{
    if (slidePlane(record, position, offset)) redrawSectionView();
}

bool SpTxsecDIALOG::pressButton(int32_t id)
{
    switch (id) {
    case kXsecUpdatePlane: updatePlane(); return true;
    case kXsecShowPlane:
    case kXsecHidePlane: setPlaneShown(record, planeShown, id == kXsecHidePlane ? 1 : 0); return true;
    case kXsecFlip: flipPlane(record, offset); return true;
    case kXsecPlaneColor: changePlaneColor(); return true;
    case kXsecClip:
    case kXsecDoNotClip:
        clip = id == kXsecClip ? 0 : 1;
        setClipping(record, id == kXsecClip);
        return true;
    default: return false;
    }
}
