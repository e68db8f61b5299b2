// The section-plane operations of the XSection Plane and Clipping Plane menus: the plane from the
// current view, a defined plane, a picked point with an axis, or a typed point and normal. A
// cross-section operation keeps its dialog as its last argument until Done or Cancel; a clipping
// one opens its dialog and ends. The open dialog's controls by id, and the closing of the plane.
#pragma once
#include "display/pick/SpToper.h"
#include "operations/section/SpTclipDIALOG.h"
#include "operations/section/SpTxsecDIALOG.h"

#include <memory>
#include <string>

class SpTdbLCS;

class SpTclipOPER : public SpToper {
public:
    SpTclipOPER(int32_t titleId, int32_t argumentCount) : SpToper(titleId, argumentCount) {}
    ~SpTclipOPER() override;
    // True when Done added curves: the model's display list is rebuilt.
    bool execute() override { return modelChanged != 0; }
    // The plane's point (false: the displayed box's centre) and unit normal from the arguments
    // before the dialog's.
    virtual bool planePoint(double* point, double* normal) const = 0;
    // The system whose XY plane the created items may be brought to; null for none.
    virtual const SpTdbLCS* outputSystem() const { return nullptr; }

    uint8_t modelChanged = 0;
    std::unique_ptr<SpTclipDIALOG> dialog;
};

// "Show Cross-Section Plane Centered at Current View": the plane across the view direction
// through the displayed box's centre.
class SpTclipPLANEcurrentVIEW : public SpTclipOPER {
public:
    SpTclipPLANEcurrentVIEW();
    bool planePoint(double* point, double* normal) const override;
};

// "Show Cross-Section Plane by Defining a Plane": the plane argument's point and normal.
class SpTclipPLANEdefinePLANE : public SpTclipOPER {
public:
    SpTclipPLANEdefinePLANE();
    bool planePoint(double* point, double* normal) const override;
};

// "Show Cross-Section Plane from a Point with X/Y/Z Axis as Normal" (axis 0, 1, 2): a picked
// point entity or vertex, the axis of the active system. With Z and an active system, the
// created items may be brought to that system's XY plane.
class SpTclipPLANEptAXIS : public SpTclipOPER {
public:
    explicit SpTclipPLANEptAXIS(int32_t axis);
    bool planePoint(double* point, double* normal) const override;
    const SpTdbLCS* outputSystem() const override;
    const int32_t axis;
};

// "Show Cross-Section Plane by Entering Plane Point and Normal": six typed values (point and
// direction in the active system), then the dialog.
class SpTclipPLANEenterXYZ : public SpTclipOPER {
public:
    SpTclipPLANEenterXYZ();
    bool planePoint(double* point, double* normal) const override;
};

// The Clipping Plane menu's operations: transparent, one input, the clipping-plane dialog made in
// execute; the model does not change.
class SpTxsecPLANEdefinePLANE : public SpToper {
public:
    SpTxsecPLANEdefinePLANE();
    bool execute() override;
};

class SpTxsecPLANEptAXIS : public SpToper {
public:
    explicit SpTxsecPLANEptAXIS(int32_t axis);
    bool execute() override;
    const int32_t axis;
};

class SpTxsecPLANEenterXYZ : public SpToper {
public:
    SpTxsecPLANEenterXYZ();
    bool execute() override;
};

// The open cross-section dialog, or null.
SpTclipDIALOG* activeCrossSectionDialog();
// The open clipping-plane dialog, or null.
SpTxsecDIALOG* activeClippingDialog();
// Closes the open section plane of either kind; a cross-section dialog goes with what it created
// and did not add (nothing happens when none is open).
void closeSectionPlane();
// True when an open section dialog has a control of that id.
bool sectionDialogHasButton(int32_t id);
// A control of the open dialog by id; Done also finishes the cross-section operation. False with
// the reason when no dialog is open or the id is none of its buttons.
bool pressSectionButton(int32_t id, std::string& reason);

// The XSection Plane menu: way 1 Current View, 2 Define A Plane, 3-5 point and X, Y, Z axis.
void startCrossSection(int32_t way);
void startCrossSectionXYZ();
// The Clipping Plane menu, the same ways.
void startClippingPlane(int32_t way);
void startClippingPlaneXYZ();
void registerSectionPlaneCommands();
