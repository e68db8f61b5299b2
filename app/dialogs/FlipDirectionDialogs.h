// Reversing a direction shown as an arrow in the view: the modeless "Flip Direction" dialog (182)
// that serves an operation's argument after a plane or normal pick, and the modal one (198) an
// operation runs inside its computation.
#pragma once
#include <wx/dialog.h>

#include <cstdint>

class SpToper;
class SpTmodalessMETHOD;

// Reverses the direction the operation's previous argument holds (a plane or surface-normal
// argument: its method's normal and the second item of its results) and shows the arrow again
// in place of the old one. False, nothing changed, when that argument holds no direction.
bool flipPreviousDirection(SpToper* operation);

class SpTFlipDirectionDlg : public wxDialog {
public:
    enum : int32_t { kFlipId = 1206, kDoneId = 1 };
    SpTFlipDirectionDlg(wxWindow* parent, SpToper* operation);
    ~SpTFlipDirectionDlg() override;

    SpToper* operation;

private:
    void done();
};

// The open dialog, or null.
extern SpTFlipDirectionDlg* theFlipDirectionDialog;

// The typed-input callbacks of an argument served by the modeless dialog: open shows the
// existing dialog or makes one for the operation (parented to the view), state 1 disables it and
// state 0 destroys it.
void openFlipDirectionDialog(SpToper* operation);
void flipDirectionDialogState(uint8_t state, SpTmodalessMETHOD* method);
// The view the modeless dialog is parented to (the window sets it).
extern wxWindow* flipDialogParent;

// Shows a one-sided arrow at the point along the direction; Flip Direction toggles the flag,
// reverses the stored direction and redraws the arrow; Done closes. The caller reads the flag.
class SpTFlipDirModelDlg : public wxDialog {
public:
    enum : int32_t { kFlipId = 1207, kDoneId = 1 };
    SpTFlipDirModelDlg(const double point[3], const double direction[3], wxWindow* parent);
    void flip();

    uint8_t flipped = 0;
    double point[3];
    double direction[3];
};

// Runs the modal dialog over the view for an operation that asks while it computes: 1 when the
// user flipped the direction, else 0; the arrow along the direction chosen stays shown. The test
// drive answers it ahead with "flip" or 1207 (Flip Direction once, then Done), or "ok" or 1 (Done).
int32_t askFlipsInWindow(const double* origin, const double* direction);
