// The plane controls of both section dialogs.
#include "operations/section/SectionPlaneControls.h"

#include "display/DisplaySettings.h"
#include "display/SectionPlaneItems.h"
#include "display/ViewState.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTcolor.h"
#include "operations/section/SpTclipPLANErec.h"

SpTsectionWINDOWport* sectionWindowPort = nullptr;

namespace {

constexpr int32_t kChoosePlaneColor = 62349;
constexpr int32_t kPlaneColorLabel = 62350;
// The plane item's colour-table entry is matched this closely.
constexpr double kPlaneColorTolerance = 0.01;

} // namespace

void redrawSectionView()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

void refreshSectionWindow()
{
    if (sectionWindowPort) sectionWindowPort->refresh();
}

// An unchanged position returns before anything is touched, the offset included. Otherwise the
// offset is read back from the moved record, so field and plane agree.
bool slidePlane(SpTclipPLANErec& record, int32_t position, double& offset)
{
    if (position == record.slider) return false;
    movePlaneBySlider(record, position);
    offset = planeOffset(record);
    return true;
}

// The offset goes in as the wish and comes out as the plane's actual place, accepted or not. A
// refusal is a message id, with zero for none, and the bound is formatted into its text.
bool placePlaneAtOffset(SpTclipPLANErec& record, double& offset)
{
    double bound = 0.0;
    const int32_t refusal = setPlaneOffset(record, offset, &bound);
    if (refusal && windowPorts.messages)
        windowPorts.messages->showWarning(formatMessage(refusal, msgLog.formatMeasure(bound, 1)).text());
    offset = planeOffset(record);
    return refusal == 0;
}

void flipPlane(SpTclipPLANErec& record, double& offset)
{
    flipSectionPlane(record);
    offset = -offset;
    redrawSectionView();
}

void setPlaneShown(const SpTclipPLANErec& record, int32_t& shown, int32_t value)
{
    shown = value;
    if (value == 0) showPlaneItem(record);
    else hidePlaneItem();
}

void showPlaneItem(const SpTclipPLANErec& record)
{
    if (findOverlayDrawItem(kItemSectionPlane)) return;
    insertOverlayItemFirst(new SpTdrawCLIPLANE(&record));
    redrawSectionView();
}

void hidePlaneItem()
{
    if (removeLastOverlayItem(kItemSectionPlane)) redrawSectionView();
}

// Any non-zero flag counts as on. The renderer is given the record's own plane, not a copy, so the
// record must stay alive and in place while clipping is on.
bool setClipping(SpTclipPLANErec& record, bool on)
{
    if (bool(record.clipping) == on) return false;
    record.clipping = on ? 1 : 0;
    // The renderer specifies and enables clip plane 0 while this is set.
    glWindowContext.activeClipPlane = on ? record.plane : nullptr;
    redrawSectionView();
    return true;
}

void changePlaneColor()
{
    float chosen[4];
    if (!sectionWindowPort || !sectionWindowPort->chooseColor(sectionPlaneColor, chosen, loadString(kChoosePlaneColor),
                                                              loadString(kPlaneColorLabel), true))
        return;
    // Without a plane item on display the choice is only remembered, and no redraw is needed.
    auto* item = static_cast<SpTdrawCLIPLANE*>(findOverlayDrawItem(kItemSectionPlane));
    if (!item) {
        std::copy(chosen, chosen + 4, sectionPlaneColor);
        return;
    }
    SpTcolor* entry = findOrAddColor(chosen[0], chosen[1], chosen[2], kPlaneColorTolerance, chosen[3]);
    item->setColor(entry);
    // The table may return an existing entry slightly off the choice. Taking the colour back from
    // the entry keeps later items equal to the one shown.
    sectionPlaneColor[0] = entry->red;
    sectionPlaneColor[1] = entry->green;
    sectionPlaneColor[2] = entry->blue;
    sectionPlaneColor[3] = entry->alpha;
    redrawSectionView();
}
