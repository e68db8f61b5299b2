// The two modeless stitch dialogs without their windows: the tolerance dialog (179), where the
// tolerances are entered and one stitch pass is run, and the result dialog (180), which shows the
// one-sided edges left and accepts or rejects the pass. The window draws them through a port.
#pragma once
#include "foundation/SpTstr.h"

#include <cstdint>
#include <string>

class SpTdrawITEM;
class SpTstitchBASE;

enum SpTstitchDIALOGid : int32_t {
    kStitchToleranceDialog = 179,
    kStitchResultDialog = 180,
    kStitchUseDefault = 1194,
    kStitchVertexEdit = 1195,
    kStitchEdgeEdit = 1196,
    kStitchCount = 1198,
    kStitchNow = 1199,
    kStitchRemainingCount = 1201,
    kStitchEdgeLabel = 1252,
    kStitchAccept = 1,
    // Cancel in the tolerance dialog, Reject Results in the result dialog.
    kStitchCancelOrReject = 2,
};

// The dialogs' windows, filled by the window; unset, the dialogs live without one (batch runs).
class SpTstitchDIALOGport {
public:
    // Creates the window on first use (from the dialog record), shows and enables it.
    virtual void show(int32_t dialogId) = 0;
    virtual void enable(int32_t dialogId, bool enabled) = 0;
    // Puts the record's values back into the controls.
    virtual void refresh(int32_t dialogId) = 0;
    virtual void destroy(int32_t dialogId) = 0;

protected:
    ~SpTstitchDIALOGport() = default;
};
extern SpTstitchDIALOGport* stitchDialogPort;

class SpTstitchDIALOG1 {
public:
    explicit SpTstitchDIALOG1(SpTstitchBASE* operation);
    ~SpTstitchDIALOG1();
    SpTstitchDIALOG1(const SpTstitchDIALOG1&) = delete;
    SpTstitchDIALOG1& operator=(const SpTstitchDIALOG1&) = delete;

    // Control 1198's text: the operation's one-sided edge count.
    SpTwstr countText() const;
    // The polygon stitch uses the vertex tolerance only.
    bool edgeToleranceEnabled() const;
    // The edits' texts into the tolerances: each a number between 1e-12 and 1e10, else false
    // with the tolerances unchanged.
    bool exchangeData(const char16_t* vertexText, const char16_t* edgeText);
    void useDefaultTolerance();
    // One pass at the tolerances; the dialog may be gone afterwards.
    void stitchNow();
    void cancel();

    SpTstitchBASE* operation; // not owned
    float edgeTolerance = 0.0f;
    float vertexTolerance = 0.0f;
    bool enabled = true;
};

class SpTstitchDIALOG2 {
public:
    SpTstitchDIALOG2(SpTstitchBASE* operation, int32_t count);
    ~SpTstitchDIALOG2();
    SpTstitchDIALOG2(const SpTstitchDIALOG2&) = delete;
    SpTstitchDIALOG2& operator=(const SpTstitchDIALOG2&) = delete;

    SpTwstr countText() const;
    // Both end the dialog.
    void acceptResults();
    void rejectResults();

    SpTstitchBASE* operation; // not owned
    int32_t count;
};

// The open dialogs, or null.
extern SpTstitchDIALOG1* stitchToleranceDialog;
extern SpTstitchDIALOG2* stitchResultDialog;

void createStitchToleranceDialog(SpTstitchBASE* operation);
// Nothing without a tolerance dialog. disableOnly disables the result dialog when there is one,
// else the tolerance dialog; otherwise both dialogs close, the result dialog first.
void closeStitchToleranceDialog(bool disableOnly);
void closeStitchResultDialog();
// The stitch argument's callbacks: opening shows the dialogs (made on first use); the state
// byte is 1 when the operation is suspended, 0 when it is cancelled.
void openStitchDialogs(SpTstitchBASE* operation);
void stitchDialogState(uint8_t state);
// A button of the enabled stitch dialog, as the window's controls press them (the test drive);
// false with the reason when no stitch dialog has it.
bool stitchDialogHasButton(int32_t id);
bool pressStitchDialogButton(int32_t id, std::string& reason);
