// Display items and the item lists of the display settings.
#include "display/SpTdrawITEM.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"

void (*drawWholeModelHook)(SpTdbMODEL& model, SpTcolor* base) = nullptr;
void (*drawMembersHook)(SpTbasicARRAY<SpTdbTOPent*>& members, SpTcolor* base) = nullptr;

namespace {

// Every non-null entity of the array for the selection pass, from the last to the first.
void drawArrayForSelection(SpTbasicARRAY<SpTdbTOPent*>& entities, SpTpickCANDIDATES* table)
{
    for (int32_t i = entities.count - 1; i >= 0; --i)
        if (SpTdbTOPent* entity = entities[i]) entity->drawForSelection(nullptr, table);
}

// The whole current model, for the items that filter it by blanking.
void drawCurrentModel(SpTcolor* base)
{
    if (docData.currentModel && drawWholeModelHook) drawWholeModelHook(*docData.currentModel, base);
}

void drawCurrentModelForSelection(SpTpickCANDIDATES* table)
{
    if (docData.currentModel) drawArrayForSelection(docData.currentModel->entities, table);
}

void addCurrentModelExtents(SpTboxREC& box)
{
    if (docData.currentModel) docData.currentModel->addVisibleExtents(box);
}

} // namespace

void SpTdrawWHOLEmodel::draw(SpTdrawPATH*, SpTcolor* base)
{
    if (target && target == docData.currentModel && drawWholeModelHook) drawWholeModelHook(*target, base);
}

void SpTdrawWHOLEmodel::drawForPick(SpTdrawPATH*, SpTpickCANDIDATES* table)
{
    if (target && target == docData.currentModel) drawArrayForSelection(target->entities, table);
}

void SpTdrawWHOLEmodel::addExtents(SpTboxREC& box)
{
    // An item outlived by its model (the current model replaced without a reset) shows nothing.
    if (target && target == docData.currentModel) target->addVisibleExtents(box);
}

SpTdrawGROUP::SpTdrawGROUP(SpTdbTOPent* group) : SpTdrawITEM(kItemGroup), target(group)
{
    SpTcolor* own = group ? group->getColor() : nullptr;
    if (own && own != colorTable.predefinedColor(0)) displaySettings.groupColor = own;
}

SpTdrawGROUP::~SpTdrawGROUP()
{
    displaySettings.groupColor = nullptr;
}

void SpTdrawGROUP::draw(SpTdrawPATH*, SpTcolor* base) { drawCurrentModel(base); }
void SpTdrawGROUP::drawForPick(SpTdrawPATH*, SpTpickCANDIDATES* table) { drawCurrentModelForSelection(table); }
void SpTdrawGROUP::addExtents(SpTboxREC& box) { addCurrentModelExtents(box); }

void SpTdrawLAYER::draw(SpTdrawPATH*, SpTcolor* base) { drawCurrentModel(base); }
void SpTdrawLAYER::drawForPick(SpTdrawPATH*, SpTpickCANDIDATES* table) { drawCurrentModelForSelection(table); }
void SpTdrawLAYER::addExtents(SpTboxREC& box) { addCurrentModelExtents(box); }

void SpTdrawVIEW::draw(SpTdrawPATH*, SpTcolor* base)
{
    if (target && drawMembersHook) drawMembersHook(target->members, base);
}

void SpTdrawVIEW::drawForPick(SpTdrawPATH*, SpTpickCANDIDATES* table)
{
    if (target) drawArrayForSelection(target->members, table);
}

void SpTdrawVIEW::addExtents(SpTboxREC& box)
{
    if (target) target->widenBox(box, false, nullptr);
}

void SpTdrawDRAWING::draw(SpTdrawPATH* path, SpTcolor* base)
{
    if (target) target->draw(path, base);
}

void SpTdrawDRAWING::drawForPick(SpTdrawPATH* path, SpTpickCANDIDATES* table)
{
    if (target) target->drawForSelection(path, table);
}

void SpTdrawDRAWING::addExtents(SpTboxREC& box)
{
    if (!target) return;
    // The sheet's box widens what the other items gave, never replaces it.
    SpTboxREC sheet;
    target->copyBoundingBox(sheet);
    if (!sheet.isEmpty()) extendBoxByBox(&box, &sheet);
}

void appendDrawItem(SpTdrawITEMlist& list, SpTdrawITEM* item)
{
    SpTrCOUNT::addRef(item);
    list.append(item);
}

namespace {

SpTdrawITEM* findLastOfKind(const SpTdrawITEMlist& list, int32_t kind)
{
    for (int32_t i = list.count - 1; i >= 0; --i)
        if (list.items[i] && list.items[i]->kind == kind) return list.items[i];
    return nullptr;
}

void addListExtents(const SpTdrawITEMlist& list, SpTboxREC& box)
{
    for (int32_t i = list.count - 1; i >= 0; --i) {
        if (!list.items[i]) continue;
        SpTboxREC itemBox;
        list.items[i]->addExtents(itemBox);
        if (!itemBox.isEmpty()) extendBoxByBox(&box, &itemBox);
    }
}

} // namespace

SpTdrawITEM* findModelDrawItem(int32_t kind)
{
    return findLastOfKind(displaySettings.modelDrawItems, kind);
}

SpTdrawITEM* findModelPickItem(int32_t kind)
{
    return findLastOfKind(displaySettings.modelPickItems, kind);
}

SpTdrawITEM* findOverlayDrawItem(int32_t kind)
{
    return findLastOfKind(displaySettings.overlayDrawItems, kind);
}

SpTdrawITEM* findOverlayPickItem(int32_t kind)
{
    return findLastOfKind(displaySettings.overlayPickItems, kind);
}

void clearItemList(SpTdrawITEMlist& list)
{
    list.releaseAll();
}

void resetModelDisplayItems()
{
    displaySettings.flags &= ~kRotateInScreenPlane;
    displaySettings.displayMode = kShowWholeModel;
    clearItemList(displaySettings.modelDrawItems);
    clearItemList(displaySettings.modelPickItems);
    clearCosmetics();
    appendDrawItem(displaySettings.modelDrawItems, new SpTdrawWHOLEmodel(docData.currentModel));
    appendDrawItem(displaySettings.modelPickItems, new SpTdrawWHOLEmodel(docData.currentModel));
}

void addItemExtents(SpTboxREC& box)
{
    addListExtents(displaySettings.overlayDrawItems, box);
    addListExtents(displaySettings.modelDrawItems, box);
}
