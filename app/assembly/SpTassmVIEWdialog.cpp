// The assembly tree dialog: controls, the mirror of the forest in the tree control, clicks,
// the popup menu's occurrence commands, Find By Name, and Assembly View.
#include "app/assembly/SpTassmVIEWdialog.h"

#include "app/dialogs/ControlTable.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/dialogs/ColorChooser.h"
#include "app/dialogs/PopupDialogs.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/WindowPrompts.h"
#include "app/view/ViewContextMenus.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/edit/SpTsetENTcolOP.h"
#include "operations/framework/CommandTable.h"
#include "operations/inspect/EntityReport.h"

namespace {

constexpr int32_t msgUniqueName = 62943;
constexpr int32_t msgNameExists = 62944;
constexpr int kIconSize = 16;

wxString wideText(const std::u16string& text) { return wxString::FromUTF8(utf16ToUtf8(text)); }

// The cast is unchecked: openAssemblyTree stores the dialog in theAssemblyDialog, and closing it
// puts null back, so a null result means that no tree is open.
SpTassmVIEWdialog* openDialog() { return static_cast<SpTassmVIEWdialog*>(glWindowContext.theAssemblyDialog); }

// Holds a node for the control; the node stays the forest's.
class NodeData : public wxTreeItemData {
public:
    // The control deletes this object together with its item, which leaves the node alone. The raw
    // pointer is good only while the node lives, so an item has to go before its node is freed.
    explicit NodeData(SpTassmNODE* n) : node(n) {}
    SpTassmNODE* node;
};

// Shared by the picked and the selected icon, which differ only in colour. The tick is two strokes
// that meet at (6, 12) inside the box.
void drawCheck(wxDC& dc, const wxColour& colour)
{
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(1, 1, 14, 14);
    dc.SetPen(wxPen(colour, 2));
    dc.DrawLine(3, 8, 6, 12);
    dc.DrawLine(6, 12, 13, 3);
}

// The ten icons of the strip, drawn to their descriptions.
void drawIcon(wxDC& dc, int index)
{
    // The white ground is laid for each index first, so an index without a case below yields a
    // blank icon rather than leftover bitmap contents.
    dc.SetBackground(wxBrush(wxColour(255, 255, 255)));
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    const wxPoint parallelogram[] = {{4, 3}, {15, 3}, {11, 13}, {0, 13}};
    const wxPoint facets[] = {{8, 1}, {15, 6}, {12, 15}, {3, 15}, {1, 6}};
    switch (index) {
    case kIconInstance:
        dc.SetBrush(wxBrush(wxColour(0, 128, 192)));
        dc.DrawRectangle(1, 8, 6, 6);
        dc.DrawRectangle(9, 8, 6, 6);
        dc.DrawArc(12, 6, 4, 6, 8, 8);
        break;
    case kIconBody:
        dc.SetBrush(wxBrush(wxColour(192, 160, 64)));
        dc.DrawRectangle(2, 5, 10, 10);
        dc.DrawLine(2, 5, 5, 2);
        dc.DrawLine(12, 5, 15, 2);
        dc.DrawLine(5, 2, 15, 2);
        dc.DrawLine(15, 2, 15, 12);
        dc.DrawLine(12, 15, 15, 12);
        break;
    case kIconFace:
        dc.SetBrush(wxBrush(wxColour(96, 192, 96)));
        dc.DrawPolygon(4, parallelogram);
        break;
    case kIconSurface:
        dc.GradientFillLinear(wxRect(1, 3, 14, 11), wxColour(64, 64, 192), wxColour(192, 192, 255));
        break;
    case kIconCurve:
        dc.SetPen(wxPen(wxColour(0, 0, 160), 1));
        dc.DrawArc(1, 12, 15, 12, 8, 16);
        dc.DrawLine(1, 3, 7, 3);
        dc.DrawLine(4, 0, 4, 7);
        break;
    case kIconPolygon:
        dc.SetBrush(wxBrush(wxColour(160, 96, 160)));
        dc.DrawPolygon(5, facets);
        dc.DrawLine(8, 1, 8, 9);
        dc.DrawLine(1, 6, 8, 9);
        dc.DrawLine(15, 6, 8, 9);
        break;
    case kIconPicked: drawCheck(dc, wxColour(128, 0, 160)); break;
    case kIconSelected: drawCheck(dc, wxColour(224, 192, 0)); break;
    case kIconHidden:
        dc.SetBrush(wxBrush(wxColour(64, 64, 64)));
        dc.DrawEllipse(1, 4, 14, 8);
        dc.SetPen(wxPen(*wxWHITE, 2));
        dc.DrawLine(2, 14, 14, 2);
        break;
    default: break;
    }
}

wxImageList* makeIcons()
{
    // The position in this list is the image number that the nodes carry in image and
    // selectedImage, so icons must be added in index order. The caller hands the list to
    // AssignImageList, which makes the control its owner.
    auto* list = new wxImageList(kIconSize, kIconSize, true, 10);
    for (int i = 0; i < 10; ++i) {
        wxBitmap bitmap(kIconSize, kIconSize);
        {
            // The inner block ends the memory DC before the bitmap is added: a bitmap must not
            // still be selected into a DC when it is used elsewhere.
            wxMemoryDC dc(bitmap);
            drawIcon(dc, i);
        }
        list->Add(bitmap);
    }
    return list;
}

// Positions in dialog units, with each control's anchoring rules.
const SpTcontrolSPEC kControls[] = {
    {kExpandTreeButton, SpTcontrolSPEC::button, "Expand Tree", 0, 1, 53, 15, 3, 3},
    {kCollapseTreeButton, SpTcontrolSPEC::button, "Collapse Tree", 58, 1, 53, 15, 3, 3},
    {kCloseButton, SpTcontrolSPEC::button, "Close", 170, 1, 44, 14, 5, 3},
    {kFindByNameButton, SpTcontrolSPEC::button, "Find By Name :", 0, 16, 53, 15, 3, 3},
    {kFindTextBox, SpTcontrolSPEC::edit, "", 55, 17, 109, 15, 2, 3, wxTE_PROCESS_ENTER},
    {kFindNextButton, SpTcontrolSPEC::button, "Find Next", 171, 17, 43, 14, 5, 3},
    {kFindOptionLabel, SpTcontrolSPEC::label, "Find Option:", 4, 34, 40, 11, 3, 3},
    {kFindOptionList, SpTcontrolSPEC::other, "", 44, 34, 108, 14, 3, 3},
    {kMatchCaseBox, SpTcontrolSPEC::check, "", 154, 36, 0, 0, 3, 3},
    {kMatchCaseLabel, SpTcontrolSPEC::label, "Match Case", 166, 36, 48, 12, 3, 3},
    {kNewAssemblyButton, SpTcontrolSPEC::button, "New Assembly", 1, 51, 53, 15, 3, 3},
    {kValidateButton, SpTcontrolSPEC::button, "Validate", 57, 51, 53, 15, 3, 3},
    {kAutoFixButton, SpTcontrolSPEC::button, "Auto Fix", 161, 51, 53, 15, 5, 3},
    {kTreeControl, SpTcontrolSPEC::other, "", 0, 71, 214, 350, 6, 6},
};

void rebuildModelDisplay()
{
    SpTdbMODEL* model = docData.currentModel;
    // Display list calls need a current GL context, so without a model or when makeCurrent fails
    // the old list simply stays.
    if (model && glWindowContext.makeCurrent()) model->rebuildDisplayList();
}

void repaintView()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

bool operationRunning() { return operationManager.currentOperation() != nullptr; }

} // namespace

SpTassmVIEWdialog::SpTassmVIEWdialog(wxWindow* parent) : CVarDialog(parent, "Assembly View")
{
    // The order matters: insertNewItems copies the forest into the tree control, so the forest has
    // to be built and createControls has to have set treeCtrl before it runs.
    tree.build(docData.currentModel);
    createControls();
    insertNewItems();
    captureLayout();
    anchorTableControls(*this, kControls);
}

SpTassmVIEWdialog::~SpTassmVIEWdialog()
{
    // Destroy defers the deletion, so a new dialog may already be registered when this one is
    // finally destroyed. The comparison keeps its pointer from being wiped.
    if (glWindowContext.theAssemblyDialog == this) glWindowContext.theAssemblyDialog = nullptr;
    // Highlights and selection go before the forest; the control's items before their nodes.
    clearSelection();
    if (treeCtrl) treeCtrl->DeleteAllItems();
}

void SpTassmVIEWdialog::createControls()
{
    // Dialog units, like the table: the tree control ends at 71 + 350 = 421, which leaves 4 units
    // of margin at the bottom.
    SetClientSize(ConvertDialogToPixels(wxSize(216, 425)));
    createTableControls(*this, kControls, [this](const SpTcontrolSPEC& c, const wxPoint& at, const wxSize& size) {
        // The table has two rows of kind other: the option list is told by its id and the
        // remaining one becomes the tree control. A further row of that kind needs its own branch
        // here, or it would replace treeCtrl.
        if (c.id == kFindOptionList) {
            // The order of these entries is a contract: findByNameButton stores the index as
            // findMode, so 0 is the exact name, 1 the wildcard and 2 the regular expression.
            const wxString items[] = {"Use Exact Name", "Use Wildcard", "Use RegExp"};
            findOptions = new wxChoice(this, c.id, at, size, 3, items);
            findOptions->SetSelection(0);
            return;
        }
        // The control itself selects a single item, which serves as the caret. The dialog's
        // multiple selection lives in selectedNodes and shows through the icons. The root is
        // hidden, so the headers and assemblies appear as the top level.
        treeCtrl = new wxTreeCtrl(this, c.id, at, size, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE);
        treeCtrl->AssignImageList(makeIcons());
    });
    findText = static_cast<wxTextCtrl*>(FindWindow(kFindTextBox));
    matchCaseBox = static_cast<wxCheckBox*>(FindWindow(kMatchCaseBox));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { newAssemblyButton(); }, kNewAssemblyButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { validateButton(); }, kValidateButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { autoFixButton(); }, kAutoFixButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { expandAll(true); }, kExpandTreeButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { expandAll(false); }, kCollapseTreeButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { closeDialog(); }, kCloseButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { findByNameButton(); }, kFindByNameButton);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { findByNameButton(); }, kFindTextBox);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { findNextButton(); }, kFindNextButton);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The running search was compiled under the old setting, so it is reset along with the
        // flip. findByNameButton reads the box again, so the flag and the box agree when a new
        // search starts.
        matchCase = matchCase ? 0 : 1;
        resetFind();
    }, kMatchCaseBox);
    // The new choice is not stored here; findByNameButton reads it when the next search is
    // compiled. Until then the old pattern is merely let go.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { resetFind(); }, kFindOptionList);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { closeDialog(); });
    treeCtrl->Bind(wxEVT_LEFT_DOWN, &SpTassmVIEWdialog::onLeftDown, this);
    treeCtrl->Bind(wxEVT_RIGHT_DOWN, &SpTassmVIEWdialog::onRightDown, this);
    treeCtrl->Bind(wxEVT_TREE_ITEM_EXPANDED, &SpTassmVIEWdialog::onExpansion, this);
    treeCtrl->Bind(wxEVT_TREE_ITEM_COLLAPSED, &SpTassmVIEWdialog::onExpansion, this);
    // No type-ahead search: keys select nothing by name. Delete deletes, under the menu's rules.
    treeCtrl->Bind(wxEVT_CHAR, [](wxKeyEvent&) {});
    // The event is not skipped, so the control's own handling of the key does not follow. Delete
    // takes the same way as the menu entry, through runEdit to deleteSelection, which is told
    // whether an operation is running.
    treeCtrl->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE) runPopupCommand(kTreeDelete);
    });
}

// ---- the mirror ------------------------------------------------------------------------------

wxTreeItemId SpTassmVIEWdialog::itemOf(const SpTassmNODE* node) const
{
    // A node keeps its item as the raw id, from which the wx id is rebuilt here. A null node gives
    // an invalid id, so callers test node and item before using the result.
    return node ? wxTreeItemId(node->item) : wxTreeItemId();
}

void SpTassmVIEWdialog::insertSubtree(SpTassmNODE* node, const wxTreeItemId& parent)
{
    const wxTreeItemId item =
        treeCtrl->AppendItem(parent, wideText(node->text), node->image, node->selectedImage, new NodeData(node));
    // The id goes back into the node so that nodeChanged, makeCaret and the others find the item
    // without a search. It is set before the recursion, and the parent's item must exist before
    // its children are appended.
    node->item = item.GetID();
    for (SpTassmNODE* c = node->firstChild; c; c = c->nextSibling) insertSubtree(c, item);
}

void SpTassmVIEWdialog::insertNewItems()
{
    // Refills the control from nothing, so the item ids stored earlier are dead after
    // DeleteAllItems and get overwritten during the insertion. The freeze spares a repaint for
    // each item.
    lockUpdates();
    treeCtrl->DeleteAllItems();
    const wxTreeItemId root = treeCtrl->AddRoot("");
    // The items copy their text when they are appended, so the header texts have to be current
    // before the first insertion.
    tree.refreshHeaderTexts();
    insertSubtree(&tree.header1, root);
    for (SpTassmNODE* n : tree.assemblies) insertSubtree(n, root);
    insertSubtree(&tree.header2, root);
    for (SpTassmNODE* n : tree.parts) insertSubtree(n, itemOf(&tree.header2));
    // The parts are held in a list of their own and hang below the second header in the control,
    // so the header is expanded apart from the walk.
    if (tree.header2.expanded) treeCtrl->Expand(itemOf(&tree.header2));
    SpTassmTREEiter walk(tree);
    // Expanding waits until the items exist, because an item without children cannot be opened.
    // Each Expand comes back through onExpansion, which writes the same true into the node again.
    for (SpTassmNODE* n = walk.next(nullptr); n; n = walk.next(n))
        if (n->expanded && n->firstChild) treeCtrl->Expand(itemOf(n));
    unlockUpdates();
}

void SpTassmVIEWdialog::nodeChanged(SpTassmNODE* node)
{
    // A node that has not been mirrored yet has no item; its current text and images are taken
    // over when it is inserted.
    if (!node || !node->item) return;
    treeCtrl->SetItemText(itemOf(node), wideText(node->text));
    treeCtrl->SetItemImage(itemOf(node), node->image, wxTreeItemIcon_Normal);
    // The control shows the second image while the item is the caret, so both are set; otherwise
    // the caret row would keep its old icon.
    treeCtrl->SetItemImage(itemOf(node), node->selectedImage, wxTreeItemIcon_Selected);
}

void SpTassmVIEWdialog::pushImages(SpTassmNODE* node)
{
    nodeChanged(node);
    for (SpTassmNODE* c = node->firstChild; c; c = c->nextSibling) pushImages(c);
}

void SpTassmVIEWdialog::imagesChanged(SpTassmNODE* root)
{
    lockUpdates();
    if (root) {
        pushImages(root);
    } else {
        // Null stands for the whole forest, but only the assemblies and parts are walked; the two
        // headers are in neither list and keep their images.
        for (SpTassmNODE* n : tree.assemblies) pushImages(n);
        for (SpTassmNODE* n : tree.parts) pushImages(n);
    }
    unlockUpdates();
}

void SpTassmVIEWdialog::nodesRemoved(SpTassmNODE* root)
{
    // Runs while the subtree still exists. Deleting the root's item takes the items below it and
    // their NodeData along, so one call is enough and the ids in the nodes below are no longer
    // valid.
    if (root->item) treeCtrl->Delete(itemOf(root));
}

void SpTassmVIEWdialog::makeCaret(SpTassmNODE* node)
{
    if (node && node->item) treeCtrl->SelectItem(itemOf(node));
}

void SpTassmVIEWdialog::ensureVisible(SpTassmNODE* node)
{
    if (node && node->item) treeCtrl->EnsureVisible(itemOf(node));
}

void SpTassmVIEWdialog::lockUpdates()
{
    // Locks nest, and only the outermost pair reaches the control. In runEdit the depth goes 0 to
    // 1 and freezes; an imagesChanged inside goes 1 to 2 and back to 1 without effect; the final
    // unlock goes to 0 and thaws.
    if (lockDepth++ == 0) treeCtrl->Freeze();
}

void SpTassmVIEWdialog::unlockUpdates()
{
    // An unlock without a matching lock is ignored, so the depth cannot fall below zero and a
    // later lock still freezes.
    if (lockDepth > 0 && --lockDepth == 0) treeCtrl->Thaw();
}

void SpTassmVIEWdialog::redrawNow()
{
    // Refresh only marks the window as dirty; Update paints it at once instead of waiting for the
    // event loop.
    Refresh();
    Update();
}

void SpTassmVIEWdialog::clearFindState()
{
    clearSelection();
    resetFind();
    anchorNode = nullptr;
}

void SpTassmVIEWdialog::expandAll(bool expand)
{
    lockUpdates();
    // The base does the walk and calls back into expandItem for the single items, hence the lock
    // around it.
    SpTassmVIEWcore::expandAll(expand);
    unlockUpdates();
    if (expand && !currentNode) return;
    treeCtrl->SetFocus();
}

void SpTassmVIEWdialog::expandItem(SpTassmNODE* node, bool expand)
{
    if (!node->item) return;
    expand ? treeCtrl->Expand(itemOf(node)) : treeCtrl->Collapse(itemOf(node));
}

// ---- clicks ----------------------------------------------------------------------------------

SpTassmNODE* SpTassmVIEWdialog::nodeAt(const wxPoint& position) const
{
    int flags = 0;
    const wxTreeItemId item = treeCtrl->HitTest(position, flags);
    // HitTest also reports an item for its expand button, its indent and the space beside its
    // label. Only the icon and the label count as a click on the node.
    if (!item.IsOk() || !(flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL))) return nullptr;
    auto* data = static_cast<NodeData*>(treeCtrl->GetItemData(item));
    return data ? data->node : nullptr;
}

void SpTassmVIEWdialog::onLeftDown(wxMouseEvent& event)
{
    SpTassmNODE* node = nodeAt(event.GetPosition());
    if (!node) {
        // Skipping leaves expand buttons and empty space to the control. A click on a node is not
        // skipped, so the control does not move its own selection and clickNode has to set the
        // caret itself.
        event.Skip();
        return;
    }
    clickNode(node, event.ControlDown(), event.ShiftDown());
}

void SpTassmVIEWdialog::onRightDown(wxMouseEvent& event)
{
    if (SpTassmNODE* node = nodeAt(event.GetPosition())) rightClickNode(node, event.GetPosition());
}

void SpTassmVIEWdialog::onExpansion(wxTreeEvent& event)
{
    auto* data = static_cast<NodeData*>(treeCtrl->GetItemData(event.GetItem()));
    // The state is kept in the node, since that is what insertNewItems reads when the items are
    // made anew. The hidden root carries no data and is passed over.
    if (data) data->node->expanded = event.GetEventType() == wxEVT_TREE_ITEM_EXPANDED;
}

void SpTassmVIEWdialog::clickNode(SpTassmNODE* node, bool ctrl, bool shift)
{
    currentNode = node;
    // The headers have no entity and cannot be selected, so a click on one works as a click on
    // nothing: selection and anchor go, only the caret moves.
    if (!node->entity) {
        anchorNode = nullptr;
        if (clearSelection()) repaintView();
        makeCaret(currentNode);
        redrawNow();
        return;
    }
    SpTdrawPATH path;
    node->path(path);
    if (pickMode()) {
        const bool picked = pickForOperation(node, path, shift);
        // Written after the pick, because a Shift pick still needs the old anchor as the start of
        // its range. A refused pick leaves no anchor, so the next Shift click cannot span from it.
        anchorNode = picked ? node : nullptr;
        if (picked) operationManager.proceed();
        return;
    }
    lockUpdates();
    // Without an anchor the modifiers count for nothing and the click selects the node alone. With
    // both keys down Ctrl wins, because the range branch requires Shift without Ctrl.
    const bool ctrlOrShift = (ctrl || shift) && anchorNode;
    if (ctrlOrShift && shift && !ctrl) {
        // clearSelection also clears the anchor, so it is saved before the call.
        SpTassmNODE* anchor = anchorNode;
        clearSelection();
        anchorNode = anchor;
        std::vector<SpTassmNODE*> range;
        tree.collectRange(anchor, node, range);
        SpTdrawPATH own;
        for (SpTassmNODE* n : range) {
            // A node that shows a pick stays out of the range, so the pick's icon is not replaced
            // by the selection's.
            if (n->image == kIconPicked) continue;
            n->path(own);
            addToSelection(n, &own, 0);
        }
        // The clicked end becomes the next anchor. Click A, Shift-click C, then Shift-click E: the
        // last click drops A to C and selects C to E.
        anchorNode = range.empty() ? nullptr : node;
    } else if (ctrlOrShift && node->image == kIconSelected) {
        // A modified click on a selected node takes just this occurrence out. It still becomes the
        // anchor, so a following Shift click can start from it.
        clearSelection(node, &path);
        anchorNode = node;
    } else {
        if (!ctrlOrShift) clearSelection();
        addToSelection(node, &path, 0);
        anchorNode = node;
    }
    makeCaret(node);
    unlockUpdates();
    repaintView();
    redrawNow();
}

bool SpTassmVIEWdialog::pickMode() const
{
    // Both are needed: a running operation that is not waiting in a selection mode leaves clicks
    // to ordinary selection.
    return viewState.hasMouse(kMouseSelectionModes) && operationRunning();
}

bool SpTassmVIEWdialog::pickForOperation(SpTassmNODE* node, const SpTdrawPATH& path, bool shift)
{
    lockUpdates();
    const bool picked = SpTassmVIEWcore::pickForOperation(node, path, shift);
    unlockUpdates();
    redrawNow();
    repaintView();
    return picked;
}

void SpTassmVIEWdialog::rightClickNode(SpTassmNODE* node, const wxPoint& position)
{
    currentNode = node;
    if (node == &tree.header2 && cutHoldsOnlyMemberParts()) {
        // The caret has to be on the header before the menu opens, because runEdit looks at the
        // focused item to tell this paste from one into an instance.
        makeCaret(node);
        showPopupMenu(kMenuPaste, position);
        return;
    }
    if (!node->entity) {
        if (clearSelection()) repaintView();
        makeCaret(node);
        redrawNow();
        return;
    }
    if (operationRunning() && node->image == kIconPicked) return;
    // A node already selected keeps the whole selection, so the command applies to all of it. Any
    // other node first becomes the only selection, and the mask below is computed from that.
    if (node->image != kIconSelected) {
        lockUpdates();
        clearSelection();
        SpTdrawPATH path;
        node->path(path);
        addToSelection(node, &path, 0);
        repaintView();
        unlockUpdates();
        redrawNow();
    }
    showPopupMenu(popupMenuFlags(operationRunning()), position);
}

void SpTassmVIEWdialog::showPopupMenu(int32_t mask, const wxPoint& position)
{
    const struct {
        int32_t bit, id;
        const char* text;
    } items[] = {
        {kMenuHide, kTreeHide, "Hide"},
        {kMenuShow, kTreeShow, "Show"},
        {kMenuQueryProperty, kTreeQueryProperty, "Query Property"},
        {kMenuDelete, kTreeDelete, "Delete"},
        {kMenuInstanceColor, kTreeInstanceColor, "Change Instance Color"},
        {kMenuObjectColor, kTreeObjectColor, "Change Object Color"},
        {kMenuChangeName, kTreeChangeName, "Change Name"},
        {kMenuSubAssemblyName, kTreeSubAssemblyName, "Change SubAssembly Name"},
        {0, 0, nullptr},
        {kMenuMakeInstance, kTreeMakeInstance, "Make Instance"},
        {kMenuCut, kTreeCut, "Cut"},
        {kMenuPaste, kTreePaste, "Paste"},
        {kMenuMoveBelow, kTreeMoveBelow, "Move Below"},
        {kMenuApplyTransform, kTreeApplyTransform, "Apply Transformation"},
    };
    wxMenu menu;
    for (const auto& item : items) {
        // The row without text is the separator. The other entries appear whatever the mask says
        // and are greyed when their bit is missing: a mask of 0x400 leaves Paste alone enabled.
        if (!item.text) {
            menu.AppendSeparator();
            continue;
        }
        menu.Append(toWindowId(item.id), item.text);
        menu.Enable(toWindowId(item.id), (mask & item.bit) != 0);
    }
    // Command ids are mapped to window ids for the menu and back again here. wxID_NONE means the
    // menu was dismissed, and nothing runs.
    const int id = chooseFromMenu(treeCtrl, menu, position);
    if (id != wxID_NONE) runPopupCommand(toCommandId(id));
}

// ---- the occurrence commands -----------------------------------------------------------------

void SpTassmVIEWdialog::commonEnding()
{
    // Callers must have locked updates once, since the unlock below pairs with theirs. They must
    // also be done with selectedNodes and selectedPaths, which are emptied here.
    clearSelection();
    resetFind();
    anchorNode = nullptr;
    unlockUpdates();
    makeCaret(currentNode);
    redrawNow();
}

void SpTassmVIEWdialog::hideSelection()
{
    lockUpdates();
    bool hidden = false;
    for (int32_t i = 0; i < selectionCount(); ++i) {
        SpTdbENTITY* entity = selectedNodes[i]->entity;
        // An occurrence below another selected one goes with it. With an instance and one of its
        // bodies selected, only the instance is blanked, and its subtree gets the hidden icons.
        if (hasSelectedAncestor(entity, selectedPath(i))) continue;
        blankEntity(selectedPath(i), entity);
        markSubtreeHidden(entity, selectedPath(i), true);
        hidden = true;
    }
    commonEnding();
    if (hidden) rebuildModelDisplay();
    repaintView();
}

void SpTassmVIEWdialog::showSelection()
{
    lockUpdates();
    // Noted beforehand, because commonEnding empties the selection before the display list is due.
    const bool any = selectionCount() > 0;
    for (int32_t i = 0; i < selectionCount(); ++i) showEntityOnPath(selectedNodes[i]->entity, selectedPath(i), this);
    commonEnding();
    // Showing one occurrence may hide its neighbours: every icon is read again.
    refreshAllIcons();
    if (any) rebuildModelDisplay();
    repaintView();
}

void SpTassmVIEWdialog::colourSelection(bool perOccurrence)
{
    if (selectionCount() == 0) return;
    // The chooser runs before the lock, so the tree is not frozen while it is open. Cancelling
    // leaves the colours alone, yet the selection is cleared all the same.
    const bool chosen = chooseCurrentColor(true);
    if (chosen)
        for (int32_t i = 0; i < selectionCount(); ++i)
            colorPickedOccurrence(perOccurrence ? selectedPath(i) : nullptr, selectedNodes[i]->entity, colorTable.currentColor);
    lockUpdates();
    clearSelection();
    unlockUpdates();
    makeCaret(currentNode);
    redrawNow();
    treeCtrl->SetFocus();
    if (chosen) rebuildModelDisplay();
    repaintView();
}

void SpTassmVIEWdialog::renameSelection(bool definition)
{
    SpTdbMODEL* model = docData.currentModel;
    if (selectionCount() == 0 || !model) return;
    SpTdbENTITY* target = selectedNodes[0]->entity;
    if (definition) {
        // The type test is what permits the cast to an instance below. Anything else has no
        // definition to rename.
        if (target->type != kTypeAssembly) return;
        target = static_cast<SpTdbINSTANCE*>(target)->definition;
        if (!target) return;
    }
    std::u16string text = target->getName();
    // Asks until the name is accepted or the user cancels. The refused text stays in the box for
    // editing, and cancelling returns before lockUpdates, so no unlock is owed.
    for (;;) {
        if (!enterOneText(nullptr, loadString(msgUniqueName), text)) return;
        if (renameEntity(model->names, *target, text) == SpTrenameRESULT::renamed) break;
        askUser(wideText(loadString(msgNameExists)), wxOK | wxICON_INFORMATION);
    }
    lockUpdates();
    // Refreshes by entity rather than by the selected node, since several occurrences can show the
    // same name.
    refreshNodeTexts(target);
    commonEnding();
    repaintView();
}

void SpTassmVIEWdialog::queryProperty()
{
    if (selectionCount() == 0) return;
    msgLog.appendNarrowText("-------- Query Property");
    msgLog.endLine();
    SpTassmNODE* first = selectedNodes[0];
    msgLog.appendEntityLabel(first->entity).appendNarrowText(" : ");
    msgLog.endLine();
    // Only the first selected occurrence is reported. The selection stays as it is, and the caret
    // moves to the node described.
    reportEntityInfo(selectedPath(0), first->entity);
    currentNode = first;
    makeCaret(first);
}

void SpTassmVIEWdialog::runPopupCommand(int32_t id)
{
    switch (id) {
    case kTreeHide: return hideSelection();
    case kTreeShow: return showSelection();
    case kTreeQueryProperty: return queryProperty();
    case kTreeInstanceColor: return colourSelection(true);
    case kTreeObjectColor: return colourSelection(false);
    case kTreeChangeName: return renameSelection(false);
    case kTreeSubAssemblyName: return renameSelection(true);
    // Cut, Paste, Delete and the other structure edits share the wait cursor and the lock in
    // runEdit.
    default: return runEdit(id);
    }
}

void SpTassmVIEWdialog::runEdit(int32_t id)
{
    SpTdbMODEL* model = docData.currentModel;
    glWindowContext.beginWaitCursor();
    lockUpdates();
    bool rebuild = false;
    switch (id) {
    case kTreeCut: cutSelection(); break;
    case kTreePaste:
        // Top-level pasting needs both the caret on the parts' header and a cut list of member
        // parts alone; otherwise the selected instance is the target.
        if (treeCtrl->GetFocusedItem() == itemOf(&tree.header2) && cutHoldsOnlyMemberParts()) pasteAsTopLevel(model);
        else pasteIntoSelection(model);
        break;
    case kTreeMoveBelow: moveBelow(); break;
    case kTreeMakeInstance: makeInstance(model); break;
    case kTreeApplyTransform: applyTransformation(); break;
    case kTreeDelete: deleteSelection(operationRunning(), rebuild); break;
    default: break;
    }
    unlockUpdates();
    glWindowContext.endWaitCursor();
    // The edit may have replaced items or changed currentNode, so the caret is set again from the
    // node once updates are thawed.
    makeCaret(currentNode);
    redrawNow();
    repaintView();
}

void SpTassmVIEWdialog::modelEdited(bool rebuildDisplayList)
{
    // An edit can change the extent of the model, so the depth and projection are renewed first
    // and the repaint comes last, when the display list is also up to date.
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
    setupProjection();
    if (rebuildDisplayList) rebuildModelDisplay();
    repaintView();
}

void SpTassmVIEWdialog::newAssemblyButton()
{
    lockUpdates();
    newAssembly(docData.currentModel);
    unlockUpdates();
    makeCaret(currentNode);
    treeCtrl->SetFocus();
    redrawNow();
}

void SpTassmVIEWdialog::validateButton()
{
    msgLog.appendDialogItemText(this, kValidateButton);
    msgLog.endLine();
    reportAssemblyProblems(docData.currentModel);
}

void SpTassmVIEWdialog::autoFixButton()
{
    msgLog.appendDialogItemText(this, kAutoFixButton);
    msgLog.endLine();
    glWindowContext.beginWaitCursor();
    lockUpdates();
    // Undoable operations are dropped before the repair changes the structure they worked on.
    operationManager.dropUndoable();
    autoFix(docData.currentModel);
    unlockUpdates();
    glWindowContext.endWaitCursor();
    makeCaret(currentNode);
    treeCtrl->SetFocus();
    redrawNow();
}

// ---- Find By Name ----------------------------------------------------------------------------

void SpTassmVIEWdialog::findByNameButton()
{
    matchCase = matchCaseBox->GetValue() ? 1 : 0;
    // With no entry chosen GetSelection gives -1, which falls back to 0, the exact name.
    findMode = findOptions->GetSelection() < 0 ? 0 : findOptions->GetSelection();
    msgLog.appendDialogItemText(this, kFindByNameButton);
    msgLog.endLine();
    // A named string, because findByName gets a bare pointer into it and the buffer must outlive
    // the call.
    const std::u16string text = utf8ToUtf16(findText->GetValue().ToStdString(wxConvUTF8));
    lockUpdates();
    SpTassmNODE* hit = findByName(text.c_str(), operationRunning());
    unlockUpdates();
    // Without a hit the focus stays where it was, so the text can be corrected at once.
    if (!hit) return;
    treeCtrl->SetFocus();
    if (!operationRunning()) repaintView();
}

void SpTassmVIEWdialog::findNextButton()
{
    msgLog.appendDialogItemText(this, kFindNextButton);
    msgLog.endLine();
    lockUpdates();
    SpTassmNODE* hit = findNext(operationRunning());
    unlockUpdates();
    if (!hit) return;
    treeCtrl->SetFocus();
    if (!operationRunning()) repaintView();
}

// ---- opening and closing ---------------------------------------------------------------------

void SpTassmVIEWdialog::closeDialog()
{
    // In a selection mode the test stops before clearSelection, so the highlights stay for now and
    // the destructor clears them.
    if (!viewState.hasMouse(kMouseSelectionModes) && clearSelection()) repaintView();
    // The window goes later, maybe after its model: the cut entities' references go now.
    clearCutList();
    // Cleared before Destroy, which only schedules the deletion, so openDialog no longer finds a
    // window that is on its way out.
    glWindowContext.theAssemblyDialog = nullptr;
    Hide();
    Destroy();
}

void openAssemblyTree(wxWindow* parent)
{
    operationManager.cancelAll();
    // An open tree is closed first, so the pointer refers to one dialog at a time and the new one
    // starts from the current model.
    closeAssemblyTree();
    auto* dialog = new SpTassmVIEWdialog(parent);
    glWindowContext.theAssemblyDialog = dialog;
    // Over the frame's corner, where a look at the frame finds it.
    if (parent) dialog->Move(parent->GetScreenPosition() + wxPoint(8, 48));
    dialog->Show();
}

void closeAssemblyTree()
{
    if (SpTassmVIEWdialog* dialog = openDialog()) dialog->closeDialog();
}

void registerAssemblyTreeCommands()
{
    // The log echoes a pressed button by its label.
    SpTmsgLOGhooks hooks = SpTmsgLOG::getHooks();
    // A hook already installed is kept. The whole set is read, extended and written back, so the
    // other hooks survive.
    if (!hooks.dialogItemText) {
        hooks.dialogItemText = [](const wxWindow* dialog, int32_t id, SpTwstr& out) {
            const wxWindow* control = dialog ? dialog->FindWindow(id) : nullptr;
            if (!control) return false;
            out = SpTwstr(utf8ToUtf16(control->GetLabel().ToStdString(wxConvUTF8)));
            return true;
        };
        SpTmsgLOG::setHooks(hooks);
    }
    // Without an application the parent is null, and openAssemblyTree then leaves the dialog at
    // its default place.
    registerCommand(kCommandAssemblyView, [] { openAssemblyTree(wxTheApp ? wxTheApp->GetTopWindow() : nullptr); });
}

bool driveAssemblyTree(const std::vector<std::string>& words, std::string& reason)
{
    SpTassmVIEWdialog* dialog = openDialog();
    if (!dialog) {
        reason = "node: no assembly tree is open";
        return false;
    }
    char* end = nullptr;
    // The position must be a whole decimal number. For "12x" the end pointer stops at the x and
    // the word is refused, "-1" fails the range test, and with no word at all the end pointer
    // stays null.
    const long position = words.size() >= 2 ? std::strtol(words[1].c_str(), &end, 10) : -1;
    SpTassmNODE* node = end && *end == 0 && position >= 0 ? dialog->tree.nodeAtPreorderIndex(int32_t(position)) : nullptr;
    // The word "caret" is no number, so the node is still null here and the current node takes its
    // place; if there is none, the message below is given.
    if (words.size() >= 2 && words[1] == "caret") node = dialog->currentNode;
    if (!node) {
        reason = "node takes the position of a node of the tree";
        return false;
    }
    bool right = false, ctrl = false, shift = false;
    for (size_t i = 2; i < words.size(); ++i) {
        // An unknown word also binds to shift, but the check below returns before the flag is set.
        // For "node 3 ctrl shift" both flags end up true.
        bool& flag = words[i] == "right" ? right : words[i] == "ctrl" ? ctrl : shift;
        if (words[i] != "right" && words[i] != "ctrl" && words[i] != "shift") {
            reason = "node: unknown modifier '" + words[i] + "'";
            return false;
        }
        flag = true;
    }
    // Scrolled into view first, because the bounding rectangle read for a right click is available
    // only for a visible item.
    dialog->ensureVisible(node);
    if (!right) {
        dialog->clickNode(node, ctrl, shift);
        return true;
    }
    const wxRect box = [&] {
        wxRect r;
        dialog->treeCtrl->GetBoundingRect(dialog->itemOf(node), r, true);
        return r;
    }();
    // The menu opens at the label's top left corner, as if the mouse were there. Ctrl and Shift
    // play no part in a right click.
    dialog->rightClickNode(node, box.GetPosition());
    return true;
}
