// Regenerating every dimension of a model, the movable-dimension filter and the drag margin.
#include "measure/DimensionMove.h"

#include "display/DisplaySettings.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "measure/DimensionPlacement.h"
#include "measure/MeasureFrame.h"
#include "measure/OrdinateDimension.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGENinfo.h"
#include "modeldb/SpTdocDATA.h"

namespace {

// Rebuilds dimensions from their generation records, either all of a model at once or one at a
// time while its label is dragged. In a drag the mouse callback calls SpTmoveDIM::dragTo, which
// checks the margin, turns the window point into a click and passes it to moveDimensionLabel; that
// stores the click in the record and regenerates. A dimension without a record can't be rebuilt,
// so it is counted in one case and refused in the other. Extents and projection depth wait until
// execute.
constexpr int32_t kDragMargin = 10;

// The walk returns only entities this accepts, which is what makes the cast to SpTdbDIMENSION in
// the loop valid.
bool isDimension(SpTdbTOPent* entity)
{
    return entity->type == kTypeDimension;
}

} // namespace

int32_t regenerateAllDimensions(SpTdbMODEL& model)
{
    int32_t imported = 0;
    // The filtered walk goes into assemblies as well.
    SpTdbMODELiter walk(model, isDimension);
    while (SpTdbTOPent* e = walk.next()) {
        auto* dimension = static_cast<SpTdbDIMENSION*>(e);
        if (dimension->generation)
            dimension->generation->regenerate(*dimension);
        else
            ++imported;
    }
    if (imported > 0) {
        msgLog.appendWarningTag().appendStringId(kMsgImportedWontRegenerate);
        msgLog.endLine();
    }
    displaySettings.flags |= kRedrawRequest;
    return imported;
}

// Refusing a dimension without a record also writes to the log, so this is not a silent test; null
// and other entity types are refused without a line.
bool acceptMovableDimension(const SpTdbENTITY* candidate)
{
    if (!candidate || candidate->type != kTypeDimension) return false;
    if (static_cast<const SpTdbDIMENSION*>(candidate)->generation) return true;
    msgLog.appendText(substituteArgs(loadString(kMsgNotMovable), msgLog.formatEntityLabel(candidate)));
    msgLog.endLine();
    return false;
}

bool insideDragMargin(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // In a view of 800 by 600, x runs from 0 to 790 and y from 0 to 590, both ends included. A
    // view narrower or lower than 10 pixels accepts no position.
    return x >= 0 && y >= 0 && x <= width - kDragMargin && y <= height - kDragMargin;
}

bool moveDimensionLabel(SpTdbDIMENSION& dimension, const SpTclickREC& click, int32_t subId, bool& firstMove)
{
    SpTdimGENinfo* record = dimension.generation.get();
    if (!record) return false;
    // A subId of -1 names no single label, so the dimension is then handled as a whole.
    if (dimension.subtype == kDimOrdinate && record->kind == kGenOrdinate && subId != -1) {
        const auto* lcs = static_cast<const SpTdbLCS*>(dimension.referenceLcs());
        const bool moved =
            dragOrdinateLabel(static_cast<SpTordGENinfo&>(*record), subId - 1, click, firstMove, lcs);
        // After the first successful move firstMove stays false for the rest of the drag. If the
        // label can't follow before that, the step is dropped with the record unchanged; if it
        // fails later, the click is still stored and the dimension rebuilt.
        if (moved)
            firstMove = false;
        else if (firstMove)
            return false;
    }
    // The click goes in before regenerate, which is given only the dimension and so depends on the
    // record for the new position.
    setRecordClick(*record, click);
    record->regenerate(dimension);
    displaySettings.flags |= kRedrawRequest;
    return true;
}

namespace {

constexpr int32_t kTitleMoveDimension = 61327;
constexpr int32_t kPromptDragDimension = 62423;
constexpr int32_t kPromptReleaseDimension = 62424;

bool movableFilter(SpTentARGitem* candidate, SpTdrawPATH*, SpToper*)
{
    return candidate && acceptMovableDimension(candidate->entity());
}

void dragDimensionLabel(int32_t x, int32_t y, SpToper* operation)
{
    // The cast relies on this callback being installed only by SpTmoveDIM. An ignored step causes
    // no redraw.
    if (static_cast<SpTmoveDIM*>(operation)->dragTo(x, y) && windowPorts.view) windowPorts.view->redrawView();
}

void regenerateAllCommand()
{
    if (docData.currentModel) regenerateAllDimensions(*docData.currentModel);
}

} // namespace

SpTmoveDIM::SpTmoveDIM() : SpToper(kTitleMoveDimension, 2)
{
    // The drag method must be added first, because dragTo looks for the picked dimension in
    // argument 0.
    SpTrefHOLDER<SpTdragMETHOD> drag(new SpTdragMETHOD(1, loadString(kPromptDragDimension), dragDimensionLabel));
    drag->allowedTypes.appendToList(kTypeDimension);
    drag->filter = movableFilter;
    addArg(drag.get());
    SpTrefHOLDER<SpTmodalessMETHOD> release(new SpTmodalessMETHOD(loadString(kPromptReleaseDimension), 1, nullptr, nullptr));
    addArg(release.get());
}

bool SpTmoveDIM::dragTo(int32_t x, int32_t y)
{
    const SpTentARGitem* item = lastPickedItem(*this, 0);
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    if (!entity || entity->type != kTypeDimension) return false;
    int32_t width = 0, height = 0;
    viewClientSize(width, height);
    SpTclickREC click;
    // The margin is tested first, so a position outside it never reaches the conversion to a
    // click.
    if (!insideDragMargin(x, y, width, height) || !clickAtWindow(x, y, click)) return false;
    return moveDimensionLabel(*static_cast<SpTdbDIMENSION*>(entity), click, item->subId, firstMove);
}

bool SpTmoveDIM::execute()
{
    if (SpTdbMODEL* model = docData.currentModel) docData.modelSize = model->getLargestExtents(docData.surfaceSize);
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
    displaySettings.flags |= kRedrawRequest;
    return false;
}

void registerDimensionMoveCommands()
{
    registerDimensionOperation<SpTmoveDIM>(kCmdMoveDimension, kTitleMoveDimension);
    registerCommand(kCmdRegenerateAllDimensions, regenerateAllCommand);
}
