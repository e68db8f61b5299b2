// What the hide and colour operations share about their picks: the pick argument, the occurrence
// path (an empty one meaning none), every picked entity with its path, and the faces of a body.
#pragma once
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdrawPATH.h"

// Any number of picks: whole objects and assembly components, or faces.
inline SpTpickMETHOD* objectsOrFacesPick(int32_t promptId, bool objects)
{
    auto* pick = new SpTpickMETHOD(kAnyNumber, loadString(promptId));
    if (objects) {
        pick->allowedTypes.appendToList(kPickTopLevelEntity);
        pick->allowedTypes.appendToList(kPickAssemblyComponent);
    } else {
        pick->allowedTypes.appendToList(kTypeFace);
    }
    return pick;
}

// An empty path names the same occurrence as none.
inline const SpTdrawPATH* occurrencePath(const SpTdrawPATH* path)
{
    return path && !path->empty() ? path : nullptr;
}

// Each entity picked for the first argument, in pick order, with the path it was picked under
// (null at the top level). Returns whether any visit returned true.
template <class VISIT>
bool forEachPickedOccurrence(const SpToper& operation, VISIT visit)
{
    bool any = false;
    const SpTargLIST* picks = operation.results(0);
    const auto* pick = static_cast<const SpTpickMETHOD*>(operation.method(0));
    for (int32_t i = 0; picks && pick && i < picks->count; ++i) {
        SpTargITEM* item = picks->items[i];
        if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) continue;
        SpTdbENTITY* entity = static_cast<SpTentARGitem*>(item)->entity();
        if (entity && visit(entity, occurrencePath(pick->pickedPath(i)))) any = true;
    }
    return any;
}

template <class VISIT>
void forEachFaceOf(SpTdbBODY* body, VISIT visit)
{
    if (!body) return;
    for (SpTpLiter<SpTdbSHELL> shells(body->shells); shells.advance();)
        for (SpTpLiter<SpTdbFACE> faces(shells.item()->faces); faces.advance();)
            if (faces.item()) visit(faces.item());
}
