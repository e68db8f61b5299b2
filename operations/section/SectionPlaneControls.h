// The plane controls both section dialogs share (show and hide the plane, clip or not, the plane's
// colour) and the port through which the dialogs' windows hear of the plane: opened, changed,
// closed, enabled. A batch run has no window: the port is null.
#pragma once
#include <cstdint>

struct SpTclipPLANErec;

class SpTsectionWINDOWport {
public:
    // The window of the open section plane's dialog (kind 0 cross-section, 1 clipping plane).
    virtual void open(int32_t kind) = 0;
    // Before the dialog's state goes.
    virtual void close() = 0;
    // The dialog's values changed: the controls show them again.
    virtual void refresh() = 0;
    virtual void enable(bool on) = 0;
    // The offset field's number, as Update Plane reads it; false (the refusal shown) when the
    // field holds none.
    virtual bool readOffset(double& value) = 0;
    // The colour chooser (with the translucency slider or without); true with the colour on OK.
    virtual bool chooseColor(const float in[4], float out[4], const char16_t* caption, const char16_t* label,
                             bool translucency) = 0;

protected:
    ~SpTsectionWINDOWport() = default;
};
extern SpTsectionWINDOWport* sectionWindowPort;

// The slider at a position from 0 to 100: the plane there and the offset field showing it; false
// when the slider did not move.
bool slidePlane(SpTclipPLANErec& record, int32_t position, double& offset);
// Update Plane: the plane to the typed offset, or the refusal shown; the field then shows where
// the plane is. False when refused.
bool placePlaneAtOffset(SpTclipPLANErec& record, double& offset);
// Flip: the other side clipped, the plane where it was, the offset field negated; a redraw.
void flipPlane(SpTclipPLANErec& record, double& offset);
// Show (0) or Hide Plane (1) with its radio value.
void setPlaneShown(const SpTclipPLANErec& record, int32_t& shown, int32_t value);
// A plane item first on the overlay draw list unless one is there; then a redraw.
void showPlaneItem(const SpTclipPLANErec& record);
// The last plane item goes; then a redraw.
void hidePlaneItem();
// Clip plane 0 on or off for the model; false (nothing done) when it already is.
bool setClipping(SpTclipPLANErec& record, bool on);
// Change Plane Color: the chooser with translucency from the plane colour; confirmed, the plane
// item takes the colour-table entry of the choice and new items take its colour.
void changePlaneColor();
// Tells the open dialog's window that values changed.
void refreshSectionWindow();
void redrawSectionView();
