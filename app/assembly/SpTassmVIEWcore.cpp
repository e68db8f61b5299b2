// The assembly tree dialog's state: selection, popup mask, node maintenance and Find By Name.
#include "app/assembly/SpTassmVIEWcore.h"

#include <algorithm>
#include <functional>

#include "display/DisplaySettings.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"

namespace {

constexpr int32_t msgNoFindText = 62833;
constexpr int32_t msgNoInstancesFound = 62834;
constexpr int32_t msgStartNewSearch = 62835;
constexpr int32_t msgNoMoreFound = 62876;
constexpr int32_t msgHiddenNotPicked = 62844;
constexpr int32_t msgSelectedAlready = 62877;

// Entities of these types have no node of their own.
bool hasNoNode(const SpTdbENTITY* entity)
{
    return !entity || entity->type == kTypeEdge || entity->type == kTypeVertex;
}

SpTdrawPATH* copyPathOrNull(const SpTdrawPATH* path)
{
    return path && !path->empty() ? new SpTdrawPATH(path) : nullptr;
}

bool isTopLevel(const SpTdbENTITY* entity)
{
    return entity && isTopTypeCode(entity->type) && static_cast<const SpTdbTOPent*>(entity)->isRegisteredInModel();
}

SpTdrawPATH pathOfNode(const SpTassmNODE* node)
{
    SpTdrawPATH path;
    node->path(path);
    return path;
}

// The waiting argument's verdict on the node's occurrence (a top-level instance flagged so).
bool accepts(SpTassmNODE* node, const SpTdrawPATH* occurrence)
{
    const bool topLevelInstance = !node->parent && node->isInstance();
    if (!occurrence) return acceptsForCurrentArgument(node->entity, topLevelInstance, nullptr);
    SpTdrawPATH path(occurrence);
    return acceptsForCurrentArgument(node->entity, topLevelInstance, &path);
}

} // namespace

SpTassmVIEWcore::SpTassmVIEWcore() { namePattern.compile(nullptr, 0, 0); }

SpTassmVIEWcore::~SpTassmVIEWcore()
{
    // Highlights hold their entities uncounted: none may outlive the dialog.
    clearSelection();
}

void SpTassmVIEWcore::setNodeImage(SpTassmNODE* node, int32_t image)
{
    node->setImage(image);
    nodeChanged(node);
}

// ---- the selection ---------------------------------------------------------------------------

void SpTassmVIEWcore::addToSelection(SpTassmNODE* node, const SpTdrawPATH* path, int32_t depthTest)
{
    if (!node || !node->entity) return;
    setNodeImage(node, kIconSelected);
    selectedPaths.push_back(SpTrefHOLDER<SpTdrawPATH>(copyPathOrNull(path)));
    SpTrefHOLDER<SpTcosmeticGRAPHIC> highlight(new SpTcosmeticENT(node->entity, path, depthTest));
    appendCosmetic(highlight.get());
    selectedNodes.push_back(node);
}

bool SpTassmVIEWcore::clearSelection()
{
    if (selectedNodes.empty()) return false;
    for (size_t i = 0; i < selectedNodes.size(); ++i) {
        SpTassmNODE* node = selectedNodes[i];
        setNodeImage(node, resetIcon(node->entity, selectedPaths[i].get()));
    }
    removeEntityHighlights(*displaySettings.cosmeticItems, nullptr, nullptr);
    removeFromSelection(nullptr);
    return true;
}

bool SpTassmVIEWcore::clearSelection(SpTassmNODE* node, const SpTdrawPATH* path)
{
    if (selectedNodes.empty()) return false;
    setNodeImage(node, resetIcon(node->entity, path));
    removeEntityHighlights(*displaySettings.cosmeticItems, node->entity, path);
    removeFromSelection(node);
    return true;
}

void SpTassmVIEWcore::removeFromSelection(SpTassmNODE* node)
{
    if (!node) {
        selectedNodes.clear();
        selectedPaths.clear();
        anchorNode = nullptr;
        return;
    }
    auto it = std::find(selectedNodes.begin(), selectedNodes.end(), node);
    if (it == selectedNodes.end()) return;
    selectedPaths.erase(selectedPaths.begin() + (it - selectedNodes.begin()));
    selectedNodes.erase(it);
}

SpTdbENTITY* SpTassmVIEWcore::hasSelectedAncestor(const SpTdbENTITY* entity, const SpTdrawPATH* path) const
{
    if (!path) return nullptr;
    const SpTdbENTITY* body = entity && entity->type == kTypeFace ? static_cast<const SpTdbFACE*>(entity)->getBody() : nullptr;
    auto isSelected = [&](const SpTdbENTITY* e) {
        return std::any_of(selectedNodes.begin(), selectedNodes.end(), [e](const SpTassmNODE* n) { return n->entity == e; });
    };
    for (int32_t i = 0; i < path->length(); ++i)
        if (isSelected(path->at(i))) return path->at(i);
    // A face's body is no instance of the path but stands above it all the same.
    return body && isSelected(body) ? const_cast<SpTdbENTITY*>(body) : nullptr;
}

int32_t SpTassmVIEWcore::popupMenuFlags(bool operationRunning) const
{
    const int32_t n = selectionCount();
    int32_t mask = kMenuDelete | kMenuInstanceColor | kMenuObjectColor;
    if (n == 1) {
        mask |= kMenuQueryProperty | kMenuChangeName;
        if (selectedNodes[0]->isInstance()) mask |= kMenuSubAssemblyName;
    }
    mask |= kMenuMakeInstance | kMenuCut;
    if (canPaste()) mask |= kMenuPaste;
    if (canMoveBelow()) mask |= kMenuMoveBelow;
    bool nested = false;
    for (int32_t i = 0; i < n; ++i) {
        const SpTdbENTITY* e = selectedNodes[i]->entity;
        const SpTdrawPATH* path = selectedPaths[i].get();
        mask |= e->isBlankedAlongPath(path) ? kMenuShow : kMenuHide;
        const bool face = e->type == kTypeFace;
        if (face) mask &= ~kMenuDelete;
        const bool part = e->type == kTypeBody || e->type == kTypePolygon;
        const bool topPart = part && isTopLevel(e);
        if (topPart || (face && isTopLevel(static_cast<const SpTdbFACE*>(e)->getBody()))) mask &= ~kMenuInstanceColor;
        if (e->type == kTypeAssembly) mask &= ~kMenuObjectColor;
        const bool innerInstance = e->type == kTypeAssembly && !isTopLevel(e);
        if (!topPart && !innerInstance) mask &= ~kMenuMakeInstance;
        if (!part && e->type != kTypeAssembly) mask &= ~kMenuCut;
        if (hasSelectedAncestor(e, path)) nested = true;
        for (int32_t j = 0; j < i; ++j)
            if (selectedNodes[j]->entity == e) nested = true;
    }
    if (nested) mask &= ~(kMenuCut | kMenuDelete);
    if (n == 1 && selectedNodes[0]->isInstance() && cutEntities.size() == 1) {
        const SpTdbENTITY* cut = cutEntities[0].get();
        if (cut->type == kTypeAssembly && cut != selectedNodes[0]->entity &&
            !static_cast<const SpTdbINSTANCE*>(cut)->hasIdentityTransform())
            mask |= kMenuApplyTransform;
    }
    if (operationRunning) mask &= ~0x1f04;
    return mask;
}

// ---- keeping the forest in step --------------------------------------------------------------

void SpTassmVIEWcore::forgetRemoved(SpTassmNODE* root)
{
    for (size_t i = selectedNodes.size(); i-- > 0;) {
        if (!selectedNodes[i]->isWithin(root)) continue;
        removeEntityHighlights(*displaySettings.cosmeticItems, selectedNodes[i]->entity, selectedPaths[i].get());
        selectedNodes.erase(selectedNodes.begin() + i);
        selectedPaths.erase(selectedPaths.begin() + i);
    }
    if (anchorNode && anchorNode->isWithin(root)) anchorNode = nullptr;
    auto* found = static_cast<SpTassmNODE*>(namePattern.currentNode);
    if (found && found->isWithin(root)) resetFind();
    nodesRemoved(root);
}

void SpTassmVIEWcore::removeNodesOf(const SpTdbENTITY* entity, bool prune)
{
    // The cut entities may be on their way out of the model.
    clearCutList();
    dropNodesOf(entity, prune);
}

void SpTassmVIEWcore::dropNodesOf(const SpTdbENTITY* entity, bool prune)
{
    tree.removeNodesOf(entity, prune, &currentNode, [this](SpTassmNODE* root) { forgetRemoved(root); });
    nodeChanged(&tree.header1);
    nodeChanged(&tree.header2);
}

void SpTassmVIEWcore::removeNodesOf(const std::vector<const SpTdbENTITY*>& entities, bool prune)
{
    clearCutList();
    tree.removeNodesOf(entities, prune, &currentNode, [this](SpTassmNODE* root) { forgetRemoved(root); });
    nodeChanged(&tree.header1);
    nodeChanged(&tree.header2);
}

void SpTassmVIEWcore::carryOver(SpTassmCAPTURE& capture, uint8_t header2Expanded)
{
    tree.header2.expanded = tree.parts.empty() ? 0 : header2Expanded;
    SpTassmNODE* kept = capture.current == &tree.header1 || capture.current == &tree.header2 ? capture.current : nullptr;
    SpTassmTREEiter walk(tree);
    SpTdrawPATH path(tree.deepestNesting);
    for (SpTassmNODE* n = walk.next(nullptr); n; n = walk.next(n)) {
        n->path(path);
        SpTassmNODE* old = SpTassmTREE::findNode(n->entity, &path, capture.assemblies, capture.parts);
        if (!old) continue;
        if (n->firstChild) n->expanded = old->expanded;
        if (old == capture.current) kept = n;
    }
    if (!kept && capture.position > 0) kept = tree.nodeAtPreorderIndex(capture.position);
    currentNode = kept ? kept : &tree.header1;
}

void SpTassmVIEWcore::rebuildTree(SpTdbMODEL* model)
{
    // Every node is replaced: nothing may keep pointing at the old ones.
    clearSelection();
    anchorNode = nullptr;
    resetFind();
    const uint8_t header2Expanded = tree.header2.expanded;
    SpTassmCAPTURE capture;
    tree.captureOld(capture, currentNode);
    currentNode = nullptr;
    tree.build(model);
    carryOver(capture, header2Expanded);
    forestReplaced();
    ensureVisible(currentNode);
    makeCaret(currentNode);
}

void SpTassmVIEWcore::refreshNodeIcon(const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    if (hasNoNode(entity)) return;
    if (SpTassmNODE* node = tree.findNode(entity, path)) setNodeImage(node, resetIcon(entity, path));
}

void SpTassmVIEWcore::markNodeHidden(const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    if (hasNoNode(entity)) return;
    SpTassmNODE* node = tree.findNode(entity, path);
    if (node && node->image != kIconPicked) setNodeImage(node, kIconHidden);
}

void SpTassmVIEWcore::markNodePicked(const SpTdrawPATH* path, SpTdbENTITY* entity, bool scroll, bool caret)
{
    if (hasNoNode(entity)) return;
    SpTassmNODE* node = tree.findNode(entity, path);
    if (!node) return;
    setNodeImage(node, kIconPicked);
    if (scroll) ensureVisible(node);
    if (!caret) return;
    currentNode = node;
    makeCaret(node);
}

void SpTassmVIEWcore::markNodeAffected(const SpTdrawPATH* path, SpTdbENTITY* entity, bool scroll)
{
    if (hasNoNode(entity)) return;
    SpTassmNODE* node = tree.findNode(entity, path);
    if (!node) return;
    setNodeImage(node, kIconSelected);
    if (scroll) ensureVisible(node);
}

void SpTassmVIEWcore::markSubtreeHidden(SpTdbENTITY* entity, const SpTdrawPATH* path, bool hide)
{
    SpTassmNODE* node = tree.findNode(entity, path);
    if (!node) return;
    node->clearHiddenIconsBelow();
    if (hide && node->image != kIconPicked) node->setImage(kIconHidden);
    imagesChanged(node);
}

void SpTassmVIEWcore::clearHiddenIcons()
{
    for (SpTassmNODE* n : tree.assemblies) n->clearHiddenIconsBelow();
    for (SpTassmNODE* n : tree.parts) n->clearHiddenIconsBelow();
    imagesChanged(nullptr);
}

void SpTassmVIEWcore::refreshAllIcons()
{
    SpTdrawPATH path(tree.deepestNesting);
    for (SpTassmNODE* n : tree.assemblies) n->refreshIconsBelow(path);
    for (SpTassmNODE* n : tree.parts) n->refreshIconsBelow(path);
    imagesChanged(nullptr);
}

void SpTassmVIEWcore::refreshNodeTexts(const SpTdbENTITY* entity)
{
    const bool definition = entity && entity->type == kTypeIGroup;
    SpTassmTREEiter walk(tree);
    for (SpTassmNODE* n = walk.next(nullptr); n; n = walk.next(n)) {
        const bool instanceOf = definition && n->isInstance() && static_cast<SpTdbINSTANCE*>(n->entity)->definition == entity;
        if (!instanceOf && (definition || n->entity != entity)) continue;
        n->text = n->isInstance() ? instanceLabel(static_cast<SpTdbINSTANCE*>(n->entity)) : n->entity->getName();
        nodeChanged(n);
    }
}

bool SpTassmVIEWcore::selectOccurrence(SpTdbENTITY* entity, const SpTdrawPATH* path, int32_t depthTest)
{
    SpTassmNODE* node = hasNoNode(entity) ? nullptr : tree.findNode(entity, path);
    if (!node) return false;
    addToSelection(node, path, depthTest);
    ensureVisible(node);
    currentNode = node;
    makeCaret(node);
    return true;
}

// ---- Find By Name ----------------------------------------------------------------------------

void* SpTassmVIEWcore::nextNode(void* current, int32_t position[2])
{
    SpTassmTREEiter walk(tree);
    walk.phase = position[0];
    walk.index = position[1];
    SpTassmNODE* next = walk.next(static_cast<SpTassmNODE*>(current));
    position[0] = walk.phase;
    position[1] = walk.index;
    return next;
}

int32_t SpTassmVIEWcore::nodeNames(void* node, const char16_t* names[2])
{
    // The entities' names come from one scratch buffer: keep copies while both are in use.
    static thread_local std::u16string own, defined;
    auto* n = static_cast<SpTassmNODE*>(node);
    if (!n || !n->entity) return 0;
    own = n->entity->getName();
    names[0] = own.c_str();
    if (!n->isInstance()) return 1;
    const SpTdbINSTgroup* definition = static_cast<SpTdbINSTANCE*>(n->entity)->definition;
    if (!definition) return 1;
    defined = definition->getName();
    names[1] = defined.c_str();
    return 2;
}

SpTassmNODE* SpTassmVIEWcore::showHit(SpTassmNODE* node, bool operationRunning)
{
    ensureVisible(node);
    currentNode = node;
    makeCaret(node);
    if (operationRunning) return node;
    clearSelection();
    SpTdrawPATH path = pathOfNode(node);
    addToSelection(node, &path, 0);
    return node;
}

SpTassmNODE* SpTassmVIEWcore::findByName(const char16_t* text, bool operationRunning)
{
    SpTwstr trimmed(text);
    trimmed.trim();
    if (trimmed.length <= 1) {
        msgLog.appendErrorTag().appendStringId(msgNoFindText);
        msgLog.endLine();
        return nullptr;
    }
    if (!namePattern.compile(trimmed.buffer, matchCase, findMode)) return nullptr;
    if (auto* node = static_cast<SpTassmNODE*>(namePattern.findNext(*this))) return showHit(node, operationRunning);
    msgLog.appendInfoTag().appendText(substituteArgs(loadString(msgNoInstancesFound), trimmed.buffer));
    msgLog.endLine();
    return nullptr;
}

SpTassmNODE* SpTassmVIEWcore::findNext(bool operationRunning)
{
    if (namePattern.text.length <= 1) {
        msgLog.appendErrorTag().appendStringId(msgStartNewSearch);
        msgLog.endLine();
        return nullptr;
    }
    if (auto* node = static_cast<SpTassmNODE*>(namePattern.findNext(*this))) return showHit(node, operationRunning);
    msgLog.appendInfoTag().appendText(substituteArgs(loadString(msgNoMoreFound), namePattern.text.buffer));
    msgLog.endLine();
    resetFind();
    return nullptr;
}

// ---- picks for the running operation ---------------------------------------------------------

bool SpTassmVIEWcore::pickForOperation(SpTassmNODE* node, const SpTdrawPATH& path, bool shift)
{
    const SpTdrawPATH* occurrence = path.empty() ? nullptr : &path;
    if (shift && anchorNode) return pickRange(node);
    if (node->image != kIconPicked) return pickOne(node, occurrence);
    if (shift) return true;
    unpick(node, occurrence);
    return true;
}

void SpTassmVIEWcore::refreshPickedIcons()
{
    // Taking back an argument's inputs leaves their nodes' icons as they were.
    SpTassmTREEiter walk(tree);
    SpTdrawPATH path;
    for (SpTassmNODE* n = walk.next(nullptr); n; n = walk.next(n)) {
        if (n->image != kIconPicked) continue;
        n->path(path);
        const int32_t icon = makingIcon(n->entity, path.empty() ? nullptr : &path);
        if (icon != kIconPicked) setNodeImage(n, icon);
    }
}

void SpTassmVIEWcore::logSelectedAlready(const SpTassmNODE* node)
{
    msgLog.appendText(substituteArgs(loadString(msgSelectedAlready), msgLog.formatEntityLabel(node->entity)));
    msgLog.endLine();
}

bool SpTassmVIEWcore::offerPick(SpTassmNODE* node, const SpTdrawPATH* occurrence)
{
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(node->entity, -1, -1));
    const bool complete = operationManager.currentOperation()->addResult(item.get(), copyPathOrNull(occurrence), false, false);
    displaySettings.flags |= kRedrawRequest;
    return complete;
}

bool SpTassmVIEWcore::pickRange(SpTassmNODE* node)
{
    operationManager.clearArgument();
    refreshPickedIcons();
    std::vector<SpTassmNODE*> range;
    range.reserve(6);
    tree.collectRange(anchorNode, node, range);
    if (range.empty()) return false;
    SpTdrawPATH own;
    for (SpTassmNODE* n : range) {
        if (!operationManager.currentOperation()) break;
        if (n->image == kIconPicked) continue;
        if (n->hasPickedAncestor()) {
            logSelectedAlready(n);
            continue;
        }
        n->path(own);
        const SpTdrawPATH* occurrence = own.empty() ? nullptr : &own;
        if (!accepts(n, occurrence)) continue;
        // Hidden along the path, as a single click refuses it, not only on its own level.
        if (n->entity->isBlankedAlongPath(occurrence)) continue;
        if (offerPick(n, occurrence)) break;
    }
    return true;
}

bool SpTassmVIEWcore::pickOne(SpTassmNODE* node, const SpTdrawPATH* occurrence)
{
    if (node->hasPickedAncestor()) {
        logSelectedAlready(node);
        return false;
    }
    if (!accepts(node, occurrence)) {
        clearSelection();
        makeCaret(currentNode);
        return false;
    }
    if (node->entity->isBlankedAlongPath(occurrence)) {
        msgLog.appendInfoTag().appendText(substituteArgs(loadString(msgHiddenNotPicked), msgLog.formatEntityLabel(node->entity)));
        msgLog.endLine();
        return false;
    }
    offerPick(node, occurrence);
    return true;
}

void SpTassmVIEWcore::unpick(SpTassmNODE* node, const SpTdrawPATH* occurrence)
{
    setNodeImage(node, resetIcon(node->entity, occurrence));
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(node->entity, -1, -1));
    SpToper::deselectPick(operationManager.currentOperation(), item.get(), occurrence);
}

// ---- expanding -------------------------------------------------------------------------------

void SpTassmVIEWcore::expandAll(bool expand)
{
    std::function<void(SpTassmNODE*)> apply = [&](SpTassmNODE* node) {
        if (node->firstChild) expandItem(node, expand);
        node->expanded = expand && node->firstChild;
        for (SpTassmNODE* c = node->firstChild; c; c = c->nextSibling)
            if (c->isInstance()) apply(c);
    };
    for (SpTassmNODE* n : tree.assemblies) apply(n);
    if (!tree.parts.empty()) expandItem(&tree.header2, expand);
    tree.header2.expanded = expand && !tree.parts.empty();
    if (!expand) {
        makeCaret(&tree.header1);
    } else if (currentNode) {
        ensureVisible(currentNode);
        makeCaret(currentNode);
    }
}
