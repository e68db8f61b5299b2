// The assembly tree dialog ("Assembly View"): the modeless window over the tree's state, its
// tree control fed with each node's text and image whenever they change, the Find By Name
// controls, the popup menu's occurrence commands, and the port through which the rest of the
// program keeps it in step.
#pragma once
#include "app/assembly/SpTassmVIEWcore.h"
#include "app/dialogs/CVarDialog.h"
#include "display/pick/WindowPorts.h"

#include <wx/treectrl.h>

#include <string>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

enum SpTassmCONTROL : int32_t {
    kTreeControl = 1053,
    kExpandTreeButton = 1054,
    kFindTextBox = 1101,
    kCloseButton = 1102,
    kCollapseTreeButton = 1103,
    kFindNextButton = 1104,
    kFindByNameButton = 1105,
    kNewAssemblyButton = 1207,
    kValidateButton = 1251,
    kAutoFixButton = 1255,
    kMatchCaseBox = 1270,
    kFindOptionList = 1288,
    kFindOptionLabel = 1289,
    kMatchCaseLabel = 1290,
};

enum SpTassmCOMMAND : int32_t {
    kCommandAssemblyView = 32847,
    kTreeQueryProperty = 33047,
    kTreeInstanceColor = 33048,
    kTreeHide = 33049,
    kTreeDelete = 33050,
    kTreeChangeName = 33105,
    kTreeSubAssemblyName = 33110,
    kTreeObjectColor = 33197,
    kTreeShow = 33200,
    kTreeMakeInstance = 33187,
    kTreeCut = 33184,
    kTreePaste = 33186,
    kTreeMoveBelow = 33226,
    kTreeApplyTransform = 33224,
};

class SpTassmVIEWdialog : public CVarDialog, public SpTassmVIEWcore, public SpTassemblyTREEport {
public:
    explicit SpTassmVIEWdialog(wxWindow* parent);
    ~SpTassmVIEWdialog() override;

    // Clears the selection (unless a view selection mode is on) and destroys the dialog.
    void closeDialog();
    void expandAll(bool expand);
    // A click on the node as the tree's own click would run it (the test drive's too).
    void clickNode(SpTassmNODE* node, bool ctrl, bool shift);
    // A right click: the node becomes the selection unless it is selected, then the popup menu.
    void rightClickNode(SpTassmNODE* node, const wxPoint& position);
    void runPopupCommand(int32_t id);
    void findByNameButton();
    void findNextButton();
    void newAssemblyButton();
    void validateButton();
    void autoFixButton();
    wxTreeItemId itemOf(const SpTassmNODE* node) const;
    void makeCaret(SpTassmNODE* node) override;
    void ensureVisible(SpTassmNODE* node) override;

    // ---- the port ----
    void resetNodeIcons() override { refreshAllIcons(); }
    void clearFindState() override;
    void markNodePicked(const SpTdrawPATH* path, SpTdbENTITY* entity, bool scroll, bool select) override
    {
        SpTassmVIEWcore::markNodePicked(path, entity, scroll, select);
    }
    void refreshNodeIcon(const SpTdrawPATH* path, SpTdbENTITY* entity) override
    {
        SpTassmVIEWcore::refreshNodeIcon(path, entity);
    }
    using SpTassmVIEWcore::removeNodesOf;
    void removeNodesOf(const SpTdbENTITY* entity, bool prune) override { SpTassmVIEWcore::removeNodesOf(entity, prune); }
    void lockUpdates() override;
    void unlockUpdates() override;
    void redrawNow() override;

    wxTreeCtrl* treeCtrl = nullptr;
    wxTextCtrl* findText = nullptr;
    wxCheckBox* matchCaseBox = nullptr;
    wxChoice* findOptions = nullptr;

protected:
    void nodeChanged(SpTassmNODE* node) override;
    void imagesChanged(SpTassmNODE* root) override;
    void nodesRemoved(SpTassmNODE* root) override;
    void forestReplaced() override { insertNewItems(); }
    void expandItem(SpTassmNODE* node, bool expand) override;
    void modelEdited(bool rebuildDisplayList) override;

private:
    void createControls();
    // A click hands the occurrence to the running operation while a view selection mode is on.
    bool pickMode() const;
    // The occurrence as a pick of the operation's current argument (a picked one is taken back);
    // false when refused.
    bool pickForOperation(SpTassmNODE* node, const SpTdrawPATH& path, bool shift);
    // Mirrors the whole forest into the control, expanding the nodes flagged expanded.
    void insertNewItems();
    void insertSubtree(SpTassmNODE* node, const wxTreeItemId& parent);
    void pushImages(SpTassmNODE* node);
    void commonEnding();
    void hideSelection();
    void showSelection();
    void colourSelection(bool perOccurrence);
    void renameSelection(bool definition);
    void queryProperty();
    void runEdit(int32_t id);
    // The menu of the tree's commands with the items of the mask enabled; the chosen one runs.
    void showPopupMenu(int32_t mask, const wxPoint& position);
    SpTassmNODE* nodeAt(const wxPoint& position) const;
    void onLeftDown(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onExpansion(wxTreeEvent& event);
    int32_t lockDepth = 0;
};

// Opens the dialog anew on the current model (closing an open one first); Assembly View.
void openAssemblyTree(wxWindow* parent);
// Closes the open dialog, as before the model is replaced.
void closeAssemblyTree();
void registerAssemblyTreeCommands();
// The test drive's "node K|caret [right] [ctrl] [shift]": a click on the K-th node of the tree's
// walk (from 0, headers left out) or on the caret's; false with the reason when it cannot run.
bool driveAssemblyTree(const std::vector<std::string>& words, std::string& reason);
