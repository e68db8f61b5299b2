// Show-only filters over groups, layers and views from the file.
#include "display/render/ShowOnlyFilters.h"

#include <set>

#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTlayer.h"

// Shows one group, layer or view alone by hiding the model's entities, revealing the target's
// members and refilling the draw and pick lists with one item each. The three entry points collect
// the non-null members and stop with a log line if there are none; otherwise they run one common
// sequence, in which hiding has to come before revealing. Switching to a drawing takes a separate
// path that replaces the lists but leaves the entities' visibility as it is.
SpTshowONLYhooks showOnlyHooks;

namespace {

constexpr int32_t msgCosmeticsCleared = 62821;
constexpr int32_t msgIsEmpty = 63073;
constexpr int32_t msgDrawingMode = 62826;
constexpr const char* kBlankKey = "blnkPth";

// Null slots are dropped here, so an array of nothing but nulls counts as empty and the later
// steps can dereference each member untested.
template <class T>
std::vector<SpTdbENTITY*> nonNull(const SpTbasicARRAY<T*>& items)
{
    std::vector<SpTdbENTITY*> out;
    for (int32_t i = 0; i < items.count; ++i)
        if (items.items[i]) out.push_back(items.items[i]);
    return out;
}

// A face is found through its body, so the body stands in for it; showMembersOnly skips a member
// whose owner is null.
SpTdbENTITY* ownerOf(SpTdbENTITY* member)
{
    return member->type == kTypeFace ? static_cast<SpTdbFACE*>(member)->getBody() : member;
}

void setFacesBlanked(SpTdbBODY* body, uint8_t blanked)
{
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) f.item()->blanked = blanked;
}

// A null path means the entity as a whole. Without a hook this does nothing, and visibility then
// rests on the flags showMembersOnly changes itself.
void showOn(SpTdbENTITY* entity, const SpTdrawPATH* path)
{
    if (showOnlyHooks.showOnPath) showOnlyHooks.showOnPath(entity, path);
}

void logEmpty(const char16_t* label)
{
    msgLog.appendText(label).appendText(loadString(msgIsEmpty));
    msgLog.endLine();
}

std::u16string labelOf(const char16_t* name, const char16_t* word)
{
    return std::u16string(name ? name : u"") + u" [" + word + u"]";
}

// Steps common to the three targets, with the items standing for the target.
void showOnly(SpTdbMODEL& model, const std::vector<SpTdbENTITY*>& members, int32_t mode, SpTdrawITEM* drawn,
              SpTdrawITEM* picked)
{
    // Undoes the flag showOnlyDrawing sets, which would otherwise outlast the drawing.
    displaySettings.flags &= ~kRotateInScreenPlane;
    displaySettings.displayMode = mode;
    operationManager.cancelAll();
    clearCosmeticItems();
    clearItemList(displaySettings.modelDrawItems);
    clearItemList(displaySettings.modelPickItems);
    glWindowContext.beginWaitCursor();
    // In the reverse order the blanking would cover the members just revealed.
    hideAllEntities(model);
    showMembersOnly(model, members);
    appendDrawItem(displaySettings.modelDrawItems, drawn);
    appendDrawItem(displaySettings.modelPickItems, picked);
    if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) tree->resetNodeIcons();
    glWindowContext.endWaitCursor();
}

} // namespace

void hideAllEntities(SpTdbMODEL& model)
{
    // Slot 0 is passed over, and any other slot may be null.
    for (int32_t i = 1; i < model.entities.count; ++i) {
        SpTdbTOPent* e = model.entities.items[i];
        if (!e) continue;
        e->removePathState(nullptr, kBlankKey, true);
        e->blanked = 1;
    }
}

// The members must be non-null, as ownerOf reads their type at once. Occurrences are shown through
// the hook first, then the flags on the entities themselves are settled.
void showMembersOnly(SpTdbMODEL& model, const std::vector<SpTdbENTITY*>& members)
{
    for (SpTdbENTITY* member : members) {
        SpTdbENTITY* owner = ownerOf(member);
        if (!owner) continue;
        SpTdrawPATHlst paths;
        SpTdbINSTANCE::collectOccurrencePaths(model, owner, paths);
        if (paths.empty()) showOn(member, nullptr);
        for (SpTpLiter<SpTdrawPATH> it(paths.paths); it.advance();) showOn(member, it.item());
    }
    // A set, so a body with several listed faces is processed once.
    std::set<SpTdbBODY*> bodies;
    for (SpTdbENTITY* member : members) {
        SpTdbENTITY* owner = ownerOf(member);
        if (!owner) continue;
        member->dropPathState(kBlankKey, true);
        // For a face this unblanks the body, which hideAllEntities may have blanked; the cast
        // holds only for top-level types.
        if (isTopTypeCode(owner->type)) static_cast<SpTdbTOPent*>(owner)->blanked = 0;
        if (member->type == kTypeFace) bodies.insert(static_cast<SpTdbBODY*>(owner));
    }
    // A face listed alone shows alone: its body's other faces stay hidden.
    for (SpTdbBODY* body : bodies) setFacesBlanked(body, 1);
    // This comes after the blanking so that the listed faces survive it: with faces 1 and 3 of a
    // six-face body listed, those two show and four stay hidden.
    for (SpTdbENTITY* member : members)
        if (member->type == kTypeFace) static_cast<SpTdbFACE*>(member)->blanked = 0;
}

bool clearCosmeticItems()
{
    if (displaySettings.cosmeticItems->count == 0) return false;
    clearCosmetics();
    msgLog.appendInfoTag().appendText(loadString(msgCosmeticsCleared));
    msgLog.endLine();
    return true;
}

bool showOnlyGroup(SpTdbMODEL& model, SpTdbGROUP* group, int32_t mode)
{
    const std::vector<SpTdbENTITY*> members = nonNull(group->members);
    if (members.empty()) {
        logEmpty(msgLog.formatEntityLabel(group));
        return false;
    }
    showOnly(model, members, mode, new SpTdrawGROUP(group), new SpTdrawGROUP(group));
    return true;
}

bool showOnlyLayer(SpTdbMODEL& model, SpTlayer* layer, int32_t mode)
{
    const std::vector<SpTdbENTITY*> members = nonNull(layer->members);
    if (members.empty()) {
        logEmpty(labelOf(layer->getName(), u"Layer").c_str());
        return false;
    }
    showOnly(model, members, mode, new SpTdrawLAYER(layer), new SpTdrawLAYER(layer));
    return true;
}

bool showOnlyView(SpTdbMODEL& model, SpTview* view, int32_t mode)
{
    const std::vector<SpTdbENTITY*> members = nonNull(view->members);
    if (members.empty()) {
        logEmpty(labelOf(view->getName(), u"View").c_str());
        return false;
    }
    showOnly(model, members, mode, new SpTdrawVIEW(view), new SpTdrawVIEW(view));
    return true;
}

// Entities keep their blanked flags here, unlike in showOnly. With announce false the mode message
// is left out, but clearing cosmetic items can still log its own line.
void showOnlyDrawing(SpTdbDRAWING* drawing, bool announce)
{
    displaySettings.flags |= kRotateInScreenPlane;
    displaySettings.displayMode = kShowDrawing;
    clearItemList(displaySettings.modelDrawItems);
    clearItemList(displaySettings.modelPickItems);
    operationManager.cancelAll();
    clearCosmeticItems();
    appendDrawItem(displaySettings.modelDrawItems, new SpTdrawDRAWING(drawing));
    appendDrawItem(displaySettings.modelPickItems, new SpTdrawDRAWING(drawing));
    if (!announce) return;
    msgLog.appendInfoTag().appendText(loadString(msgDrawingMode));
    msgLog.endLine();
}
