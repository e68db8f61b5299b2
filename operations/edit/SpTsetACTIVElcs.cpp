// Set Active Local Coordinate System: one coordinate system picked, made active, the view redrawn.
#include "operations/edit/SpTsetACTIVElcs.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbLCS.h"
#include "operations/edit/LcsOperations.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

namespace {

enum : int32_t {
    kSetActiveLcsTitle = 62992,
    kSetActiveLcsPrompt = 62993,
    kCommandPickLcs = 33157,
    kMenuPickLcs = 33165,
};

} // namespace

SpTsetACTIVElcs::SpTsetACTIVElcs() : SpToper(kSetActiveLcsTitle, 1)
{
    auto* pick = new SpTpickMETHOD(1, loadString(kSetActiveLcsPrompt));
    pick->allowedTypes.appendToList(kTypeLcs);
    addArg(pick);
}

bool SpTsetACTIVElcs::execute()
{
    const SpTargLIST* picks = results(0);
    SpTargITEM* item = picks && picks->count > 0 ? picks->items[picks->count - 1] : nullptr;
    if (!item || item->kind != kItemEntity) return false;
    SpTdbENTITY* entity = static_cast<SpTentARGitem*>(item)->entity();
    if (!entity || entity->type != kTypeLcs) return false;
    setActiveSystem(static_cast<SpTdbLCS*>(entity));
    displaySettings.flags |= kRedrawRequest;
    return false;
}

void registerActiveLcsCommands()
{
    registerCommand(kCommandPickLcs, [] { operationManager.start(new SpTsetACTIVElcs); });
    registerCommand(kMenuPickLcs, [] { operationManager.start(new SpTsetACTIVElcs); });
    registerOperationForId(kSetActiveLcsTitle, []() -> SpToper* { return new SpTsetACTIVElcs; });
}
