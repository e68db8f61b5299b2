// The cross-section operations: Enter XYZ (a typed point and normal) opens the cross-section
// dialog as the operation's last argument, which stays current until Done or Cancel; the open
// dialog's controls by id, and the closing of the section plane.
#pragma once
#include "display/pick/SpToper.h"
#include "operations/section/SpTclipDIALOG.h"

#include <memory>
#include <string>

class SpTclipOPER : public SpToper {
public:
    SpTclipOPER(int32_t titleId, int32_t argumentCount) : SpToper(titleId, argumentCount) {}
    ~SpTclipOPER() override;
    // True when Done added curves: the model's display list is rebuilt.
    bool execute() override { return modelChanged != 0; }

    uint8_t modelChanged = 0;
    std::unique_ptr<SpTclipDIALOG> dialog;
};

// "Show Cross-Section Plane by Entering Plane Point and Normal": six typed values (point and
// direction in the active system), then the dialog.
class SpTclipPLANEenterXYZ : public SpTclipOPER {
public:
    SpTclipPLANEenterXYZ();
};

// The open cross-section dialog, or null.
SpTclipDIALOG* activeCrossSectionDialog();
// Closes the open cross-section dialog with what it created and not added (nothing when none).
void closeSectionPlane();
// A control of the open dialog by id; Done also finishes the operation. False with the reason
// when no dialog is open or the id is none of its buttons.
bool pressCrossSectionButton(int32_t id, std::string& reason);

// Enter XYZ ... of the XSection Plane menu (33027).
void startCrossSectionXYZ();
void registerSectionPlaneCommands();
