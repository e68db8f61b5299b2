// The stitch dialogs' actions: tolerances in, one pass, and the pass accepted or rejected.
#include "repair/StitchDialogs.h"

#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringText.h"
#include "operations/framework/WaitCursor.h"
#include "repair/StitchDrawing.h"
#include "repair/StitchOperations.h"

#include <cerrno>
#include <cstdlib>
#include <string>

// Runs a stitch operation's tolerance dialog and result dialog as two heap objects held in the
// globals below, with their windows reached only through an optional port. A pass starts in
// stitchNow: if one-sided edges remain, the result dialog opens over the disabled tolerance
// dialog, otherwise the result is applied at once and the argument ends. Accepting applies the
// result and closes both dialogs, while rejecting makes a new request and goes back to the
// tolerance dialog. The constructors register the objects in the globals and the destructors clear
// them, so a method that closes its own dialog must not touch its members afterwards.
SpTstitchDIALOGport* stitchDialogPort = nullptr;
SpTstitchDIALOG1* stitchToleranceDialog = nullptr;
SpTstitchDIALOG2* stitchResultDialog = nullptr;

namespace {

enum : int32_t {
    kFailedPass = 62454,
    kVertexTooSmall = 62488,
    kEdgeTooSmall = 62489,
    kSolidsCreated = 62850,
};

// Smallest tolerance the dialogs accept, and the largest an edit takes.
constexpr double kSmallestTolerance = 1e-12;
constexpr double kLargestTolerance = 1e10;

void warn(int32_t id)
{
    if (windowPorts.messages) windowPorts.messages->showWarning(loadStringOrEmpty(id));
}

void redrawView()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

void portShow(int32_t dialog)
{
    if (stitchDialogPort) stitchDialogPort->show(dialog);
}

void portEnable(int32_t dialog, bool enabled)
{
    if (stitchDialogPort) stitchDialogPort->enable(dialog, enabled);
}

// Takes the open-edge item off the overlay list.
void removeStitchDrawing()
{
    SpTdrawITEMlist& list = displaySettings.overlayDrawItems;
    // Runs from the back, so removeAt cannot shift an entry that is still to be visited.
    for (int32_t i = list.count - 1; i >= 0; --i) {
        if (!list.items[i] || list.items[i]->kind != kItemStitchEdges) continue;
        SpTdrawITEM* item = list.items[i];
        list.removeAt(i);
        SpTrCOUNT::release(item);
    }
}

SpTwstr decimal(int32_t n)
{
    return SpTwstr::fromUtf8(std::to_string(n));
}

// A float edit: the number its whole text makes, inside the dialog's range.
bool readTolerance(const char16_t* text, float& out)
{
    // Null text counts as empty and is refused just below.
    const std::string narrow = SpTwstr(text ? text : u"").toUtf8();
    if (narrow.empty()) return false;
    char* end = nullptr;
    // strtod sets errno only on a range error and does not clear it, so an old value would reject
    // a good number.
    errno = 0;
    const double v = std::strtod(narrow.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // The whole text must be a number apart from trailing blanks: "0.01 " passes, while "0.01x"
    // stops at the x and fails. Text of blanks alone gets through here as 0 and fails the range
    // test.
    if (errno != 0 || !end || *end != '\0') return false;
    // Written as a negated range so that NaN, which strtod can parse and which fails both
    // comparisons, is refused too.
    if (!(v >= kSmallestTolerance && v <= kLargestTolerance)) return false;
    out = float(v);
    return true;
}

// Closing the tolerance dialog ends the pass; the operation's last argument then completes.
void finishStitchArgument()
{
    // This deletes both dialog objects, so nextArgument runs with both globals null. A dialog
    // method that calls this function must do so last.
    closeStitchToleranceDialog(false);
    operationManager.nextArgument();
}

} // namespace

// ---- the tolerance dialog ----------------------------------------------------------------

SpTstitchDIALOG1::SpTstitchDIALOG1(SpTstitchBASE* op) : operation(op)
{
    // The vertex tolerance comes first because the default edge tolerance is derived from it. A
    // polygon stitch gets a fixed 1.0 for the edges, which passes the minimum check in stitchNow.
    vertexTolerance = float(op->defaultVertexTolerance());
    edgeTolerance = op->isPolygonStitch() ? 1.0f : float(op->defaultEdgeTolerance(vertexTolerance));
    stitchToleranceDialog = this;
}

SpTstitchDIALOG1::~SpTstitchDIALOG1()
{
    // Clears the global only if it still names this object, so that another registered dialog is
    // kept.
    if (stitchToleranceDialog == this) stitchToleranceDialog = nullptr;
}

SpTwstr SpTstitchDIALOG1::countText() const
{
    return decimal(operation->countOneSidedEdges());
}

bool SpTstitchDIALOG1::edgeToleranceEnabled() const
{
    return !operation->isPolygonStitch();
}

bool SpTstitchDIALOG1::exchangeData(const char16_t* vertexText, const char16_t* edgeText)
{
    // Both texts are read into locals first, so a bad edge text cannot leave a new vertex
    // tolerance beside the old edge tolerance. For a polygon stitch the edge text is ignored and
    // the stored value stays.
    float v = 0.0f, e = 0.0f;
    if (!readTolerance(vertexText, v)) return false;
    if (edgeToleranceEnabled() && !readTolerance(edgeText, e)) return false;
    vertexTolerance = v;
    if (edgeToleranceEnabled()) edgeTolerance = e;
    return true;
}

void SpTstitchDIALOG1::useDefaultTolerance()
{
    vertexTolerance = float(operation->defaultVertexTolerance());
    edgeTolerance = float(operation->defaultEdgeTolerance(vertexTolerance));
    if (stitchDialogPort) stitchDialogPort->refresh(kStitchToleranceDialog);
}

void SpTstitchDIALOG1::stitchNow()
{
    if (vertexTolerance < kSmallestTolerance) {
        warn(kVertexTooSmall);
        return;
    }
    if (edgeTolerance < kSmallestTolerance) {
        warn(kEdgeTooSmall);
        return;
    }
    SpTstitchBASE* op = operation;
    bool stitched = false;
    {
        // The inner block ends the wait cursor before a warning or the result dialog appears.
        SpTwaitCURSOR wait;
        stitched = op->stitchPass(vertexTolerance, edgeTolerance);
    }
    if (!stitched) {
        warn(kFailedPass);
        // The dialog stays open with a new request, so the user can change the tolerances and
        // press the button again.
        op->makeStitchRequest();
        return;
    }
    const int32_t remaining = op->countOneSidedEdges();
    if (remaining > 0) {
        // The constructor stores the object in stitchResultDialog, which keeps it until
        // closeStitchResultDialog deletes it.
        new SpTstitchDIALOG2(op, remaining);
        enabled = false;
        portEnable(kStitchToleranceDialog, false);
        portShow(kStitchResultDialog);
        redrawView();
        return;
    }
    // With no one-sided edge left there is nothing to decide, so the result is applied without
    // asking.
    const int32_t bodies = op->applyStitchResult();
    if (!op->isPolygonStitch()) {
        msgLog.appendInfoTag().appendText(formatMessage(kSolidsCreated, decimal(bodies).text()));
        msgLog.endLine();
    }
    // Deletes this dialog, so it has to stay the last statement.
    finishStitchArgument();
}

void SpTstitchDIALOG1::cancel()
{
    operationManager.cancel(nullptr);
}

// ---- the result dialog -------------------------------------------------------------------

SpTstitchDIALOG2::SpTstitchDIALOG2(SpTstitchBASE* op, int32_t n) : operation(op), count(n)
{
    // An older result dialog must go before the new item is appended, because its destructor takes
    // every stitch-edge item off the overlay list.
    delete stitchResultDialog;
    stitchResultDialog = this;
    SpTdrawITEM* item = nullptr;
    if (op->isPolygonStitch() && op->polygonState)
        item = new SpTdrawSTITCHpoly(*op->polygonState);
    else if (op->request)
        item = new SpTdrawSTITCH(*op->request);
    if (item) appendDrawItem(displaySettings.overlayDrawItems, item);
}

SpTstitchDIALOG2::~SpTstitchDIALOG2()
{
    if (stitchResultDialog == this) stitchResultDialog = nullptr;
    // After an accept or reject the item is already gone and this finds nothing; it matters when
    // the dialog is closed in another way.
    removeStitchDrawing();
}

SpTwstr SpTstitchDIALOG2::countText() const
{
    return decimal(count);
}

void SpTstitchDIALOG2::acceptResults()
{
    // The drawing goes before the result is applied, because its display list can call the lists
    // of model edges.
    removeStitchDrawing();
    operation->applyStitchResult();
    if (stitchToleranceDialog) stitchToleranceDialog->enabled = true;
    portEnable(kStitchToleranceDialog, true);
    // Closes both dialogs and so deletes this object; the operation must be used before this
    // point.
    finishStitchArgument();
}

void SpTstitchDIALOG2::rejectResults()
{
    removeStitchDrawing();
    if (stitchToleranceDialog) stitchToleranceDialog->enabled = true;
    portEnable(kStitchToleranceDialog, true);
    // Has to come before the close, which deletes this object and with it the operation member.
    // The redraw after it uses no member.
    operation->makeStitchRequest();
    closeStitchResultDialog();
    redrawView();
}

// ---- creating and closing ------------------------------------------------------------------

void createStitchToleranceDialog(SpTstitchBASE* operation)
{
    // Closes dialogs left from an earlier operation, so there is one tolerance dialog at most.
    closeStitchToleranceDialog(false);
    new SpTstitchDIALOG1(operation);
}

void closeStitchResultDialog()
{
    if (!stitchResultDialog) return;
    if (stitchDialogPort) stitchDialogPort->destroy(kStitchResultDialog);
    // The destructor sets the global back to null.
    delete stitchResultDialog;
}

void closeStitchToleranceDialog(bool disableOnly)
{
    if (!stitchToleranceDialog) return;
    if (disableOnly) {
        if (stitchResultDialog)
            portEnable(kStitchResultDialog, false);
        else {
            stitchToleranceDialog->enabled = false;
            portEnable(kStitchToleranceDialog, false);
        }
        return;
    }
    // The result dialog depends on the tolerance dialog below it, so it closes first.
    closeStitchResultDialog();
    if (stitchDialogPort) stitchDialogPort->destroy(kStitchToleranceDialog);
    delete stitchToleranceDialog;
}

void openStitchDialogs(SpTstitchBASE* operation)
{
    if (stitchToleranceDialog) {
        // Back from a suspension: the dialog that was in use comes back.
        if (stitchResultDialog) {
            portShow(kStitchResultDialog);
            return;
        }
        // Undoes the disabling done when the operation was suspended.
        stitchToleranceDialog->enabled = true;
        portShow(kStitchToleranceDialog);
        return;
    }
    auto* autoStitch = dynamic_cast<SpTautoSTITCHpick*>(operation);
    auto* polygons = dynamic_cast<SpTpickpolySTITCH*>(operation);
    // A failed prepare leaves no dialog behind, so a later call starts again from here.
    if (autoStitch && !autoStitch->prepare()) return;
    if (polygons && !polygons->prepare()) return;
    createStitchToleranceDialog(operation);
    portShow(kStitchToleranceDialog);
}

void stitchDialogState(uint8_t state)
{
    closeStitchToleranceDialog(state == 1);
}

bool stitchDialogHasButton(int32_t id)
{
    // The result dialog hides the tolerance dialog's buttons: while it is open, 1199 is refused
    // and 2 means reject, whereas 2 otherwise means cancel.
    if (stitchResultDialog) return id == kStitchAccept || id == kStitchCancelOrReject;
    if (stitchToleranceDialog)
        return id == kStitchUseDefault || id == kStitchNow || id == kStitchCancelOrReject;
    return false;
}

bool pressStitchDialogButton(int32_t id, std::string& reason)
{
    // After this check the final else branches below can only mean kStitchCancelOrReject.
    if (!stitchDialogHasButton(id)) {
        reason = "no stitch dialog has button " + std::to_string(id);
        return false;
    }
    if (stitchResultDialog) {
        if (id == kStitchAccept)
            stitchResultDialog->acceptResults();
        else
            stitchResultDialog->rejectResults();
        return true;
    }
    if (id == kStitchUseDefault)
        stitchToleranceDialog->useDefaultTolerance();
    else if (id == kStitchNow)
        stitchToleranceDialog->stitchNow();
    else
        stitchToleranceDialog->cancel();
    return true;
}
