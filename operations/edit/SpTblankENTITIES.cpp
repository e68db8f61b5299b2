// Hiding and showing: the whole-entity flags and bytes, the per-occurrence "blnkPth" lists of
// instance paths, the hide operation and the Show menu's model-wide routines.
#include "operations/edit/SpTblankENTITIES.h"

#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "foundation/StringTable.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/edit/PickedOccurrences.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

namespace {

// Hides and shows entities through two kinds of state: a byte for the entity as a whole, and a
// list of instance paths, kept as an attribute, for single occurrences. The hide operation sends
// each pick to blankEntity, which clears the old state before it writes the new one. Showing a
// single occurrence works the other way round: whatever encloses it is opened, and its neighbours
// are hidden one by one so that they stay out of sight. These routines refresh the nodes of the
// assembly tree when it is open, while the model-wide ones change the entities without touching
// the tree.
enum : int32_t {
    kHideObjectsTitle = 61235,
    kHideFacesTitle = 61236,
    kHidePrompt = 62370,
};

// The lookups here and the removePathState calls must use the same key, or a hidden path could no
// longer be cleared.
constexpr const char* kBlankKey = "blnkPth";

SpTdrawPATHlst* blankList(SpTdbENTITY* entity, bool create)
{
    // Whatever is stored under the key is cast to a path list without a check, so nothing else may
    // be attached under it. A null result is possible only when create is false.
    const SpTattriVALUE v = findAttribute(entity->attributes, kBlankKey);
    if (v.present()) return static_cast<SpTdrawPATHlst*>(v.counted());
    if (!create) return nullptr;
    auto* list = new SpTdrawPATHlst;
    addAttribute(entity->attributes, kBlankKey, kAttriCounted, SpTattriVALUE::ofCounted(list));
    return list;
}

// The list owns a copy of the path.
void appendBlankPath(SpTdbENTITY* entity, const SpTdrawPATH& path, bool unlessListed)
{
    SpTdrawPATHlst* list = blankList(entity, true);
    // With unlessListed false the path is appended without a search.
    if (unlessListed && list->findNode(path)) return;
    list->append(new SpTdrawPATH(&path));
}

// The whole-entity flag of a top entity, or the entity's own byte (faces).
void setBlankedByte(SpTdbENTITY* entity, uint8_t value)
{
    // Entities that are neither top entities nor faces have no byte handled here and are left
    // unchanged.
    if (isTopTypeCode(entity->type))
        static_cast<SpTdbTOPent*>(entity)->blanked = value;
    else if (entity->type == kTypeFace)
        static_cast<SpTdbFACE*>(entity)->blanked = value;
}

// A curve or dimension of a dimension group is hidden with every member of the group.
void blankDimensionGroup(SpTdbENTITY* entity)
{
    // The type test has to come before the cast, as the entity may be a face, which is not handled
    // as a top entity.
    if (entity->type != kTypeCurve && entity->type != kTypeDimension) return;
    SpTdimGROUP* group = static_cast<SpTdbTOPent*>(entity)->dimensionGroup();
    if (!group) return;
    for (int32_t i = 0; i < group->members.count; ++i)
        if (group->members.items[i]) group->members.items[i]->blanked = 1;
}

SpTassemblyTREEport* openTree()
{
    // Null when no tree is open, which is why users of the result test it.
    return glWindowContext.theAssemblyDialog;
}

void refreshTreeNode(SpTassemblyTREEport* tree, const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    if (tree) tree->refreshNodeIcon(path, entity);
}

// The first level a whose instance is hidden for the occurrence path[0..a-1]; the length when none.
int32_t firstHiddenLevel(const SpTdrawPATH& path)
{
    SpTdrawPATH prefix;
    for (int32_t a = 0; a < path.length(); ++a) {
        // At this point prefix holds the levels above a, and level 0 is asked with null instead of
        // an empty path. For A/B/C with B hidden under A, A passes, then B is tested on the prefix
        // A and 1 is returned. With nothing hidden the result is 3.
        if (path.at(a)->isBlankedOnPath(a == 0 ? nullptr : &prefix)) return a;
        prefix.push(path.at(a));
    }
    return path.length();
}

// Shows the hidden level a of the path again and hides, on the way down, every member of each
// definition that is not the one leading to the kept entity.
void showThroughLevel(const SpTdrawPATH& path, int32_t a, SpTdbENTITY* kept, SpTassemblyTREEport* tree)
{
    SpTdrawPATH prefix;
    // The level a must be below the path's length, since path.at(a) is used straight away.
    for (int32_t i = 0; i < a; ++i) prefix.push(path.at(i));
    path.at(a)->removePathState(a == 0 ? nullptr : &prefix, kBlankKey, true);
    refreshTreeNode(tree, a == 0 ? nullptr : &prefix, path.at(a));
    // Continuing with A/B/C and a = 1: the members of B other than C are hidden under A/B, then
    // the members of C other than the kept entity under A/B/C.
    for (int32_t level = a; level < path.length(); ++level) {
        SpTdbTOPent* instance = path.at(level);
        // The instance joins the prefix before its members are handled, because the path of a
        // member includes the instance that holds it.
        prefix.push(instance);
        const SpTdbENTITY* keep = level + 1 < path.length() ? path.at(level + 1) : kept;
        SpTrefLIST<SpTdbTOPent>* members = instance->definitionMembers();
        if (!members) continue;
        for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) {
            SpTdbTOPent* member = it.item();
            if (!member || member == keep) continue;
            // The list stores its own copy, so prefix can go on growing in the next round.
            appendBlankPath(member, prefix, false);
            refreshTreeNode(tree, &prefix, member);
        }
    }
}

} // namespace

SpTblankENTITIES::SpTblankENTITIES(int32_t mode) : SpToper(mode == 1 ? kHideObjectsTitle : kHideFacesTitle, 1)
{
    addArg(objectsOrFacesPick(kHidePrompt, mode == 1));
}

bool SpTblankENTITIES::execute()
{
    glWindowContext.beginWaitCursor();
    SpTassemblyTREEport* tree = openTree();
    // The tree is held still while the picks change their nodes, then released and redrawn once.
    // Each lock needs its unlock on the way out.
    if (tree) tree->lockUpdates();
    // Every pick is visited even after one has answered true. The result is true when at least one
    // pick was hidden under a path or belongs to the model's display list.
    const bool rebuild = forEachPickedOccurrence(*this, [](SpTdbENTITY* entity, const SpTdrawPATH* path) {
        blankEntity(path, entity);
        return path || entity->isInModelDisplayList();
    });
    if (tree) {
        tree->unlockUpdates();
        tree->redrawNow();
    }
    glWindowContext.endWaitCursor();
    return rebuild;
}

void blankEntity(const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    if (!entity) return;
    path = occurrencePath(path);
    // Clearing comes first because it also resets the whole-entity flag and would wipe out a mark
    // set before it.
    entity->removePathState(path, kBlankKey, true);
    if (path) {
        appendBlankPath(entity, *path, true);
    } else {
        // The group follows only when the entity is hidden as a whole; hiding one occurrence
        // leaves the other members as they are.
        blankDimensionGroup(entity);
        setBlankedByte(entity, 1);
    }
    // Only occurrences the tree lists are looked up there.
    const int32_t t = entity->type;
    if (path || t == kTypeAssembly || t == kTypeBody || t == kTypeFace) refreshTreeNode(openTree(), path, entity);
}

void showEntityOnPath(SpTdbENTITY* entity, const SpTdrawPATH* path, SpTassemblyTREEport* tree)
{
    if (!entity) return;
    path = occurrencePath(path);
    // Stays null for anything but a face, so the face handling further down is skipped for other
    // entities.
    SpTdbBODY* body = entity->type == kTypeFace ? static_cast<SpTdbFACE*>(entity)->getBody() : nullptr;
    const int32_t hiddenLevel = path ? firstHiddenLevel(*path) : 0;
    const bool levelHidden = path && hiddenLevel < path->length();
    bool onlyThisFace = levelHidden;
    if (body) onlyThisFace = onlyThisFace || (path ? body->isBlankedOnPath(path) : body->blanked != 0);

    if (levelHidden) {
        // For a face the body is the entity to keep, since the members compared on the way down
        // are top entities and the face itself would match none of them.
        showThroughLevel(*path, hiddenLevel, body ? static_cast<SpTdbENTITY*>(body) : entity, tree);
    } else {
        entity->removePathState(path, kBlankKey, true);
        refreshTreeNode(tree, path, entity);
    }
    // Goes on only for a face whose body, or a level above it, was hidden. Opening those brings
    // back the whole body, so the other faces must now be hidden one by one.
    if (!onlyThisFace || !body) return;
    if (body->isBlankedOnPath(path)) {
        body->removePathState(path, kBlankKey, true);
        refreshTreeNode(tree, path, body);
    }
    // In a body of six faces, the five others each get their own mark, on this path or as a whole.
    forEachFaceOf(body, [&](SpTdbFACE* face) {
        if (face == entity) return;
        if (path)
            appendBlankPath(face, *path, false);
        else
            face->blanked = 1;
        refreshTreeNode(tree, path, face);
    });
}

void blankAllTopEntities()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    // The walk starts at index 1 and leaves slot 0 alone. Occurrence paths are dropped first, so
    // each entity ends up with just its whole-entity byte.
    for (int32_t i = 1; i < model->entities.count; ++i) {
        SpTdbTOPent* e = model->entities.items[i];
        if (!e) continue;
        e->removePathState(nullptr, kBlankKey, true);
        e->blanked = 1;
    }
}

void blankEntitiesByFilter(int32_t flags)
{
    SpTdbMODEL* model = docData.currentModel;
    SpTdbFILTER filter = nullptr;
    // The filter selects what gets hidden, not what stays, so showing only wireframe picks the
    // surface-like entities. When no known bit is set, filter stays null and nothing changes.
    if (flags & kShowOnlyWireframe)
        filter = filterSurfaceLike;
    else if (flags & kHideWireframe)
        filter = filterNotSurfaceLike;
    else if (flags & kHideAnnotations)
        filter = filterDrawingMembers;
    else if (flags & kShowOnlySolids)
        filter = filterNotSolidNotInstance;
    if (!model || !filter) return;
    SpTdbMODELiter walk(*model, filter, 50, 50);
    while (SpTdbTOPent* e = walk.next()) {
        e->blanked = 1;
        blankDimensionGroup(e);
    }
}

void unblankAll()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]) e->removePathState(nullptr, kBlankKey, true);
    // Members of drawings are reached through the drawings' own lists, as a separate pass after
    // the model's entities.
    for (SpTpLiter<SpTdbTOPent> drawings(model->getDrawings()); drawings.advance();) {
        auto* drawing = static_cast<SpTdbDRAWING*>(drawings.item());
        for (int32_t i = 0; drawing && i < drawing->members.count; ++i)
            if (SpTdbTOPent* member = drawing->members.items[i]) member->removePathState(nullptr, kBlankKey, true);
    }
    if (SpTrefLIST<SpTdimGROUP>* groups = model->getDimGroups())
        for (SpTpLiter<SpTdimGROUP> it(*groups); it.advance();)
            if (it.item()) it.item()->setBlanked(0);
    for (SpTpLiter<SpTdbTOPent> systems(model->getLcsList()); systems.advance();) {
        auto* lcs = static_cast<SpTdbLCS*>(systems.item());
        if (!lcs) continue;
        lcs->blanked = 0;
        // Must stay after the passes above, which would otherwise show the dimensions of the
        // inactive systems again.
        if (lcs != getActiveLcs()) showDimensionsOfLcs(lcs, true, model);
    }
}

void registerBlankCommands()
{
    registerCommand(32815, [] { operationManager.start(new SpTblankENTITIES(1)); });
    registerCommand(32816, [] { operationManager.start(new SpTblankENTITIES(2)); });
    // The mode passed here has to match the title, because the constructor picks the title from
    // the mode.
    registerOperationForId(kHideObjectsTitle, []() -> SpToper* { return new SpTblankENTITIES(1); });
    registerOperationForId(kHideFacesTitle, []() -> SpToper* { return new SpTblankENTITIES(2); });
}
