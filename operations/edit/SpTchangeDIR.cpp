// Direction reversal: which curve, surface, body or polygon service a reversal calls, and the
// display-list rebuild of the changed entity.
#include "operations/edit/SpTchangeDIR.h"

#include "display/DisplaySettings.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

namespace {

// Turns a picked entity's direction or inside around in place. Each operation's constructor sets
// up a single pick argument limited to the types its change can handle, and execute hands the last
// pick to a free function that does the work and then asks for a redraw. SpTchangeDIR does not
// store its mode: the constructor turns it into a title id, and that id later selects the prompt,
// the pickable types and the geometry call. The geometry must change before the display list is
// rebuilt, since the list is built from it.
enum : int32_t {
    kSwapInsideTitle = 61269,
    kReverseUPrompt = 62366,
    kReverseVPrompt = 62367,
    kSwapUVPrompt = 62368,
    kSwapInsidePrompt = 62369,
};

SpTpickMETHOD* onePick(int32_t promptId, std::initializer_list<int32_t> types)
{
    auto* pick = new SpTpickMETHOD(1, loadString(promptId));
    for (int32_t code : types) pick->allowedTypes.appendToList(code);
    return pick;
}

// The entity of the last pick of the operation's only argument.
SpTdbENTITY* lastPicked(const SpToper& operation)
{
    // A missing or empty pick list gives null, which both reversal functions accept as nothing to
    // do. With three picks the item at index 2 is used.
    const SpTargLIST* picks = operation.results(0);
    SpTargITEM* item = picks && picks->count > 0 ? picks->items[picks->count - 1] : nullptr;
    // The cast below is valid for these two item kinds only, so other kinds count as no entity.
    if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) return nullptr;
    return static_cast<SpTentARGitem*>(item)->entity();
}

void rebuildOwnDisplayList(SpTdbENTITY* entity)
{
    // The type test must come before the cast, because buildDisplayList is called through
    // SpTdbTOPent.
    if (entity && isTopTypeCode(entity->type))
        static_cast<SpTdbTOPent*>(entity)->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
}

int32_t titleOfMode(int32_t mode)
{
    // Any mode other than 1 or 2 falls through to the U and V swap, so mode 3 gives 61268.
    return mode == 1 ? kReverseUTitle : mode == 2 ? kReverseVTitle : kSwapUVTitle;
}

} // namespace

SpTchangeBREPdir::SpTchangeBREPdir() : SpToper(kSwapInsideTitle, 1)
{
    // These are the two types swapInsideOutside acts on; a type added here needs a branch there as
    // well.
    addArg(onePick(kSwapInsidePrompt, {kTypeBody, kTypePolygon}));
}

bool SpTchangeBREPdir::execute()
{
    swapInsideOutside(lastPicked(*this));
    displaySettings.flags |= kRedrawRequest;
    return false;
}

SpTchangeDIR::SpTchangeDIR(int32_t mode) : SpToper(titleOfMode(mode), 1)
{
    // Curves and composite curves are offered for the U reversal alone, since V and the swap need
    // a surface's second direction.
    if (titleId == kReverseUTitle)
        addArg(onePick(kReverseUPrompt, {kTypeCompCrv, kTypeCurve, kTypeSurface}));
    else
        addArg(onePick(titleId == kReverseVTitle ? kReverseVPrompt : kSwapUVPrompt, {kTypeSurface}));
}

bool SpTchangeDIR::execute()
{
    reverseEntityDirection(lastPicked(*this), titleId);
    displaySettings.flags |= kRedrawRequest;
    return false;
}

bool swapInsideOutside(SpTdbENTITY* entity)
{
    if (!entity) return false;
    if (entity->type == kTypeBody) {
        auto* body = static_cast<SpTdbBODY*>(entity);
        // The swap and the attribute removal both come before the rebuild, which would otherwise
        // draw the former sides.
        body->swapFacesUV(toleranceSettings);
        // The fineness record would let the rebuild keep the old lists.
        removeAttribute(body->attributes, "mshIf");
        body->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
        return true;
    }
    if (entity->type == kTypePolygon) {
        auto* polygon = static_cast<SpTdbPOLYGON*>(entity);
        polygon->reverseNormals();
        polygon->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
        return true;
    }
    return false;
}

void reverseEntityDirection(SpTdbENTITY* entity, int32_t titleId)
{
    if (!entity) return;
    if (titleId == kReverseUTitle && entity->type == kTypeCurve) {
        if (SpTgeomBSPLcrv* curve = static_cast<SpTdbTOPbsplCRV*>(entity)->curve) curve->reverse();
    } else if (titleId == kReverseUTitle && entity->type == kTypeCompCrv) {
        auto* composite = static_cast<SpTdbCOMPOSITE*>(entity);
        // Both the order of the segments and each segment's own direction are reversed, so the
        // chain still joins end to start. Segments A from 0 to 1 and B from 1 to 2 become B from 2
        // to 1, then A from 1 to 0.
        reversePointerArray(composite->segments.items, composite->segments.count);
        for (int32_t i = 0; i < composite->segments.count; ++i) {
            SpTdbBSPLcrv* segment = composite->segments.items[i];
            if (segment && segment->curve) segment->curve->reverse();
        }
    } else if (entity->type == kTypeSurface) {
        // Each edit negates an offset surface's distance: it keeps its place as its normal flips.
        if (SpTgeomBSPLsrf* surface = static_cast<SpTdbTOPbsplSRF*>(entity)->surface) {
            // The title ids differ, so at most one of these edits runs; an unknown title leaves
            // the surface as it is.
            if (titleId == kReverseUTitle) surface->reverseU();
            if (titleId == kReverseVTitle) surface->reverseV();
            if (titleId == kSwapUVTitle) surface->swapUV(false);
        }
    }
    rebuildOwnDisplayList(entity);
}

void registerReversalCommands()
{
    registerCommand(32780, [] { operationManager.start(new SpTchangeBREPdir); });
    // The numbers passed are the constructor's modes: 1, 2 and 3 lead to titles 61266, 61267 and
    // 61268, the same pairs the title registrations below must keep.
    registerCommand(32772, [] { operationManager.start(new SpTchangeDIR(1)); });
    registerCommand(32773, [] { operationManager.start(new SpTchangeDIR(2)); });
    registerCommand(32774, [] { operationManager.start(new SpTchangeDIR(3)); });
    registerOperationForId(kSwapInsideTitle, []() -> SpToper* { return new SpTchangeBREPdir; });
    registerOperationForId(kReverseUTitle, []() -> SpToper* { return new SpTchangeDIR(1); });
    registerOperationForId(kReverseVTitle, []() -> SpToper* { return new SpTchangeDIR(2); });
    registerOperationForId(kSwapUVTitle, []() -> SpToper* { return new SpTchangeDIR(3); });
}
