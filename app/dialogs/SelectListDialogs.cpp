// The select list dialogs and the Show Only commands over groups, layers and views from the file.
#include "app/dialogs/SelectListDialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>

#include "app/frame/WindowPrompts.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/ViewNavigation.h"
#include "display/pick/WindowPorts.h"
#include "display/render/FrameRender.h"
#include "display/render/ShowOnlyFilters.h"
#include "foundation/SpTstr.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/framework/CommandTable.h"

namespace {

// Carries out the Show Only commands, either for one group, layer, view or drawing picked from a
// list or, through showByKind, for a whole kind of entity without a dialog. For a list command the
// model's items go into the dialog as name and void* pairs; Update Graphics calls back into the
// command to show a choice while the dialog stays open, and OK shows the final one. The pointers
// get their type back from the mode, so a list must be read with the mode it was filled for. The
// commands share displaySettings: its mode and flags are saved before the dialog opens and put
// back when nothing was shown.
wxString wideText(const std::u16string& text) { return wxString::FromUTF8(utf16ToUtf8(text)); }

// Ties one list command together: mode is the value displaySettings.displayMode has while the
// filter is in force, itemKind the key by which findModelDrawItem finds the matching draw item.
// The two must belong to the same kind, because shownTarget casts by itemKind while showTarget
// casts by mode.
struct ShowOnlyKind {
    int32_t mode;
    int32_t itemKind;
    const char* caption;
    int32_t listId;
    int32_t updateId;
};

const ShowOnlyKind kGroups{kShowGroup, kItemGroup, "Select Groups", 1056, 1061};
const ShowOnlyKind kLayers{kShowLayer, kItemLayer, "Select Layers", 1059, 1060};
const ShowOnlyKind kViews{kShowView, kItemView, "Select View", 1063, 1064};
const ShowOnlyKind kDrawings{kShowDrawing, kItemDrawing, "Select Drawing", 1065, 1066};

// At most one of the four loops runs, as mode equals a single constant; another mode gives an
// empty list. The pointers are borrowed from the model, and the list neither copies nor deletes
// the items.
std::vector<std::pair<std::u16string, void*>> entriesOf(SpTdbMODEL& model, int32_t mode)
{
    std::vector<std::pair<std::u16string, void*>> out;
    if (mode == kShowGroup)
        for (SpTpLiter<SpTdbTOPent> it(model.getGroups()); it.advance();) out.emplace_back(it.item()->getName(), it.item());
    if (mode == kShowLayer)
        for (SpTpLiter<SpTlayer> it(model.getLayers()); it.advance();) out.emplace_back(it.item()->getName(), it.item());
    if (mode == kShowView)
        for (SpTpLiter<SpTview> it(model.getViews()); it.advance();) out.emplace_back(it.item()->getName(), it.item());
    if (mode == kShowDrawing)
        for (SpTpLiter<SpTdbTOPent> it(model.getDrawings()); it.advance();) out.emplace_back(it.item()->getName(), it.item());
    return out;
}

// The target of the model's draw item of the kind while its mode is in force.
const void* shownTarget(const ShowOnlyKind& kind)
{
    // In another mode no row starts marked, even if a draw item of this kind still has a target.
    if (displaySettings.displayMode != kind.mode) return nullptr;
    SpTdrawITEM* item = findModelDrawItem(kind.itemKind);
    if (!item) return nullptr;
    if (kind.itemKind == kItemGroup) return static_cast<SpTdrawGROUP*>(item)->target;
    if (kind.itemKind == kItemLayer) return static_cast<SpTdrawLAYER*>(item)->target;
    if (kind.itemKind == kItemDrawing) return static_cast<SpTdrawDRAWING*>(item)->target;
    // Views are the fall-through, so a new item kind needs its own branch above this cast.
    return static_cast<SpTdrawVIEW*>(item)->target;
}

// Handles groups, layers and views only, with views as the fall-through; drawings go through
// showOnlyDrawing in runShowOnlyDrawing. The target must come from entriesOf with the same mode,
// since nothing here checks its type.
bool showTarget(SpTdbMODEL& model, const ShowOnlyKind& kind, void* target)
{
    if (kind.mode == kShowGroup) return showOnlyGroup(model, static_cast<SpTdbGROUP*>(target), kind.mode);
    if (kind.mode == kShowLayer) return showOnlyLayer(model, static_cast<SpTlayer*>(target), kind.mode);
    return showOnlyView(model, static_cast<SpTview*>(target), kind.mode);
}

// The picture after a filter: refitted in the orientation it has, the display list anew.
void refit(SpTdbMODEL& model, bool remember)
{
    if (!glWindowContext.makeCurrent()) return;
    setStandardView(kViewFit, remember);
    model.rebuildDisplayList();
    redrawView();
}

// A view from the file is seen as it was stored: its matrix taken before the refit, the view
// left remembered first so that Pop View goes back to it.
void refitShown(SpTdbMODEL& model, const ShowOnlyKind& kind, void* target, bool remember)
{
    if (kind.mode != kShowView || !glWindowContext.makeCurrent()) return refit(model, remember);
    // The remembering is done here, before the matrix is replaced, and refit then gets false;
    // passing remember on would store the file's view as a second step.
    if (remember) viewStackCommand(1);
    loadModelView(static_cast<SpTview*>(target)->matrix);
    refit(model, false);
}

// A drawing shown alone is seen face on: the refit keeps the orientation the identity gives.
void runShowOnlyDrawing()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    // Both values are read before the dialog can change them; the old mode also decides whether
    // the view left is remembered.
    const int32_t flags = displaySettings.flags, before = displaySettings.displayMode;
    bool applied = false;
    auto show = [&](void* target) {
        // The view is remembered only on the first showing and only when no drawing was shown
        // before. Pressing Update Graphics on three drawings in turn therefore remembers one view,
        // the one from before the command.
        const bool remember = before != kShowDrawing && !applied;
        showOnlyDrawing(static_cast<SpTdbDRAWING*>(target), remember);
        if (glWindowContext.makeCurrent()) {
            setStandardView(kViewFront, remember);
            redrawView();
        }
        return true;
    };
    SpTselectDIALOG dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, kDrawings.caption, kDrawings.listId,
                           kDrawings.updateId, entriesOf(*model, kShowDrawing), shownTarget(kDrawings), [&](void* t) {
                               show(t);
                               // Set after show, which reads it: set earlier, the first showing
                               // would not remember the view.
                               applied = true;
                               return true;
                           });
    const bool ok = runModalDialogWith(dialog, [&dialog](const std::string& a) { return dialog.applyAnswer(a); }) == wxID_OK;
    const std::vector<void*> chosen = dialog.chosen();
    if (ok && !chosen.empty()) {
        show(chosen[0]);
        return;
    }
    // Once Update Graphics has shown a drawing, that picture stays even when the dialog is
    // cancelled. Otherwise the saved flags and mode go back, with no redraw as nothing new was
    // drawn.
    if (applied) return;
    displaySettings.flags = flags;
    displaySettings.displayMode = before;
}

// The common course for groups, layers and views. The lambda serves Update Graphics while the
// dialog is open, and the code after the modal run serves OK. Both call showTarget first and refit
// only if it succeeds, so a refused choice leaves the view alone.
void runShowOnly(const ShowOnlyKind& kind)
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    const int32_t flags = displaySettings.flags, before = displaySettings.displayMode;
    auto apply = [&](void* target) {
        if (!showTarget(*model, kind, target)) return false;
        refitShown(*model, kind, target, before != kShowDrawing && before != kind.mode);
        return true;
    };
    SpTselectDIALOG dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, kind.caption, kind.listId, kind.updateId,
                           entriesOf(*model, kind.mode), shownTarget(kind), apply);
    const bool ok = runModalDialogWith(dialog, [&dialog](const std::string& a) { return dialog.applyAnswer(a); }) == wxID_OK;
    const std::vector<void*> chosen = dialog.chosen();
    if (ok && !chosen.empty() && showTarget(*model, kind, chosen[0])) {
        // With a choice already shown by Update Graphics, dialog.applied is set and OK does not
        // remember the view again; it would be that of the choice, not the one the user came from.
        refitShown(*model, kind, chosen[0], before != kShowDrawing && before != kind.mode && !dialog.applied);
        return;
    }
    // Reached on cancel, on OK without a selection and when showTarget refuses. The saved settings
    // return only if no earlier Update Graphics succeeded, because after one they describe the
    // picture on screen.
    if (dialog.applied) return;
    displaySettings.flags = flags;
    displaySettings.displayMode = before;
}

} // namespace

void showByKind(int32_t mode)
{
    SpTdbMODEL* model = docData.currentModel;
    // Read before the mode is overwritten below, as the refit needs to know whether a drawing is
    // being left.
    const int32_t before = displaySettings.displayMode;
    resetModelDisplayItems();
    operationManager.cancelAll();
    clearCosmeticItems();
    displaySettings.displayMode = mode;
    glWindowContext.beginWaitCursor();
    // Everything is unblanked before the new filter blanks its share, so filters replace one
    // another: hiding annotations after showing only solids does not keep the curves hidden from
    // the first.
    unblankAll();
    blankEntitiesByFilter(mode);
    if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) tree->resetNodeIcons();
    // Without a current model the mode and the blanking are still set; only the refit is left out.
    if (model) refit(*model, before != kShowDrawing);
    glWindowContext.endWaitCursor();
}

// Makes the four vectors parallel: index i is the same entry in names, texts, data and selected,
// and also the row in the dialog's list control. A null shown leaves every entry unselected.
void SpTselectLIST::fill(const std::vector<std::pair<std::u16string, void*>>& entries, const void* shown)
{
    names.clear();
    data.clear();
    for (const auto& [name, item] : entries) {
        names.push_back(name);
        data.push_back(item);
    }
    texts = names;
    selected.assign(names.size(), false);
    for (size_t i = 0; i < data.size(); ++i) {
        selected[i] = shown && data[i] == shown;
        mark(i);
    }
}

// Brings one text in line with its flag, judging by the text's first character. Selecting "Top"
// gives ">Top", a second call adds nothing, and deselecting copies the plain name back from names.
void SpTselectLIST::mark(size_t i)
{
    const bool marked = !texts[i].empty() && texts[i][0] == u'>';
    if (selected[i] && !marked) texts[i] = u">" + names[i];
    if (!selected[i] && marked) texts[i] = names[i];
}

// Runs over all entries so that the former choice loses its mark in the same pass; an index that
// matches no entry clears the selection.
void SpTselectLIST::select(int32_t index)
{
    for (size_t i = 0; i < selected.size(); ++i) {
        selected[i] = int32_t(i) == index;
        mark(i);
    }
}

std::vector<void*> SpTselectLIST::chosen() const
{
    std::vector<void*> out;
    for (size_t i = 0; i < data.size(); ++i)
        if (selected[i]) out.push_back(data[i]);
    return out;
}

SpTselectDIALOG::SpTselectDIALOG(wxWindow* parent, const wxString& caption, int32_t listId, int32_t updateId,
                                 const std::vector<std::pair<std::u16string, void*>>& entries, const void* shown,
                                 std::function<bool(void*)> apply)
    : CVarDialog(parent, caption), applyChoice(std::move(apply))
{
    SetClientSize(ConvertDialogToPixels(wxSize(141, 210)));
    list = new wxListCtrl(this, listId, ConvertDialogToPixels(wxPoint(7, 3)), ConvertDialogToPixels(wxSize(127, 160)),
                          wxLC_LIST | wxLC_SINGLE_SEL);
    new wxButton(this, updateId, "Update Graphics", ConvertDialogToPixels(wxPoint(38, 169)), ConvertDialogToPixels(wxSize(64, 16)));
    new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(37, 192)), ConvertDialogToPixels(wxSize(64, 16)));
    fill(entries, shown);
    // The starting row is selected before the handlers are bound below, so filling the list does
    // not run onSelection.
    for (size_t i = 0; i < texts.size(); ++i) {
        const long item = list->InsertItem(long(i), wideText(texts[i]));
        if (selected[i]) list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { onSelection(e, true); });
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { onSelection(e, false); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { updateGraphics(); }, updateId);
    captureLayout();
    setAnchor(listId, 6, 6);
    setAnchor(updateId, 1, 5);
    setAnchor(wxID_OK, 1, 5);
}

// Moving from one row to another brings a deselection and a selection. Either order ends right: a
// deselection clears only its own row's flag, and a selection resets all of them.
void SpTselectDIALOG::onSelection(wxListEvent& event, bool on)
{
    const long index = event.GetIndex();
    if (index < 0 || size_t(index) >= selected.size()) return;
    if (on) select(int32_t(index));
    else selected[size_t(index)] = false;
    // All rows are rewritten because select may have taken the mark from a row other than the
    // event's. On a deselection the plain name is restored here, as mark is not called on that
    // path.
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!on && i == size_t(index)) texts[i] = names[i];
        list->SetItemText(long(i), wideText(texts[i]));
    }
}

bool SpTselectDIALOG::applyAnswer(const std::string& answer)
{
    const bool update = answer.rfind("update:", 0) == 0;
    if (!update && answer.rfind("row:", 0) != 0) return false;
    // Everything after the first colon is the name, so "row:A:B" looks for "A:B" and spaces are
    // kept. Among rows of equal name the first is taken.
    const std::string name = answer.substr(answer.find(':') + 1);
    for (size_t i = 0; i < names.size(); ++i) {
        if (utf16ToUtf8(names[i]) != name) continue;
        select(int32_t(i));
        for (size_t k = 0; k < texts.size(); ++k) list->SetItemText(long(k), wideText(texts[k]));
        list->SetItemState(long(i), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        if (update) updateGraphics();
        return true;
    }
    return false;
}

// Does nothing without a selection. applied is set on success and not cleared by a later refusal,
// since the display has by then been changed once.
void SpTselectDIALOG::updateGraphics()
{
    const std::vector<void*> choice = chosen();
    if (choice.empty() || !applyChoice) return;
    if (applyChoice(choice[0])) applied = 1;
}

void registerShowOnlyCommands()
{
    showOnlyHooks.showOnPath = [](SpTdbENTITY* entity, const SpTdrawPATH* path) {
        // The assembly dialog is looked up at each call, not at registration, when it may not
        // exist yet.
        showEntityOnPath(entity, path, glWindowContext.theAssemblyDialog);
    };
    registerCommand(kCommandShowOnlyGroup, [] { runShowOnly(kGroups); },
                    [] { return docData.currentModel && docData.currentModel->hasGroups(); });
    registerCommand(kCommandShowOnlyLayer, [] { runShowOnly(kLayers); },
                    [] { return docData.currentModel && docData.currentModel->hasLayers(); });
    registerCommand(kCommandShowOnlyView, [] { runShowOnly(kViews); },
                    [] { return docData.currentModel && docData.currentModel->hasViews(); });
    registerCommand(kCommandShowOnlyDrawing, runShowOnlyDrawing,
                    [] { return docData.currentModel && docData.currentModel->hasDrawings(); });
    // The kind filters are registered without an enabling test, so showByKind has to cope with
    // having no model.
    registerCommand(kCommandShowOnlyPointsCurves, [] { showByKind(kShowOnlyWireframe); });
    registerCommand(kCommandHidePointsCurves, [] { showByKind(kHideWireframe); });
    registerCommand(kCommandHideAnnotations, [] { showByKind(kHideAnnotations); });
    registerCommand(kCommandShowOnlySolids, [] { showByKind(kShowOnlySolids); });
}
