// The Enter XYZ cross-section operation, its dialog argument's callbacks, the dialog's buttons
// and the closing of the plane.
#include "operations/section/SectionPlaneOperations.h"

#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/TypedInputDialogs.h"
#include "display/pick/WindowPorts.h"
#include "foundation/StringTable.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/CommandTable.h"

namespace {

enum : int32_t {
    kEnterXyzTitle = 61279,
    kSelectFromDialogPrompt = 62359,
    kPositionAndNormalPrompt = 62361,
    kNoObjects = 62594,
    kEnterXyzCommand = 33027,
};

// The operation whose dialog is open.
SpTclipOPER* activeSection = nullptr;

int32_t readReals(const SpToper& operation, int32_t argument, double* out, int32_t wanted)
{
    const SpTargLIST* list = operation.results(argument);
    int32_t n = 0;
    for (int32_t i = 0; list && i < list->count && n < wanted; ++i)
        if (list->items[i] && list->items[i]->kind == kItemReal)
            out[n++] = static_cast<SpTdblARGitem*>(list->items[i])->value;
    return n;
}

// What is displayed; a run without a view has drawn nothing, so the model's own box stands in.
SpTboxREC displayedBox()
{
    SpTboxREC box;
    addItemExtents(box);
    if (box.isEmpty() && docData.currentModel) {
        SpTboxREC surfaces;
        docData.currentModel->computeBoundingBoxes(box, surfaces);
    }
    return box;
}

void redraw()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

void openPointAndDirection(SpToper* operation) { openPointDirectionDialog(operation); }

void openSectionDialog(SpToper* operation)
{
    auto* section = static_cast<SpTclipOPER*>(operation);
    // A resumption after a transparent operation: the dialog is there already.
    if (section->dialog) return;
    double values[6];
    if (readReals(*operation, 0, values, 6) < 6) return;
    closeSectionPlane();
    section->dialog = std::make_unique<SpTclipDIALOG>(docData.currentModel, displayedBox(), values, values + 3);
    activeSection = section;
    glWindowContext.activeClipPlane = section->dialog->record.plane;
    redraw();
}

void sectionDialogState(uint8_t state, SpTmodalessMETHOD*)
{
    // Suspended (1), the window disables the dialog; cancelled (0), the plane closes.
    if (state == 0) closeSectionPlane();
}

} // namespace

SpTclipOPER::~SpTclipOPER()
{
    if (activeSection == this) closeSectionPlane();
}

SpTclipPLANEenterXYZ::SpTclipPLANEenterXYZ() : SpTclipOPER(kEnterXyzTitle, 2)
{
    SpTrefHOLDER<SpTargMETHOD> typed(new SpTmodalessMETHOD(loadString(kPositionAndNormalPrompt), 6,
                                                           openPointAndDirection, pointDirectionDialogState));
    addArg(typed.get());
    SpTrefHOLDER<SpTargMETHOD> dialog(
        new SpTmodalessMETHOD(loadString(kSelectFromDialogPrompt), 1, openSectionDialog, sectionDialogState));
    addArg(dialog.get());
}

SpTclipDIALOG* activeCrossSectionDialog()
{
    return activeSection ? activeSection->dialog.get() : nullptr;
}

void closeSectionPlane()
{
    if (!activeSection) return;
    SpTclipOPER* section = activeSection;
    activeSection = nullptr;
    glWindowContext.activeClipPlane = nullptr;
    section->dialog.reset();
    redraw();
}

bool pressCrossSectionButton(int32_t id, std::string& reason)
{
    SpTclipDIALOG* dialog = activeCrossSectionDialog();
    if (!dialog) {
        reason = "no cross-section dialog is open";
        return false;
    }
    if (id != kClipDone) {
        if (dialog->pressButton(id)) return true;
        reason = "the cross-section dialog has no button " + std::to_string(id);
        return false;
    }
    SpTclipOPER* section = activeSection;
    section->modelChanged = dialog->finishCrossSection() ? 1 : 0;
    closeSectionPlane();
    // The dialog was the last argument: the operation finishes.
    if (operationManager.currentOperation() == section) operationManager.nextArgument();
    return true;
}

void startCrossSectionXYZ()
{
    if (displayedBox().isEmpty()) {
        if (windowPorts.messages) windowPorts.messages->showWarning(loadString(kNoObjects));
        return;
    }
    closeSectionPlane();
    operationManager.start(new SpTclipPLANEenterXYZ);
}

void registerSectionPlaneCommands()
{
    registerCommand(kEnterXyzCommand, startCrossSectionXYZ);
}
