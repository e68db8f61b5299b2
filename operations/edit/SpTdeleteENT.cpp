// Deleting objects, occurrences and faces: what a deletion takes with it (the emptied instances,
// every occurrence of a shared definition), the question before it, and the removal.
#include "operations/edit/SpTdeleteENT.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/LcsOperations.h"
#include "operations/edit/PickedOccurrences.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Deletes picked objects or faces from the model and from the assemblies that hold them. Delete
// Objects gathers its picks into parallel entity and path lists, works out whether more than the
// picks would go, asks, and then removes each entity through removeOccurrence. Delete Faces takes
// faces out of their shells without a question and reaches removeOccurrence only when a body has
// no shells left. Assembly definitions are shared, so removing a member from one changes every
// instance of it; the scope class and the counting walks therefore remember one answer per
// definition. The model's ready flag is cleared around both removals and set again after the
// extents are stored.
enum : int32_t {
    kDeleteObjectsTitle = 61270,
    kDeleteFacesTitle = 63046,
    kDeletePrompt = 62365,
    kSelectedAlready = 62877,
    kAskDeleteOthers = 63039,
    kAskDeleteSelected = 62348,
    kCommandDeleteObjects = 32812,
    kCommandDeleteFaces = 33243,
};

// Null for a null entity or any other type, so callers can test and cast in one step.
SpTdbINSTANCE* asInstance(SpTdbENTITY* entity)
{
    return entity && entity->type == kTypeAssembly ? static_cast<SpTdbINSTANCE*>(entity) : nullptr;
}

// What a deletion of the picked entities takes with it. Each question is answered once per
// definition: the walks over every occurrence path would grow with the product of the
// placements on each level of a shared assembly.
class SpTdeletionSCOPE {
public:
    SpTdeletionSCOPE(SpTdbMODEL& m, const std::vector<SpTdbENTITY*>& entities) : model(m)
    {
        for (SpTdbENTITY* e : entities) {
            if (!e) continue;
            scope.insert(e);
            // The picks are also kept apart from the scope, since the scope grows by emptied
            // instances and removesUnpicked has to tell the two groups apart.
            picked.insert(e);
        }
        addEmptiedInstances();
    }

    bool contains(const SpTdbENTITY* e) const { return scope.count(e) != 0; }

    // An occurrence that goes and was not picked: an emptied instance.
    bool removesUnpicked()
    {
        for (SpTdbINSTANCE* inst : topLevelInstancesOf(model)) {
            if (contains(inst) ? !picked.count(inst) : unpickedBelow(inst->definition)) return true;
        }
        return false;
    }

    // Every occurrence that goes, in entity-array and member order.
    void collect(std::vector<SpTdeletedOCCURRENCE>& out)
    {
        for (SpTdbINSTANCE* inst : topLevelInstancesOf(model)) {
            SpTdrawPATH path;
            if (contains(inst)) {
                // A top-level instance that goes is recorded with no path, and its contents are
                // not listed separately, because they go with it.
                out.push_back({inst, {}});
                continue;
            }
            path.push(inst);
            collectBelow(inst->definition, path, out);
        }
    }

private:
    // True when each member is in the scope or is an instance whose own definition is emptied. A
    // definition without members also counts as emptied, as no member speaks against it.
    bool definitionEmptied(const SpTdbINSTgroup* d)
    {
        if (contains(d)) return true;
        // The provisional false marks the definition as being worked on, so a definition met again
        // inside itself gets an answer instead of endless recursion.
        auto [slot, fresh] = emptied.try_emplace(d, false);
        if (!fresh) return slot->second;
        bool all = true;
        for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance() && all;) {
            SpTdbTOPent* m = it.item();
            all = contains(m) || (asInstance(m) && instanceEmptied(asInstance(m)));
        }
        // The result is stored by key, not through slot: the recursive calls may have inserted
        // entries, and a rehash invalidates iterators of an unordered_map.
        emptied[d] = all;
        return all;
    }
    bool instanceEmptied(const SpTdbINSTANCE* inst)
    {
        return contains(inst) || (inst->definition && definitionEmptied(inst->definition));
    }

    // Each definition below the top-level instances once; an emptied instance joins the scope with
    // its definition (whose emptiness is then settled, so later answers stay the same).
    void addEmptiedInstances()
    {
        // An explicit stack replaces recursion here; the order of the visits does not matter, as
        // each instance is judged on its own.
        std::vector<SpTdbINSTANCE*> stack = topLevelInstancesOf(model);
        std::unordered_set<const SpTdbINSTgroup*> seen;
        while (!stack.empty()) {
            SpTdbINSTANCE* inst = stack.back();
            stack.pop_back();
            // The instance is judged before the seen test, so a second instance of a known
            // definition still joins the scope while its members are not walked again.
            if (instanceEmptied(inst)) {
                scope.insert(inst);
                if (inst->definition) scope.insert(inst->definition);
            }
            if (!inst->definition || !seen.insert(inst->definition).second) continue;
            for (SpTpLiter<SpTdbTOPent> it(inst->definition->members); it.advance();)
                if (SpTdbINSTANCE* m = asInstance(it.item())) stack.push_back(m);
        }
    }

    // Whether the judge accepts some member in the scope below the definition (the walk stops at
    // members in the scope).
    template <class JUDGE>
    bool anyBelow(const SpTdbINSTgroup* d, std::unordered_map<const SpTdbINSTgroup*, bool>& memo, JUDGE judge)
    {
        if (!d) return false;
        // False stands in while the members are searched, and the final answer is stored by key
        // afterwards, as in definitionEmptied.
        auto [slot, fresh] = memo.try_emplace(d, false);
        if (!fresh) return slot->second;
        bool found = false;
        for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance() && !found;) {
            SpTdbTOPent* m = it.item();
            // A member in the scope is judged and not entered, since whatever lies below it goes
            // as part of it.
            if (contains(m))
                found = judge(m);
            else if (SpTdbINSTANCE* inst = asInstance(m))
                found = anyBelow(inst->definition, memo, judge);
        }
        memo[d] = found;
        return found;
    }
    bool reachesScope(const SpTdbINSTgroup* d)
    {
        return anyBelow(d, reaches, [](const SpTdbENTITY*) { return true; });
    }
    bool unpickedBelow(const SpTdbINSTgroup* d)
    {
        return anyBelow(d, unpicked, [this](const SpTdbENTITY* m) { return picked.count(m) == 0; });
    }

    void collectBelow(const SpTdbINSTgroup* d, SpTdrawPATH& path, std::vector<SpTdeletedOCCURRENCE>& out)
    {
        // Branches without any member in the scope are cut here, so the walk spends its time on
        // paths that end in a deleted occurrence.
        if (!reachesScope(d)) return;
        for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance();) {
            SpTdbTOPent* m = it.item();
            if (contains(m)) {
                // Each record gets a path object of its own, because the shared path keeps
                // changing as the walk pushes and pops instances.
                out.push_back({m, SpTrefHOLDER<SpTdrawPATH>(new SpTdrawPATH(&path))});
            } else if (SpTdbINSTANCE* inst = asInstance(m)) {
                // The push and pop must stay paired around the recursion, or later siblings would
                // be recorded under the wrong instance.
                path.push(inst);
                collectBelow(inst->definition, path, out);
                path.pop();
            }
        }
    }

    SpTdbMODEL& model;
    std::unordered_set<const SpTdbENTITY*> scope;
    std::unordered_set<const SpTdbENTITY*> picked;
    std::unordered_map<const SpTdbINSTgroup*, bool> emptied;
    std::unordered_map<const SpTdbINSTgroup*, bool> reaches;
    std::unordered_map<const SpTdbINSTgroup*, bool> unpicked;
};

// Occurrences of the entity below the definition, counted up to two, each definition once.
int32_t occurrencesBelow(const SpTdbINSTgroup* d, const SpTdbENTITY* entity,
                         std::unordered_map<const SpTdbINSTgroup*, int32_t>& memo)
{
    if (!d) return 0;
    auto [slot, fresh] = memo.try_emplace(d, 0);
    if (!fresh) return slot->second;
    int32_t n = 0;
    for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance() && n < 2;) {
        SpTdbTOPent* m = it.item();
        if (m == entity)
            ++n;
        else if (SpTdbINSTANCE* inst = asInstance(m))
            n += occurrencesBelow(inst->definition, entity, memo);
    }
    // One direct hit followed by a nested 2 gives 3, so the sum is cut back to 2. More than one is
    // all the caller asks, and the cap keeps nested counts from growing.
    n = std::min(n, 2);
    memo[d] = n;
    return n;
}

// Each definition below the top-level instances once.
std::vector<SpTdbINSTgroup*> reachableDefinitions(SpTdbMODEL& model)
{
    std::vector<SpTdbINSTgroup*> out;
    std::unordered_set<const SpTdbINSTgroup*> seen;
    std::vector<SpTdbINSTANCE*> stack = topLevelInstancesOf(model);
    while (!stack.empty()) {
        SpTdbINSTANCE* inst = stack.back();
        stack.pop_back();
        if (!inst->definition || !seen.insert(inst->definition).second) continue;
        out.push_back(inst->definition);
        for (SpTpLiter<SpTdbTOPent> it(inst->definition->members); it.advance();)
            if (SpTdbINSTANCE* m = asInstance(it.item())) stack.push_back(m);
    }
    return out;
}

void logSelectedAlready(const SpTdbENTITY* entity)
{
    msgLog.appendText(formatMessage(kSelectedAlready, msgLog.formatEntityLabel(entity)).text());
    msgLog.endLine();
}

bool askYes(int32_t questionId)
{
    // Without a message port no question can be put, and the answer counts as yes.
    return !windowPorts.messages || windowPorts.messages->askYesNo(loadString(questionId)) == kAnswerYes;
}

void storeExtents(SpTdbMODEL& model)
{
    docData.modelSize = model.getLargestExtents(docData.surfaceSize);
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
}

// The occurrence's picks of the operation's first argument.
void collectPicks(const SpToper& operation, std::vector<SpTdbENTITY*>& entities, std::vector<const SpTdrawPATH*>& paths)
{
    forEachPickedOccurrence(operation, [&](SpTdbENTITY* entity, const SpTdrawPATH* path) {
        // Both vectors grow together, so index i names the same pick in each; the path may be
        // null.
        entities.push_back(entity);
        paths.push_back(path);
        return false;
    });
}

// A body whose only remaining shells are closed is a solid again.
void settleBodyKind(SpTdbBODY* body)
{
    bool closed = true;
    // The loop ends at the first open shell. A body without shells would come out as closed, but
    // deleteFace calls this only while at least one shell remains.
    for (SpTpLiter<SpTdbSHELL> it(body->shells); it.advance() && closed;) closed = it.item()->isClosed();
    body->kind = closed ? 1 : 2;
}

// The face leaves its shell; a shell left empty leaves its body, and a body left without shells
// is deleted on the occurrence the face was picked under.
void deleteFace(SpTdbFACE* face, const SpTdrawPATH* path, SpTdbMODEL& model)
{
    SpTdbSHELL* shell = face->shell;
    // A face that has already left its shell has nothing to be removed from.
    if (!shell) return;
    SpTdbBODY* body = shell->body;
    // The shell is still read after the face goes and is handed to removeShell, so it must outlive
    // the body's hold on it.
    SpTrefHOLDER<SpTdbSHELL> keepShell(shell);
    // The tree drops its nodes while the face still belongs to its shell and body.
    if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) tree->removeNodesOf(face, false);
    shell->removeFace(face);
    // A closed shell that loses a face is open, and one open shell makes the whole body open. If
    // that shell then becomes empty and leaves, settleBodyKind judges the rest again: with one
    // closed shell remaining, the kind goes from 2 back to 1.
    if (shell->kind == 1) {
        shell->kind = 2;
        if (body) body->kind = 2;
    }
    if (!shell->faces.isEmpty() || !body) return;
    body->removeShell(shell);
    if (!body->shells.isEmpty()) return settleBodyKind(body);
    removeOccurrence(path, body, &model);
}

} // namespace

SpTdeleteENT::SpTdeleteENT() : SpToper(kDeleteObjectsTitle, 1)
{
    // The filter stops a second pick of something that already goes with an earlier pick, so the
    // lists passed on do not name an entity twice.
    SpTpickMETHOD* pick = objectsOrFacesPick(kDeletePrompt, true);
    pick->filter = rejectAlreadySelected;
    addArg(pick);
}

bool SpTdeleteENT::execute()
{
    std::vector<SpTdbENTITY*> entities;
    std::vector<const SpTdrawPATH*> paths;
    collectPicks(*this, entities, paths);
    if (entities.empty() || !docData.currentModel) return false;
    glWindowContext.beginWaitCursor();
    bool rebuild = false;
    // The returned answer is not needed, because rebuild stays false when the user says no.
    confirmAndDelete(entities, paths, rebuild);
    glWindowContext.endWaitCursor();
    return rebuild;
}

bool confirmAndDelete(const std::vector<SpTdbENTITY*>& entities, const std::vector<const SpTdrawPATH*>& paths,
                      bool& rebuild)
{
    // Set before the first early return, so a caller never reads a leftover value.
    rebuild = false;
    SpTdbMODEL* model = docData.currentModel;
    if (!model || entities.empty()) return false;
    bool yes = false;
    if (deletionAffectsOthers(entities, paths)) {
        std::vector<SpTdeletedOCCURRENCE> shown;
        // The highlights have to be on screen while the question is open. They are taken away for
        // either answer and before any removal, while the recorded entities still stand in the
        // model.
        highlightDeletionSet(model, entities, paths, shown);
        yes = askYes(kAskDeleteOthers);
        removeDeletionHighlights(shown);
    } else {
        yes = askYes(kAskDeleteSelected);
    }
    if (!yes) return false;
    // The flag stays cleared until the new extents are stored, as the model is inconsistent in
    // between.
    model->ready = 0;
    for (size_t i = 0; i < entities.size(); ++i) {
        const SpTdrawPATH* path = i < paths.size() ? paths[i] : nullptr;
        // Asked before the removal, since afterwards the entity no longer stands in the model. One
        // pick inside an assembly, or one in the model's display list, is enough to need the
        // rebuild.
        rebuild = rebuild || path || entities[i]->isInModelDisplayList();
        removeOccurrence(path, entities[i], model);
    }
    storeExtents(*model);
    model->ready = 1;
    displaySettings.flags |= kRedrawRequest;
    return true;
}

SpTdeleteFACE::SpTdeleteFACE() : SpToper(kDeleteFacesTitle, 1)
{
    addArg(objectsOrFacesPick(kDeletePrompt, false));
}

bool SpTdeleteFACE::execute()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return false;
    glWindowContext.beginWaitCursor();
    model->ready = 0;
    forEachPickedOccurrence(*this, [&](SpTdbENTITY* entity, const SpTdrawPATH* path) {
        // Picks of other types are passed over, as only a face can be taken out of a shell.
        if (entity->type == kTypeFace) deleteFace(static_cast<SpTdbFACE*>(entity), path, *model);
        return false;
    });
    storeExtents(*model);
    model->ready = 1;
    displaySettings.flags |= kRedrawRequest;
    glWindowContext.endWaitCursor();
    // True asks for the model's display list to be built again, because deleteFace changes bodies
    // without rebuilding their own lists.
    return true;
}

bool rejectAlreadySelected(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    // True lets the candidate through, so missing data never blocks a pick.
    if (!candidate || !operation) return true;
    const SpTargLIST* picks = operation->results(operation->currentArg);
    const auto* method = static_cast<const SpTpickMETHOD*>(operation->currentMethod());
    if (!picks || !method) return true;
    const bool inside = path && !path->empty();
    for (int32_t i = 0; i < picks->count; ++i) {
        const SpTargITEM* item = picks->items[i];
        if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) continue;
        SpTdbENTITY* earlier = static_cast<const SpTentARGitem*>(item)->entity();
        // The same entity under another path is refused too, since removing it takes out every
        // occurrence.
        bool refuse = earlier == candidate->entity();
        if (!refuse && inside && isTopTypeCode(earlier->type)) {
            // The earlier pick is put at the end of its own path to name the occurrence. An
            // instance A picked at the top gives the path A, which is a prefix of A, C, so a
            // candidate with that path lies inside A and is refused.
            SpTdrawPATH occurrence(method->pickedPath(i));
            occurrence.push(static_cast<SpTdbTOPent*>(earlier));
            refuse = occurrence.isPrefixOf(*path);
        }
        if (!refuse) continue;
        logSelectedAlready(candidate->entity());
        return false;
    }
    return true;
}

bool hasRepeatedOccurrence(const SpTdrawPATH* path, const SpTdbENTITY* entity)
{
    SpTdbMODEL* model = docData.currentModel;
    // A null or empty path means a pick outside the assemblies, which has no repeated occurrences
    // to look for.
    if (!path || path->empty() || !model) return false;
    std::unordered_map<const SpTdbINSTgroup*, int32_t> memo;
    for (SpTdbINSTANCE* inst : topLevelInstancesOf(*model))
        if (inst != entity && occurrencesBelow(inst->definition, entity, memo) > 1) return true;
    return false;
}

bool deletionAffectsOthers(const std::vector<SpTdbENTITY*>& entities, const std::vector<const SpTdrawPATH*>& paths)
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return false;
    // The two tests cover different cases: the first finds further placements of a picked entity,
    // which the scope treats as picked, and the second finds instances left empty.
    for (size_t i = 0; i < entities.size(); ++i)
        if (hasRepeatedOccurrence(i < paths.size() ? paths[i] : nullptr, entities[i])) return true;
    return SpTdeletionSCOPE(*model, entities).removesUnpicked();
}

void highlightDeletionSet(SpTdbMODEL* model, const std::vector<SpTdbENTITY*>& entities,
                          const std::vector<const SpTdrawPATH*>&, std::vector<SpTdeletedOCCURRENCE>& out)
{
    if (!model) return;
    // The list is appended to, and the loop then highlights everything in it, so the caller passes
    // an empty one.
    SpTdeletionSCOPE(*model, entities).collect(out);
    for (const SpTdeletedOCCURRENCE& o : out) {
        SpTrefHOLDER<SpTcosmeticGRAPHIC> highlight(new SpTcosmeticENT(o.entity, o.path.get(), 1));
        appendCosmetic(highlight.get());
        if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) tree->markNodePicked(o.path.get(), o.entity, true, false);
    }
    // The view is redrawn at once instead of through the redraw flag, because the caller opens its
    // question next.
    if (windowPorts.view) windowPorts.view->redrawView();
}

void removeDeletionHighlights(const std::vector<SpTdeletedOCCURRENCE>& occurrences)
{
    SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog;
    for (const SpTdeletedOCCURRENCE& o : occurrences) {
        // Entity and path must be the pair used for highlighting, since together they name one
        // occurrence.
        removeEntityHighlights(*displaySettings.cosmeticItems, o.entity, o.path.get());
        if (tree) tree->refreshNodeIcon(o.path.get(), o.entity);
    }
}

void removeOccurrence(const SpTdrawPATH* path, SpTdbENTITY* entity, SpTdbMODEL* model)
{
    // Faces and other entities below the top types are ignored here; deleteFace handles faces and
    // passes their body on.
    if (!entity || !model || !isTopTypeCode(entity->type)) return;
    operationManager.dropUndoable();
    auto* top = static_cast<SpTdbTOPent*>(entity);
    // The last definition to let go may hold the last reference.
    SpTrefHOLDER<SpTdbTOPent> keep(top);
    // The tree lets go of every occurrence first, pruning emptied instances as the model does.
    if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) tree->removeNodesOf(top, true);
    if (!path || path->empty()) {
        // Held elsewhere (a pick), a deleted system would stay active: the world takes over now.
        if (top == getActiveLcs()) setActiveSystem(nullptr);
        model->removeEntity(top);
        return;
    }
    // Every occurrence goes, so every per-occurrence state goes; the whole-entity flag stays.
    top->removePathState(nullptr, "blnkPth", false);
    top->removePathState(nullptr, "clrPth", false);
    // A definition reached along several paths lets go of the entity once.
    for (SpTdbINSTgroup* d : reachableDefinitions(*model))
        while (d->removeMember(top)) {}
    // Pruning follows the removal of the members, as only then does it show which instances are
    // empty. The holder keeps a root alive while pruning may take it out of the model.
    for (SpTdbINSTANCE* inst : topLevelInstancesOf(*model)) {
        SpTrefHOLDER<SpTdbINSTANCE> keepRoot(inst);
        SpTdbINSTANCE::pruneEmptyInstances(inst);
    }
}

void deleteAllOfType(int32_t typeCode)
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    glWindowContext.beginWaitCursor();
    SpTrefHOLDER<SpTdbENTITY> last;
    // Each removal can change the assemblies and prune instances, so the search starts afresh each
    // time instead of continuing from an old position.
    for (;;) {
        SpTdrawPATH path(20);
        SpTdbENTITY* found = model->findFirstOfType(typeCode, path);
        // An entity that outlives its removal (held where removal does not reach) would be found
        // for ever.
        if (!found || found == last.get()) break;
        // Holding a reference also keeps the address in use, so a different entity found next
        // cannot be mistaken for this one.
        last.reset(found);
        // An empty path means the entity stands at the top, which removeOccurrence is told by
        // null.
        removeOccurrence(path.empty() ? nullptr : &path, found, model);
    }
    glWindowContext.endWaitCursor();
}

void registerDeleteCommands()
{
    registerCommand(kCommandDeleteObjects, [] { operationManager.start(new SpTdeleteENT); });
    registerCommand(kCommandDeleteFaces, [] { operationManager.start(new SpTdeleteFACE); });
    registerOperationForId(kDeleteObjectsTitle, []() -> SpToper* { return new SpTdeleteENT; });
    registerOperationForId(kDeleteFacesTitle, []() -> SpToper* { return new SpTdeleteFACE; });
}
