// The assembly tree dialog's state without its window: the forest, the selection with its
// highlights in the view, the anchor and caret nodes, the popup enable mask, the icon and text
// maintenance and Find By Name. The window derives from it and mirrors changes into its control.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/assembly/SpTassmTREE.h"
#include "foundation/SpTnamePATTERN.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTdrawPATH.h"

// Bits of the popup menu's enable mask.
enum SpTassmMENUbit : int32_t {
    kMenuHide = 0x1,
    kMenuShow = 0x2,
    kMenuDelete = 0x4,
    kMenuQueryProperty = 0x8,
    kMenuInstanceColor = 0x10,
    kMenuObjectColor = 0x20,
    kMenuChangeName = 0x40,
    kMenuSubAssemblyName = 0x80,
    kMenuMakeInstance = 0x100,
    kMenuCut = 0x200,
    kMenuPaste = 0x400,
    kMenuMoveBelow = 0x800,
    kMenuApplyTransform = 0x1000,
};

class SpTassmVIEWcore : public SpTnameTREEwalk {
public:
    SpTassmVIEWcore();
    virtual ~SpTassmVIEWcore();
    SpTassmVIEWcore(const SpTassmVIEWcore&) = delete;
    SpTassmVIEWcore& operator=(const SpTassmVIEWcore&) = delete;

    // ---- the selection ----
    void addToSelection(SpTassmNODE* node, const SpTdrawPATH* path, int32_t depthTest);
    // Whole selection: every node back to its reset icon, every occurrence highlight gone, the
    // anchor cleared. False when nothing was selected.
    bool clearSelection();
    bool clearSelection(SpTassmNODE* node, const SpTdrawPATH* path);
    // Null empties both lists and clears the anchor; icons and highlights are not touched.
    void removeFromSelection(SpTassmNODE* node);
    // The first selected instance on the path (for a face, also its body on the path), or null.
    SpTdbENTITY* hasSelectedAncestor(const SpTdbENTITY* entity, const SpTdrawPATH* path) const;
    int32_t popupMenuFlags(bool operationRunning) const;
    int32_t selectionCount() const { return int32_t(selectedNodes.size()); }
    const SpTdrawPATH* selectedPath(int32_t i) const { return selectedPaths[i].get(); }

    // ---- picks for the running operation ----
    // The occurrence (with Shift and an anchor, every node of the range) offered to the waiting
    // argument; a picked node is taken back (with Shift, left as it is). False when refused.
    bool pickForOperation(SpTassmNODE* node, const SpTdrawPATH& path, bool shift);

    // Expands (collapses) every instance level and the parts' header; the caret goes to the
    // current node (to the first header).
    void expandAll(bool expand);

    // ---- the cut list and the editing commands (SpTassmVIEWediting.cpp) ----
    void clearCutList();
    // The selected occurrences, in selection order, become the cut list.
    void cutSelection();
    bool cutHoldsOnlyMemberParts() const;
    bool canPaste() const;
    // Also records moveBelowMode: 1 below the owning instance, 2 after a sibling.
    bool canMoveBelow() const;
    // Sibling nodes of one path in tree order, instances first; other lists stay as they are.
    void sortSiblingsInTreeOrder(std::vector<SpTassmNODE*>& nodes, const std::vector<const SpTdrawPATH*>& paths) const;
    void orderCutList();
    // Moves the cut entities first into the selected instance's definition.
    bool pasteIntoSelection(SpTdbMODEL* model);
    // Makes the cut member bodies and polygons top-level parts again.
    bool pasteAsTopLevel(SpTdbMODEL* model);
    bool moveBelow();
    // A new top-level instance of each selected nested instance's definition, or of a new
    // definition wrapping each selected top-level part.
    bool makeInstance(SpTdbMODEL* model);
    SpTassmNODE* newAssembly(SpTdbMODEL* model);
    bool applyTransformation();
    // Delete with the menu's rules (no face, no occurrence twice or below a selected one, nothing
    // while an operation runs); false when nothing was deleted.
    bool deleteSelection(bool operationRunning, bool& rebuild);
    // The structure report of the model's assemblies in the log.
    void reportAssemblyProblems(SpTdbMODEL* model);
    // Repairs the assemblies and reports; true when anything changed.
    bool autoFix(SpTdbMODEL* model);

    std::vector<SpTrefHOLDER<SpTdbENTITY>> cutEntities;
    // Parallel to cutEntities; null for an empty path.
    std::vector<SpTrefHOLDER<SpTdrawPATH>> cutPaths;
    mutable int32_t moveBelowMode = 0;

    // ---- keeping the forest in step ----
    // Removes the entity's nodes, as a deletion elsewhere does: selection entries, anchor and
    // find position on removed nodes go with them, and the cut list is let go.
    void removeNodesOf(const SpTdbENTITY* entity, bool prune);
    // Many entities in one walk.
    void removeNodesOf(const std::vector<const SpTdbENTITY*>& entities, bool prune);
    // Builds the forest anew from the model, keeping expanded items and the caret's occurrence
    // (else its walk position); the selection, anchor and find position are let go.
    void rebuildTree(SpTdbMODEL* model);
    void refreshNodeIcon(const SpTdrawPATH* path, SpTdbENTITY* entity);
    void markNodeHidden(const SpTdrawPATH* path, SpTdbENTITY* entity);
    void markNodePicked(const SpTdrawPATH* path, SpTdbENTITY* entity, bool scroll, bool caret);
    void markNodeAffected(const SpTdrawPATH* path, SpTdbENTITY* entity, bool scroll);
    void markSubtreeHidden(SpTdbENTITY* entity, const SpTdrawPATH* path, bool hide);
    void clearHiddenIcons();
    void refreshAllIcons();
    void refreshNodeTexts(const SpTdbENTITY* entity);
    bool selectOccurrence(SpTdbENTITY* entity, const SpTdrawPATH* path, int32_t depthTest);

    // ---- Find By Name ----
    // Compiles the text (trimmed) and finds its first hit; null on no text, a refused expression
    // or no hit, each logged.
    SpTassmNODE* findByName(const char16_t* text, bool operationRunning);
    SpTassmNODE* findNext(bool operationRunning);
    void resetFind() { namePattern.compile(nullptr, matchCase, findMode); }

    void* nextNode(void* current, int32_t position[2]) override;
    int32_t nodeNames(void* node, const char16_t* names[2]) override;

    SpTassmTREE tree;
    SpTnamePATTERN namePattern;
    SpTassmNODE* anchorNode = nullptr;
    SpTassmNODE* currentNode = nullptr;
    std::vector<SpTassmNODE*> selectedNodes;
    // Copies parallel to selectedNodes; null for an empty path.
    std::vector<SpTrefHOLDER<SpTdrawPATH>> selectedPaths;
    int32_t matchCase = 0;
    int32_t findMode = 0;

protected:
    // The window's side: a node's text or image changed; the images of a subtree changed (of
    // every node for null); a subtree is about to be freed; the forest was replaced; a node
    // becomes the caret or is scrolled into view.
    virtual void nodeChanged(SpTassmNODE*) {}
    virtual void imagesChanged(SpTassmNODE*) {}
    virtual void nodesRemoved(SpTassmNODE*) {}
    virtual void forestReplaced() {}
    virtual void makeCaret(SpTassmNODE*) {}
    virtual void ensureVisible(SpTassmNODE*) {}
    virtual void expandItem(SpTassmNODE*, bool) {}

    // The model changed: the view's depth and projection, the display list when asked, a redraw.
    virtual void modelEdited(bool /*rebuildDisplayList*/) {}

    // Sets the node's images and tells the window.
    void setNodeImage(SpTassmNODE* node, int32_t image);
    // The dialog's own removal of nodes (the cut list stays).
    void dropNodesOf(const SpTdbENTITY* entity, bool prune);
    // Selection, cut list, find and anchor let go after an edit.
    void finishEdit();
    // After a move in the forest: the cut list let go, the window's items anew, the caret on the
    // current node, the model's display told.
    void finishRestructure(bool rebuildDisplayList);

private:
    void forgetRemoved(SpTassmNODE* root);
    void carryOver(SpTassmCAPTURE& capture, uint8_t header2Expanded);
    SpTassmNODE* showHit(SpTassmNODE* node, bool operationRunning);
    bool pickRange(SpTassmNODE* node);
    bool pickOne(SpTassmNODE* node, const SpTdrawPATH* occurrence);
    // Gives the occurrence to the current argument; true when every argument is collected.
    bool offerPick(SpTassmNODE* node, const SpTdrawPATH* occurrence);
    void unpick(SpTassmNODE* node, const SpTdrawPATH* occurrence);
    void logSelectedAlready(const SpTassmNODE* node);
    // Nodes showing a pick their occurrence no longer has get their icon back.
    void refreshPickedIcons();
};
