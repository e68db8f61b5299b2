// The command table and the operation framework's own commands with their enable rules.
#include "operations/framework/CommandTable.h"

#include "display/ViewState.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/StringTable.h"

#include <map>

namespace {

struct SpTcommandENTRY {
    SpTcommandHANDLER handler = nullptr;
    SpTcommandENABLED enabled = nullptr;
};

std::map<int32_t, SpTcommandENTRY>& commandTable()
{
    static std::map<int32_t, SpTcommandENTRY> table;
    return table;
}

constexpr int32_t kCancelQuestionId = 62479;

// Cancel Operation asks about the bare title.
void cancelOperationCommand()
{
    const SpToper* operation = operationManager.currentOperation();
    if (!operation) return;
    const char16_t* title = loadString(operation->titleId);
    const SpTwstr question = formatMessage(kCancelQuestionId, title ? title : u"");
    if (windowPorts.messages && windowPorts.messages->askYesNo(question.text()) == kAnswerNo) return;
    operationManager.cancel(nullptr);
}

void undoInputCommand()
{
    operationManager.undoInput(true);
    if (glWindowContext.theAssemblyDialog) glWindowContext.theAssemblyDialog->redrawNow();
}

// The selection modes act while the current argument picks; the hole list's own picking in the
// view keeps the operation where it is.
bool picking()
{
    return viewState.hasMouse(kMouseSelectionModes);
}

bool holeListPicking()
{
    return viewState.hasMouse(kMouseHoleList);
}

void singleSelection()
{
    viewState.clearMouse(kMouseBoxPick | kMouseDeselect);
    viewState.setMouse(kMouseSinglePick);
    if (!holeListPicking()) operationManager.proceed();
}

// Region selection and box zoom end each other.
void regionSelection()
{
    if (viewState.hasMouse(kMouseBoxZoom)) viewState.clearMouse(0x1e | kMouseMoved);
    viewState.clearMouse(kMouseSinglePick | kMouseDeselect);
    viewState.setMouse(kMouseBoxPick);
    if (!holeListPicking()) operationManager.proceed();
}

void deselection()
{
    if (!viewState.hasMouse(kMouseSinglePick | kMouseBoxPick)) return;
    viewState.clearMouse(kMouseSinglePick | kMouseBoxPick);
    viewState.setMouse(kMouseDeselect);
    if (operationManager.currentOperation() && !holeListPicking()) operationManager.proceed();
}

// A region only where any number of entities may be picked.
bool regionSelectionEnabled()
{
    if (!picking()) return false;
    if (holeListPicking()) return true;
    const SpToper* operation = operationManager.currentOperation();
    const SpTargMETHOD* method = operation ? operation->currentMethod() : nullptr;
    return method && method->kind == kArgPickEntities && method->maximum == kAnyNumber;
}

// Something to take off: a pick of the current argument, or the hole list's marks.
bool deselectionEnabled()
{
    if (viewState.hasMouse(kMouseDeselect)) return true;
    if (!viewState.hasMouse(kMouseSinglePick | kMouseBoxPick)) return false;
    if (holeListPicking()) return true;
    const SpToper* operation = operationManager.currentOperation();
    return operation && operation->hasInput(operation->currentArg);
}

} // namespace

void registerCommand(int32_t id, SpTcommandHANDLER handler, SpTcommandENABLED enabled)
{
    commandTable()[id] = {handler, enabled};
}

bool isCommandKnown(int32_t id)
{
    return commandTable().count(id) != 0;
}

bool isCommandEnabled(int32_t id)
{
    const auto found = commandTable().find(id);
    if (found == commandTable().end()) return false;
    return !found->second.enabled || found->second.enabled();
}

SpTcommandHOOKS commandHooks;

SpTcommandRESULT runCommand(int32_t id)
{
    const auto found = commandTable().find(id);
    if (found == commandTable().end() || !found->second.handler) return SpTcommandRESULT::unknown;
    if (found->second.enabled && !found->second.enabled()) return SpTcommandRESULT::disabled;
    if (commandHooks.beforeRun) commandHooks.beforeRun(id);
    found->second.handler();
    return SpTcommandRESULT::ran;
}

void registerFrameworkCommands()
{
    registerCommand(32788, [] { operationManager.completeArgument(); }, [] { return glWindowContext.anyNumber != 0; });
    registerCommand(32804, cancelOperationCommand, [] { return operationManager.currentOperation() != nullptr; });
    registerCommand(32808, undoInputCommand, [] { return glWindowContext.inputState != 0; });
    registerCommand(32820, [] { operationManager.repeatLast(); },
                    [] { return !operationManager.currentOperation() && operationManager.lastTitleId != 0; });
    registerCommand(33090, [] { operationManager.undoLast(); },
                    [] { return operationManager.undoableOperation() != nullptr; });
    registerCommand(32843, singleSelection, picking);
    registerCommand(32844, regionSelection, regionSelectionEnabled);
    registerCommand(32845, deselection, deselectionEnabled);
}
