// The flip-direction dialogs and the reversal of an argument's direction.
#include "app/dialogs/FlipDirectionDialogs.h"

#include "app/frame/WindowPrompts.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/render/FrameRender.h"
#include "operations/picks/PlaneMethods.h"

#include <wx/button.h>
#include <wx/sizer.h>

// Lets the user turn round a direction that is drawn as an arrow. The modeless dialog, of which
// this pointer holds the open one, changes the previous argument of an operation in place and
// moves the operation manager on when done. The modal dialog turns its own copy and leaves a flag
// for the caller. Both redraw by removing the last cosmetic graphic and adding another, so the
// arrow to replace must be the last one added.
SpTFlipDirectionDlg* theFlipDirectionDialog = nullptr;
// While this is null, openFlipDirectionDialog makes no dialog and returns quietly.
wxWindow* flipDialogParent = nullptr;

namespace {

// The arrow shown last gives way to one along the new direction.
void replaceLastArrow(const double* point, const double* direction, bool oneSided)
{
    removeLastCosmetic();
    addVectorArrow(point, direction, oneSided);
    redrawView();
}

// The Done button's id 1 is the kDoneId of both dialogs; only the flip button's id differs between
// them.
wxBoxSizer* flipButtons(wxWindow* owner, int32_t flipId)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxButton(owner, flipId, "Flip Direction"), 0, wxEXPAND | wxALL, 4);
    column->Add(new wxButton(owner, 1, "Done"), 0, wxEXPAND | wxALL, 4);
    return column;
}

} // namespace

// Makes all its tests before the first change, so a false result leaves the argument whole.
bool flipPreviousDirection(SpToper* operation)
{
    if (!operation || operation->currentArg < 1) return false;
    const int32_t previous = operation->currentArg - 1;
    auto* method = dynamic_cast<SpTplaneRESULTmethod*>(operation->method(previous));
    SpTargLIST* items = operation->results(previous);
    // The test of the item's kind is what makes the static cast below valid.
    if (!method || !items || items->count < 2 || !items->items[1] || items->items[1]->kind != kItemRealArray) return false;
    auto* normal = static_cast<SpTdblaryARGitem*>(items->items[1]);
    if (normal->values.count < 3) return false;
    // The normal is held twice, in the method and in the results, and both copies are negated
    // together so that they keep agreeing.
    for (int i = 0; i < 3; ++i) {
        method->resultDirection[i] = -method->resultDirection[i];
        normal->values.items[i] = -normal->values.items[i];
    }
    replaceLastArrow(method->resultPoint, method->resultDirection, method->oneSidedArrow != 0);
    return true;
}

// ---- the modeless dialog -----------------------------------------------------------------

SpTFlipDirectionDlg::SpTFlipDirectionDlg(wxWindow* parent, SpToper* served)
    : wxDialog(parent, 182, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxCAPTION), operation(served)
{
    theFlipDirectionDialog = this;
    SetSizerAndFit(flipButtons(this, kFlipId));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { flipPreviousDirection(operation); }, kFlipId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { done(); }, kDoneId);
}

// Destroy deletes the window later, when another dialog may already have taken the pointer; the
// comparison keeps that one registered.
SpTFlipDirectionDlg::~SpTFlipDirectionDlg()
{
    if (theFlipDirectionDialog == this) theFlipDirectionDialog = nullptr;
}

void SpTFlipDirectionDlg::done()
{
    // The dialog goes first: moving on may open the next argument's dialogs.
    theFlipDirectionDialog = nullptr;
    Hide();
    Destroy();
    operationManager.nextArgument();
}

// An open dialog is given the new operation and enabled again, which also undoes an earlier state
// 1.
void openFlipDirectionDialog(SpToper* operation)
{
    if (!theFlipDirectionDialog) {
        if (!flipDialogParent) return;
        new SpTFlipDirectionDlg(flipDialogParent, operation);
    }
    theFlipDirectionDialog->operation = operation;
    theFlipDirectionDialog->Show();
    theFlipDirectionDialog->Enable();
}

void flipDirectionDialogState(uint8_t state, SpTmodalessMETHOD*)
{
    SpTFlipDirectionDlg* dialog = theFlipDirectionDialog;
    if (!dialog) return;
    if (state == 1) {
        dialog->Disable();
        return;
    }
    // States other than 0 and 1 leave the dialog as it is.
    if (state != 0) return;
    theFlipDirectionDialog = nullptr;
    dialog->Hide();
    dialog->Destroy();
}

// ---- the modal dialog --------------------------------------------------------------------

SpTFlipDirModelDlg::SpTFlipDirModelDlg(const double at[3], const double along[3], wxWindow* parent)
    : wxDialog(parent, 198, "Dialog")
{
    for (int i = 0; i < 3; ++i) {
        point[i] = at[i];
        direction[i] = along[i];
    }
    addVectorArrow(point, direction, true);
    redrawView();
    SetSizerAndFit(flipButtons(this, kFlipId));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { flip(); }, kFlipId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, kDoneId);
}

// The flag and the direction change together, so two flips bring back both the first direction and
// a flag of 0.
void SpTFlipDirModelDlg::flip()
{
    flipped = !flipped;
    for (double& d : direction) d = -d;
    replaceLastArrow(point, direction, true);
}

int32_t askFlipsInWindow(const double* origin, const double* direction)
{
    SpTFlipDirModelDlg dialog(origin, direction, flipDialogParent);
    // The callback returns true for an answer it knows: 1 needs no action, flip or 1207 turns the
    // arrow once, and others return false.
    runModalDialogWith(dialog, [&dialog](const std::string& answer) {
        if (answer == "1") return true;
        if (answer != "flip" && answer != "1207") return false;
        dialog.flip();
        return true;
    });
    // The flag is returned whatever code the dialog ended with, so a flip counts even when the
    // dialog was not closed by Done.
    return dialog.flipped ? 1 : 0;
}
