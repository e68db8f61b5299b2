// The assembly tree's editing commands: the cut list with its Paste and Move Below rules, Paste,
// Move Below, Make Instance, New Assembly, Apply Transformation, Delete, and the structure report
// with its repair. Colour and hidden states of moved occurrences follow them to their new paths.
#include "app/assembly/SpTassmVIEWcore.h"

#include <algorithm>
#include <string>

#include "display/DisplaySettings.h"
#include "display/paths/OccurrenceStateSnapshot.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "operations/edit/SpTdeleteENT.h"

namespace {

// Ids handed to loadString() for the lines and headings that the structure report and the repair
// write to msgLog.
constexpr int32_t msgContainsTransformation = 63010;
constexpr int32_t msgEmptyAssemblies = 63011;
constexpr int32_t msgMultipleTopLevel = 63012;
constexpr int32_t msgMultipleSubassemblies = 63013;
constexpr int32_t msgNoInvalidAssemblies = 63014;
constexpr int32_t msgFixesPerformed = 63034;
constexpr int32_t msgNoFixes = 63035;
constexpr int32_t msgMixedAssemblies = 63036;

// Bodies and polygons count as parts; together with instances they are what the paste rules below
// tell apart.
bool isPart(const SpTdbENTITY* e)
{
    return e->type == kTypeBody || e->type == kTypePolygon;
}

SpTdbINSTANCE* asInstance(SpTdbENTITY* e)
{
    return e && e->type == kTypeAssembly ? static_cast<SpTdbINSTANCE*>(e) : nullptr;
}

// The type test comes first because the cast to SpTdbTOPent holds just for top type codes; a face,
// for example, must not reach it.
bool isRegistered(const SpTdbENTITY* e)
{
    return isTopTypeCode(e->type) && static_cast<const SpTdbTOPent*>(e)->isRegisteredInModel();
}

// An instance carries its own topLevel flag, while a part is top level when it is registered in
// the model. A part held by a definition without being registered is therefore a member.
bool isTopLevelEntity(SpTdbENTITY* e)
{
    if (SpTdbINSTANCE* instance = asInstance(e)) return instance->topLevel != 0;
    return isPart(e) && isRegistered(e);
}

// The definition holding the members of the path's last instance.
SpTdbINSTgroup* ownerOf(const SpTdrawPATH* path)
{
    if (!path || path->empty()) return nullptr;
    SpTdbINSTANCE* last = asInstance(path->at(path->length() - 1));
    return last ? last->definition : nullptr;
}

std::u16string nameOf(const SpTdbENTITY* e) { return e->getName(); }

// The length test guards the subtraction, which would wrap round for a text shorter than the tail.
bool endsWith(const std::u16string& text, const std::u16string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The name made free in the registry when taken.
std::u16string freeName(const SpTdbMODEL& model, std::u16string name)
{
    if (!model.names.isNameTaken(name.c_str())) return name;
    SpTwstr text(name.c_str());
    model.names.suggestUniqueName(text);
    return std::u16string(text.text(), size_t(text.textLength()));
}

// "...Part" becomes "...Inst"; any other name takes "Inst" after it.
std::u16string instanceNameFrom(const std::u16string& name)
{
    // "WheelPart" gives "WheelInst" and "Gear" gives "GearInst"; endsWith() guarantees the four
    // characters that are cut off.
    if (endsWith(name, u"Part")) return name.substr(0, name.size() - 4) + u"Inst";
    return name + u"Inst";
}

// The copy is new and belongs to the caller, which puts it in an SpTrefHOLDER. A missing and an
// empty path both become null, so a null path in the cut list means that no instance stands above
// the entity.
SpTdrawPATH* copyPathOrNull(const SpTdrawPATH* path)
{
    return path && !path->empty() ? new SpTdrawPATH(path) : nullptr;
}

void logLine(const char16_t* text)
{
    msgLog.appendText(text);
    msgLog.endLine();
}

// Each entity with two or more referrers of the kind: one line per referrer, under a heading
// written once.
bool reportReferrers(SpTownerMAP& owners, bool definitions, int32_t heading)
{
    bool written = false;
    for (SpTdbENTITY* key : owners.keys()) {
        const std::vector<SpTdbENTITY*>* all = owners.find(key);
        // A quick way out on the total; the count that decides comes below, after the referrers of
        // the other kind are left out.
        if (!all || all->size() < 2) continue;
        std::vector<SpTdbENTITY*> kind;
        for (SpTdbENTITY* o : *all)
            if ((o && o->type == kTypeIGroup) == definitions) kind.push_back(o);
        // An entity referred to by the model and by two definitions has three referrers. It gets
        // two lines when definitions are asked for and none otherwise, because the model, a null
        // referrer, is then alone in its kind.
        if (kind.size() < 2) continue;
        if (!written) logLine(loadString(heading));
        written = true;
        for (SpTdbENTITY* o : kind) {
            msgLog.appendEntityLabel(key).appendText(u" referenced by ");
            if (o) msgLog.appendEntityLabel(o);
            else msgLog.appendText(u"model");
            msgLog.endLine();
        }
    }
    return written;
}

} // namespace

// Entities, paths and the Move Below mode are cleared together, since the mode was worked out from
// this list and means nothing without it.
void SpTassmVIEWcore::clearCutList()
{
    cutEntities.clear();
    cutPaths.clear();
    moveBelowMode = 0;
}

// Cutting just records the selection and leaves the model as it is; the members move when a paste
// or Move Below runs. cutEntities[i] and cutPaths[i] describe the same occurrence, and the paths
// are copies, so they do not depend on the selection staying as it is.
void SpTassmVIEWcore::cutSelection()
{
    clearCutList();
    for (size_t i = 0; i < selectedNodes.size(); ++i) {
        cutEntities.emplace_back(selectedNodes[i]->entity);
        cutPaths.emplace_back(copyPathOrNull(selectedPaths[i].get()));
    }
    makeCaret(currentNode);
}

// Shared ending of both pastes and Move Below. The forest is mirrored anew before the caret is
// placed, because the node the caret goes to was added during the command. currentNode may be
// null, which is why ensureVisible() is guarded.
void SpTassmVIEWcore::finishRestructure(bool rebuildDisplayList)
{
    clearCutList();
    forestReplaced();
    if (currentNode) ensureVisible(currentNode);
    makeCaret(currentNode);
    modelEdited(rebuildDisplayList);
}

// Drops what could still point at nodes or entities from before the edit: selection, cut list,
// find state and the anchor. Unlike finishRestructure() it neither refreshes the forest nor
// reports the edit, so callers do that themselves.
void SpTassmVIEWcore::finishEdit()
{
    clearSelection();
    clearCutList();
    resetFind();
    anchorNode = nullptr;
}

// True when the list holds nothing but parts living inside definitions, the same entities
// pasteAsTopLevel() does not pass over. An empty list gives false, although none_of alone would
// give true.
bool SpTassmVIEWcore::cutHoldsOnlyMemberParts() const
{
    if (cutEntities.empty()) return false;
    return std::none_of(cutEntities.begin(), cutEntities.end(), [](const SpTrefHOLDER<SpTdbENTITY>& e) {
        return e->type == kTypeAssembly || isRegistered(e.get());
    });
}

// Decides whether the whole cut list may become members of the one selected instance's definition.
// A definition keeps one kind of member, either instances or parts, and a single unfit entity
// refuses the entire paste.
bool SpTassmVIEWcore::canPaste() const
{
    if (selectionCount() != 1 || cutEntities.empty() || !selectedNodes[0]->isInstance()) return false;
    const SpTdbINSTgroup* target = static_cast<SpTdbINSTANCE*>(selectedNodes[0]->entity)->definition;
    if (!target) return false;
    bool instances = false, parts = false;
    for (const auto& held : cutEntities) {
        SpTdbENTITY* e = held.get();
        // An entity that is already a member is refused, so pasting cannot be used to reorder a
        // definition; moveBelow() does that.
        if (!isTopTypeCode(e->type) || target->containsMember(static_cast<SpTdbTOPent*>(e))) return false;
        if (isPart(e)) {
            for (SpTpLiter<SpTdbTOPent> it(target->members); it.advance();)
                if (it.item()->type == kTypeAssembly) return false;
            parts = true;
            continue;
        }
        SpTdbINSTANCE* instance = asInstance(e);
        if (!instance) return false;
        for (SpTpLiter<SpTdbTOPent> it(target->members); it.advance();)
            if (it.item()->type != kTypeAssembly) return false;
        // Guards against a cycle: if the cut instance's definition already uses the target,
        // pasting would make the target contain itself.
        if (instance->usesDefinition(target)) return false;
        instances = true;
    }
    // Needed for an empty target. A body and an instance cut together both pass the member loops
    // there, since there are no members to clash with, and are refused here for mixing kinds.
    return !(instances && parts);
}

// Besides answering, this sets moveBelowMode, which moveBelow() reads straight afterwards: 1 puts
// the cut members first in their definition, 2 puts them after the selected sibling, and 0 stands
// for a refusal.
bool SpTassmVIEWcore::canMoveBelow() const
{
    moveBelowMode = 0;
    if (selectionCount() != 1 || cutEntities.empty()) return false;
    // A null path means the entity sits under no instance, so there is no definition whose members
    // could be reordered. The other paths must equal this one, which makes the cut entities
    // siblings.
    const SpTdrawPATH* cutPath = cutPaths[0].get();
    if (!cutPath) return false;
    for (const auto& p : cutPaths)
        if (!pathsEqual(p.get(), cutPath)) return false;
    SpTdbINSTANCE* owner = asInstance(cutPath->at(cutPath->length() - 1));
    SpTdbINSTgroup* definition = owner ? owner->definition : nullptr;
    // With the whole membership cut, no member would be left to move below. The refusal also
    // leaves moveBelow() a remaining member to insert against.
    if (!definition || definition->memberCount() == int32_t(cutEntities.size())) return false;
    SpTdbENTITY* target = selectedNodes[0]->entity;
    if (target->type == kTypeFace) return false;
    for (const auto& e : cutEntities)
        if (e.get() == target) return false;
    const SpTdrawPATH* targetPath = selectedPaths[0].get();
    const bool member = isTopTypeCode(target->type) && definition->containsMember(static_cast<SpTdbTOPent*>(target));
    // The selected node is the instance that owns the cut members, so below it means the first
    // place in its definition.
    if (target == owner) {
        moveBelowMode = 1;
        return true;
    }
    // The target must also be seen in the right place, not merely be a member: a part needs the
    // very path of the cut, while for an instance it is enough that its path is a prefix of it.
    const bool placed = target->type == kTypeAssembly ? targetPath && targetPath->isPrefixOf(*cutPath)
                                                      : pathsEqual(targetPath, cutPath);
    if (!placed || !member) return false;
    moveBelowMode = 2;
    return true;
}

// Reorders the nodes but not the paths. Callers can go on pairing by index because sorting takes
// place just when all paths are equal; with differing paths the order is left as given.
void SpTassmVIEWcore::sortSiblingsInTreeOrder(std::vector<SpTassmNODE*>& nodes,
                                              const std::vector<const SpTdrawPATH*>& paths) const
{
    if (nodes.size() < 2) return;
    for (const SpTdrawPATH* p : paths)
        if (!pathsEqual(p, paths[0])) return;
    std::stable_sort(nodes.begin(), nodes.end(), [this](const SpTassmNODE* a, const SpTassmNODE* b) {
        return tree.indexOfNode(a) < tree.indexOfNode(b);
    });
    // Instances go ahead of the other nodes, and being stable the step keeps the tree order inside
    // both groups. Indexes 3 part, 5 instance, 8 instance end as 5, 8, 3.
    std::stable_partition(nodes.begin(), nodes.end(), [](const SpTassmNODE* n) { return n->isInstance(); });
}

// Brings the cut list from the order of selection into tree order, so that a paste keeps the
// siblings as the user saw them. Must run while the cut nodes are still in the tree, before
// dropNodesOf().
void SpTassmVIEWcore::orderCutList()
{
    std::vector<SpTassmNODE*> nodes;
    std::vector<const SpTdrawPATH*> paths;
    for (size_t i = 0; i < cutEntities.size(); ++i) {
        SpTassmNODE* node = tree.findNode(cutEntities[i].get(), cutPaths[i].get());
        // An entity without its node cannot be put in tree order: the list keeps its order.
        if (!node) return;
        nodes.push_back(node);
        paths.push_back(cutPaths[i].get());
    }
    sortSiblingsInTreeOrder(nodes, paths);
    // cutPaths needs no reordering: either the paths are all equal or the nodes kept their order.
    for (size_t i = 0; i < nodes.size(); ++i) cutEntities[i] = SpTrefHOLDER<SpTdbENTITY>(nodes[i]->entity);
}

// Moves the cut entities into the selected instance's definition. For each one the states are
// captured at the old path, the membership changes, the old nodes go, the states are put back
// under the target and a new node is inserted; capturing later would find the old occurrence gone.
bool SpTassmVIEWcore::pasteIntoSelection(SpTdbMODEL* model)
{
    orderCutList();
    if (!model || !canPaste()) return false;
    auto* selected = static_cast<SpTdbINSTANCE*>(selectedNodes[0]->entity);
    SpTdbINSTgroup* target = selected->definition;
    // Path of the new members: the selected instance's own path with that instance added at its
    // end.
    SpTdrawPATH working(selectedPaths[0].get());
    working.push(selected);
    resetFind();
    anchorNode = nullptr;
    // Runs backwards because each entity is put in first place. For a cut of A, B, C the target
    // gets C, then B, then A, and reads A, B, C; the caret also ends on the first one.
    for (size_t k = cutEntities.size(); k-- > 0;) {
        SpTrefHOLDER<SpTdbENTITY> held = cutEntities[k];
        auto* e = static_cast<SpTdbTOPent*>(held.get());
        const SpTdrawPATH* cutPath = cutPaths[k].get();
        // Must be asked before the move, since releasing the slot below changes the registration
        // that the answer rests on for a part.
        const bool topLevel = isTopLevelEntity(e);
        OccurrenceStateSnapshot snapshot;
        captureOccurrenceStates(snapshot, e, cutPath, model, topLevel, false, false);
        SpTdbINSTANCE* instance = asInstance(e);
        // A definition whose name starts with "IGroup" takes over the name of its instance. The
        // instance gives its name up first so the definition can have it: "WheelPart" goes to the
        // definition and the instance becomes "WheelInst", or a free variant of that.
        if (topLevel && instance && instance->definition && nameOf(instance->definition).starts_with(u"IGroup")) {
            const std::u16string former = nameOf(instance);
            e->setName(nullptr, nullptr);
            instance->definition->setName(&model->names, former.c_str());
            e->setName(&model->names, freeName(*model, instanceNameFrom(former)).c_str());
        }
        SpTdbINSTgroup* former = topLevel ? nullptr : ownerOf(cutPath);
        // The new owner takes the entity before the old one lets go. If the add is refused, the
        // entity stays where it was and the loop goes on with the next.
        if (!target->addMemberFirst(e)) continue;
        if (topLevel) model->releaseEntitySlot(e);
        else if (former) former->removeMember(e);
        dropNodesOf(e, false);
        reapplyStatesUnder(snapshot, target, *model);
        if (SpTassmNODE* node = tree.insertMemberNode(target, &working, e, nullptr)) currentNode = node;
    }
    finishRestructure(true);
    return true;
}

// Turns member parts into top-level parts of the model. No target is needed, so the selection is
// cleared at the start; instances and parts that are already registered are passed over.
bool SpTassmVIEWcore::pasteAsTopLevel(SpTdbMODEL* model)
{
    if (!model || cutEntities.empty()) return false;
    clearSelection();
    resetFind();
    anchorNode = nullptr;
    for (size_t k = 0; k < cutEntities.size(); ++k) {
        // This reference keeps the part alive between leaving its definition and getting a slot in
        // the model.
        SpTrefHOLDER<SpTdbENTITY> held = cutEntities[k];
        auto* e = static_cast<SpTdbTOPent*>(held.get());
        if (e->type == kTypeAssembly || isRegistered(e)) continue;
        SpTdbINSTgroup* former = ownerOf(cutPaths[k].get());
        OccurrenceStateSnapshot snapshot;
        captureOccurrenceStates(snapshot, e, cutPaths[k].get(), model, false, true, false);
        if (former) former->removeMember(e);
        dropNodesOf(e, false);
        // A member read straight into its definition never had a slot: it gets one, or the
        // last reference would go with the cut list while its new node still shows it.
        if (e->arrayIndex > 0) model->restoreEntitySlot(e);
        // Asked again after the restore, so a part that got its former slot back is not added a
        // second time.
        if (!e->isRegisteredInModel()) model->addEntity(e);
        currentNode = tree.addPartNode(e, false);
    }
    finishRestructure(true);
    return true;
}

// Reorders members inside their own definition, leaving model slots and names alone. Since the
// definition is shared, the new order holds for all its instances. canMoveBelow() is run again
// here because it checks the rules on the ordered list and sets the mode.
bool SpTassmVIEWcore::moveBelow()
{
    orderCutList();
    if (!canMoveBelow()) return false;
    SpTdbENTITY* target = selectedNodes[0]->entity;
    const SpTdrawPATH* targetPath = selectedPaths[0].get();
    const int32_t mode = moveBelowMode;
    SpTdbINSTANCE* owner = mode == 1 ? static_cast<SpTdbINSTANCE*>(target) : asInstance(targetPath->at(targetPath->length() - 1));
    SpTdbINSTgroup* definition = owner->definition;
    // The path under which the new nodes go. In mode 2 the target is a sibling, so its path serves
    // as it is; in mode 1 the target is the owner and has to be added.
    SpTdrawPATH working(targetPath);
    if (mode == 1) working.push(owner);
    resetFind();
    anchorNode = nullptr;
    // Backwards again, as each entity lands directly after the same place. Moving A and B below D
    // in A, B, C, D gives A, C, D, B and then C, D, A, B.
    for (size_t k = cutEntities.size(); k-- > 0;) {
        SpTrefHOLDER<SpTdbENTITY> held = cutEntities[k];
        auto* e = static_cast<SpTdbTOPent*>(held.get());
        definition->members.remove(e);
        if (mode == 1) {
            definition->members.insertBefore(definition->members.head, e);
            // The inserted node now stands before the old head, so the head is stepped back onto
            // it.
            definition->members.head = definition->members.head->previous;
        } else {
            auto* node = definition->members.head;
            while (node->value != target) node = node->next;
            definition->members.insertAfter(node, e);
        }
        dropNodesOf(e, false);
        if (SpTassmNODE* n = tree.insertMemberNode(definition, &working, e, mode == 2 ? target : nullptr)) currentNode = n;
    }
    finishRestructure(false);
    return true;
}

// Makes a new top-level instance for each suitable selected entity. A nested instance gets a
// second instance of the same definition and stays in place; a registered part is wrapped in a new
// definition. Anything else, such as a top-level instance, is skipped.
bool SpTassmVIEWcore::makeInstance(SpTdbMODEL* model)
{
    if (!model || selectedNodes.empty()) return false;
    std::vector<SpTassmNODE*> order = selectedNodes;
    std::vector<const SpTdrawPATH*> paths;
    for (const auto& p : selectedPaths) paths.push_back(p.get());
    sortSiblingsInTreeOrder(order, paths);
    // The nodes of wrapped parts go during the walk: work from the entities and their paths.
    std::vector<std::pair<SpTrefHOLDER<SpTdbENTITY>, SpTrefHOLDER<SpTdrawPATH>>> work;
    for (SpTassmNODE* n : order) {
        // The sorted order no longer matches selectedPaths, so the node's place in the original
        // selection is looked up to find its path.
        const auto at = std::find(selectedNodes.begin(), selectedNodes.end(), n) - selectedNodes.begin();
        work.emplace_back(SpTrefHOLDER<SpTdbENTITY>(n->entity), SpTrefHOLDER<SpTdrawPATH>(copyPathOrNull(selectedPaths[at].get())));
    }
    bool wrapped = false;
    for (auto& [held, path] : work) {
        SpTdbENTITY* e = held.get();
        SpTdbINSTANCE* made = nullptr;
        if (SpTdbINSTANCE* nested = asInstance(e); nested && !nested->topLevel && nested->definition) {
            OccurrenceStateSnapshot snapshot;
            captureOccurrenceStates(snapshot, e, path.get(), model, false, true, true);
            // The new name comes from the definition, not from the nested instance: a definition
            // "WheelPart" gives "WheelInst" if that is free.
            const std::u16string name = freeName(*model, instanceNameFrom(nameOf(nested->definition)));
            made = new SpTdbINSTANCE(nested->definition, model, name.c_str());
            copyStatesToInstance(snapshot, made);
        } else if (isPart(e) && isRegistered(e)) {
            wrapped = true;
            auto* part = static_cast<SpTdbTOPent*>(e);
            // The part's own nodes go first, because from now on it is shown below the new
            // instance. A part "Pin" ends up in definition "PinIGroup" under instance "PinInst",
            // both names made free if taken.
            dropNodesOf(e, true);
            const std::u16string base = nameOf(e);
            const std::u16string instanceName = freeName(*model, base + u"Inst");
            const std::u16string definitionName = freeName(*model, base + u"IGroup");
            auto* definition = new SpTdbINSTgroup(&model->names, definitionName.c_str());
            definition->addMember(part);
            // The slot is given up once the definition holds the part, so there is no moment
            // without an owner.
            model->releaseEntitySlot(part);
            made = new SpTdbINSTANCE(definition, model, instanceName.c_str());
        } else {
            continue;
        }
        currentNode = tree.addAssemblyNode(made, false);
    }
    forestReplaced();
    if (currentNode) ensureVisible(currentNode);
    if (wrapped) {
        removeEntityHighlights(*displaySettings.cosmeticItems, nullptr, nullptr);
        removeFromSelection(nullptr);
    }
    finishEdit();
    makeCaret(currentNode);
    modelEdited(true);
    return true;
}

// Adds an empty definition with one top-level instance and returns its node. clearCutList() is not
// called here, unlike in the other structure commands.
SpTassmNODE* SpTassmVIEWcore::newAssembly(SpTdbMODEL* model)
{
    if (!model) return nullptr;
    auto* definition = new SpTdbINSTgroup(&model->names, nullptr);
    auto* instance = new SpTdbINSTANCE(definition, model, nullptr);
    currentNode = tree.addAssemblyNode(instance, false);
    forestReplaced();
    ensureVisible(currentNode);
    makeCaret(currentNode);
    return currentNode;
}

// Applies the placement of the single cut instance to the single selected one. The cut instance
// itself is neither moved nor changed, and an identity placement is refused as there is nothing to
// apply.
bool SpTassmVIEWcore::applyTransformation()
{
    if (cutEntities.size() != 1 || selectionCount() != 1) return false;
    SpTdbINSTANCE* cut = asInstance(cutEntities[0].get());
    SpTdbINSTANCE* selected = asInstance(selectedNodes[0]->entity);
    if (!cut || !selected || cut->hasIdentityTransform()) return false;
    selected->transform(*cut->placement);
    finishEdit();
    modelEdited(true);
    return true;
}

// Returns whether something was deleted; rebuild is set by confirmAndDelete() and starts as false
// so that early exits leave it defined. The menu's own enabling rule is checked again here, so a
// call from elsewhere obeys it too.
bool SpTassmVIEWcore::deleteSelection(bool operationRunning, bool& rebuild)
{
    rebuild = false;
    if (selectedNodes.empty() || !(popupMenuFlags(operationRunning) & kMenuDelete)) return false;
    std::vector<SpTdbENTITY*> entities;
    // Owns the path copies while paths lends them out as plain pointers, so it must outlive the
    // call to confirmAndDelete().
    std::vector<SpTrefHOLDER<SpTdrawPATH>> held;
    std::vector<const SpTdrawPATH*> paths;
    for (size_t i = 0; i < selectedNodes.size(); ++i) {
        entities.push_back(selectedNodes[i]->entity);
        held.emplace_back(copyPathOrNull(selectedPaths[i].get()));
        paths.push_back(held.back().get());
    }
    // The highlights hold their entities uncounted: none may stay on what goes.
    removeEntityHighlights(*displaySettings.cosmeticItems, nullptr, nullptr);
    const bool deleted = confirmAndDelete(entities, paths, rebuild);
    // Runs whether or not the deletion went ahead, so selection and cut list are empty after a
    // refusal as well.
    finishEdit();
    if (deleted) modelEdited(rebuild);
    return deleted;
}

// Writes to the log alone and changes nothing in the tree. The problems come as four groups:
// transformed entities, empty and mixed assemblies, then entities with several referrers of one
// kind. The closing message appears when all four are empty.
void SpTassmVIEWcore::reportAssemblyProblems(SpTdbMODEL* model)
{
    if (!model) return;
    SpTentityARRAY empty{10}, mixed{10}, transformed{10};
    SpTownerMAP owners;
    model->checkAssemblies(empty, mixed, owners, transformed);
    bool any = false;
    for (int32_t i = 0; i < transformed.count; ++i) {
        msgLog.appendEntityLabel(transformed.items[i]).appendText(loadString(msgContainsTransformation));
        msgLog.endLine();
        any = true;
    }
    for (auto [list, heading] : {std::pair{&empty, msgEmptyAssemblies}, std::pair{&mixed, msgMixedAssemblies}}) {
        if (list->count == 0) continue;
        logLine(loadString(heading));
        // A definition below two tops is found from each: it is named once.
        for (int32_t i = 0; i < list->count; ++i) {
            // Looks for the entry among those before it: in A, B, A the third is found at index 0
            // and skipped, while the first searches an empty range and is written.
            if (std::find(list->items, list->items + i, list->items[i]) != list->items + i) continue;
            msgLog.appendEntityLabel(list->items[i]);
            msgLog.endLine();
        }
        any = true;
    }
    // The call stands left of the || so that it runs even when a problem has been reported
    // already; the other way round its lines would be lost.
    any = reportReferrers(owners, false, msgMultipleTopLevel) || any;
    any = reportReferrers(owners, true, msgMultipleSubassemblies) || any;
    if (!any) logLine(loadString(msgNoInvalidAssemblies));
}

// Repairs the structure and then reports again, so the log ends with whatever problems remain. The
// tree is rebuilt just when something changed.
bool SpTassmVIEWcore::autoFix(SpTdbMODEL* model)
{
    if (!model) return false;
    // Comes before the repair, so that selection and cut list hold nothing the repair may
    // restructure; they are cleared even if no fix is made.
    finishEdit();
    const bool changed = model->fixAssemblies();
    if (changed) {
        rebuildTree(model);
        modelEdited(true);
    }
    logLine(loadString(changed ? msgFixesPerformed : msgNoFixes));
    reportAssemblyProblems(model);
    return changed;
}
