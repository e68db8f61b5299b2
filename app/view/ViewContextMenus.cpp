// The view's object and LCS menus: the selection pass at the right-click, the menus with their
// grey items, the face-or-body choice, the highlight of the occurrence whose menu is open, and the
// commands that act on that occurrence.
#include "app/view/ViewContextMenus.h"

#include "app/assembly/SpTassmVIEWdialog.h"
#include "app/dialogs/ColorChooser.h"
#include "app/dialogs/PopupDialogs.h"
#include "app/dialogs/SpTholeLIST.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/WindowPrompts.h"
#include "app/view/CQuarvexView.h"
#include "app/view/ViewCommands.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityNames.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/LcsOperations.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/edit/SpTdeleteENT.h"
#include "operations/edit/SpTsetENTcolOP.h"
#include "operations/framework/CommandTable.h"
#include "operations/inspect/EntityReport.h"
#include "repair/HoleOperations.h"

#include <wx/menu.h>

namespace {

// Pixels of the square the selection pass looks through about the cursor.
constexpr int32_t kContextPickBox = 5;

enum : int32_t {
    kUniqueNamePrompt = 62943,
    kNameExists = 62944,
    kDrawingOnlyWarning = 63071,
};

wxString toWx(const char16_t* text)
{
    return wxString::FromUTF8(utf16ToUtf8(text ? text : u""));
}

std::unique_ptr<wxMenu> buildMenu(const std::vector<SpTcontextITEM>& items)
{
    auto menu = std::make_unique<wxMenu>();
    for (const SpTcontextITEM& item : items) {
        menu->Append(toWindowId(item.id), item.text);
        menu->Enable(toWindowId(item.id), item.enabled && hasContextService(item.id));
    }
    return menu;
}

// The entity of the record the selection pass chose at the client point (pixels, y down), with
// the instances above it in `path`; null when the pass hit nothing.
SpTdbENTITY* entityUnderCursor(int32_t x, int32_t y, SpTrefHOLDER<SpTdrawPATH>& path)
{
    SelectionHitBuffer hits;
    viewState.setMouse(kMouseContextPass);
    const int32_t count = runGLSelection(x, y, hits, kContextPickBox, nullptr, -1);
    viewState.clearMouse(kMouseContextPass);
    if (count == 0) return nullptr;
    chooseSelectionHit(hits, count, true);
    if (hits.current < 0) return nullptr;
    SpTdbENTITY* entity = hits.entityOf(hits.buffer[hits.lastEntityName(hits.current)]);
    if (entity) path.reset(hits.buildHitPath());
    return entity;
}

// Removes the item from the cosmetic list wherever it stands: figures added after it stay.
void removeCosmetic(const SpTcosmeticGRAPHIC* item)
{
    SpTcosmeticLIST& list = *displaySettings.cosmeticItems;
    for (int32_t i = list.count - 1; i >= 0; --i)
        if (list.items[i] == item) return list.releaseAt(i);
}

SpTassemblyTREEport* openTree()
{
    return glWindowContext.theAssemblyDialog;
}

// The open tree as the dialog itself, for its selection and node texts.
SpTassmVIEWdialog* openTreeDialog()
{
    return dynamic_cast<SpTassmVIEWdialog*>(openTree());
}

void lockTree()
{
    if (SpTassemblyTREEport* tree = openTree()) tree->lockUpdates();
}

// The tree's find state forgotten, its updates unlocked and drawn.
void finishTree()
{
    SpTassemblyTREEport* tree = openTree();
    if (!tree) return;
    tree->clearFindState();
    tree->unlockUpdates();
    tree->redrawNow();
}

const SpTdrawPATH* occurrencePathOf(const SpTrefHOLDER<SpTdrawPATH>& path)
{
    return path && !path->empty() ? path.get() : nullptr;
}

// A change on an occurrence inside an assembly, or of an entity drawn through the model's
// list, shows only once the list is built again.
bool needsNewList(const SpTrefHOLDER<SpTdrawPATH>& path, const SpTdbENTITY* entity)
{
    return occurrencePathOf(path) || entity->isInModelDisplayList();
}

void rebuildModelList(CQuarvexView& view)
{
    if (docData.currentModel && view.makeCurrent()) docData.currentModel->rebuildDisplayList();
}

void changeColor(CQuarvexView& view, SpTdbENTITY* entity, const SpTrefHOLDER<SpTdrawPATH>& path)
{
    bool rebuild = false;
    if (chooseCurrentColor(true)) {
        colorPickedOccurrence(occurrencePathOf(path), entity, colorTable.currentColor);
        rebuild = needsNewList(path, entity);
    }
    lockTree();
    view.clearContextSelection();
    finishTree();
    if (rebuild) rebuildModelList(view);
    view.redrawView();
}

void hide(CQuarvexView& view, SpTdbENTITY* entity, const SpTrefHOLDER<SpTdrawPATH>& path)
{
    lockTree();
    view.clearContextSelection();
    blankEntity(occurrencePathOf(path), entity);
    finishTree();
    if (needsNewList(path, entity)) rebuildModelList(view);
    view.redrawView();
}

// Asks until the name is unique; a cancelled prompt leaves the selection in place.
void changeName(CQuarvexView& view, SpTdbENTITY* entity)
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    std::u16string text = entity->getName();
    for (;;) {
        if (!enterOneText(&view, loadString(kUniqueNamePrompt), text)) return;
        if (renameEntity(model->names, *entity, text) == SpTrenameRESULT::renamed) break;
        askUser(toWx(loadString(kNameExists)), wxOK | wxICON_INFORMATION);
    }
    lockTree();
    if (SpTassmVIEWdialog* dialog = openTreeDialog()) dialog->refreshNodeTexts(entity);
    view.clearContextSelection();
    finishTree();
    view.redrawView();
}

// The label line, the report, and for a body of one face the face's report as well.
void queryProperty(CQuarvexView& view, SpTdbENTITY* entity, const SpTrefHOLDER<SpTdrawPATH>& path)
{
    lockTree();
    msgLog.appendNarrowText("-------- Query Property");
    msgLog.endLine();
    msgLog.appendEntityLabel(entity).appendNarrowText(" : ");
    msgLog.endLine();
    reportEntityInfo(occurrencePathOf(path), entity);
    if (entity->type == kTypeBody && static_cast<SpTdbBODY*>(entity)->countFaces() == 1) {
        SpTdbBREPiter walk;
        walk.startOnBody(static_cast<SpTdbBODY*>(entity));
        reportEntityInfo(occurrencePathOf(path), walk.currentFace());
    }
    view.clearContextSelection();
    finishTree();
    view.redrawView();
}

// The menu's highlight holds the entity without a count: it goes first, and the entity is held
// here until the deletion is over.
void deleteObject(CQuarvexView& view, SpTdbENTITY* entity, const SpTrefHOLDER<SpTdrawPATH>& path)
{
    SpTrefHOLDER<SpTdbENTITY> keep(entity);
    lockTree();
    view.clearContextSelection();
    finishTree();
    bool rebuild = false;
    const bool deleted = confirmAndDelete({entity}, {occurrencePathOf(path)}, rebuild);
    if (deleted && rebuild) rebuildModelList(view);
    view.redrawView();
}

void setActiveSystem(CQuarvexView& view, SpTdbENTITY* entity)
{
    if (entity->type != kTypeLcs) return;
    ::setActiveSystem(static_cast<SpTdbLCS*>(entity));
    view.clearContextSelection();
    view.redrawView();
}

} // namespace

std::vector<SpTcontextITEM> contextMenuItems(int32_t entityType, bool operationRunning)
{
    std::vector<SpTcontextITEM> items;
    if (entityType == kTypeLcs) {
        items = {{kLcsQueryProperty, "Query Property", true},
                 {kLcsSetActive, "Set As Active LCS", !operationRunning},
                 {kLcsHide, "Hide", true},
                 {kLcsDelete, "Delete", !operationRunning}};
    } else {
        const bool edge = entityType == kTypeEdge;
        items = {{kObjectQueryProperty, "Query Property", true},
                 {kObjectChangeColor, "Change Color", !edge},
                 {kObjectHide, "Hide", !edge},
                 {kObjectDelete, "Delete", !edge && !operationRunning && entityType != kTypeFace},
                 {kObjectChangeName, "Change Name", !edge}};
    }
    return items;
}

bool hasContextService(int32_t id)
{
    switch (id) {
    case kObjectQueryProperty:
    case kObjectChangeColor:
    case kObjectHide:
    case kObjectDelete:
    case kObjectChangeName:
    case kLcsQueryProperty:
    case kLcsSetActive:
    case kLcsHide:
    case kLcsDelete: return true;
    default: return false;
    }
}

SpTrenameRESULT renameEntity(SpTdbNAMEregistry& names, SpTdbENTITY& entity, std::u16string& typed)
{
    SpTwstr text(typed);
    text.trim();
    typed.assign(text.view());
    if (names.isNameTaken(text.text())) return SpTrenameRESULT::taken;
    entity.setName(&names, text.text());
    return SpTrenameRESULT::renamed;
}

void CQuarvexView::clearContextSelection()
{
    if (!contextEntity) return;
    // The occurrence was shown selected in the tree, or highlighted in the view.
    if (SpTassmVIEWdialog* dialog = openTreeDialog(); dialog && !contextHighlight) dialog->clearSelection();
    if (contextHighlight) removeCosmetic(contextHighlight.get());
    contextHighlight.reset();
    contextPath.reset();
    contextEntity = nullptr;
}

bool CQuarvexView::loadObjectMenu(SpTdbENTITY*& entity, std::unique_ptr<wxMenu>& menu, int32_t screenX,
                                  int32_t screenY)
{
    if (entity->type == kTypeFace) {
        SpTdbBODY* body = static_cast<SpTdbFACE*>(entity)->getBody();
        // A body of one face is that face: no need to ask.
        if (body && body->countFaces() <= 1) {
            entity = body;
        } else if (body) {
            const int32_t choice = chooseFaceOrBody(this, screenX, screenY);
            if (choice < 0) return false;
            if (choice == 1) entity = body;
            else if (theHoleListWindow && isShowingHoleList(operationManager.currentOperation()))
                theHoleListWindow->selectHolesOfFace(static_cast<SpTdbFACE*>(entity));
        }
    }
    menu = buildMenu(contextMenuItems(entity->type, operationManager.currentOperation() != nullptr));
    return true;
}

void CQuarvexView::showContextMenu(int32_t x, int32_t y)
{
    const double scale = GetContentScaleFactor();
    const wxPoint position(int(x / scale), int(y / scale));
    SpTrefHOLDER<SpTdrawPATH> path;
    SpTdbENTITY* entity = makeCurrent() ? entityUnderCursor(x, y, path) : nullptr;
    if (!entity) {
        std::unique_ptr<wxMenu> menu(buildBackgroundMenu());
        const int id = chooseFromMenu(this, *menu, position);
        if (id != wxID_NONE) runCommand(toCommandId(id));
        return;
    }
    if (displaySettings.displayMode == kShowDrawing) {
        askUser(toWx(loadString(kDrawingOnlyWarning)), wxOK | wxICON_WARNING);
        return;
    }
    if (SpTassmVIEWdialog* dialog = openTreeDialog()) {
        dialog->clearFindState();
        dialog->clearCutList();
        redrawView();
    }
    const wxPoint screen = ClientToScreen(position);
    std::unique_ptr<wxMenu> menu;
    if (!loadObjectMenu(entity, menu, screen.x, screen.y)) return;
    contextPath = path;
    contextEntity = entity;
    // Selected in the open tree, or else highlighted in the view: never both.
    SpTassmVIEWdialog* dialog = entity->type != kTypeEdge ? openTreeDialog() : nullptr;
    if (!dialog || !dialog->selectOccurrence(entity, path.get(), 1)) {
        contextHighlight.reset(new SpTcosmeticENT(entity, path.get(), 1));
        appendCosmetic(contextHighlight.get());
    }
    if (SpTassemblyTREEport* tree = openTree()) tree->redrawNow();
    redrawView();
    const int id = chooseFromMenu(this, *menu, position);
    if (id != wxID_NONE) runObjectCommand(toCommandId(id));
}

void CQuarvexView::runObjectCommand(int32_t id)
{
    // Copies: the command clears the selection before it acts.
    SpTdbENTITY* entity = contextEntity;
    const SpTrefHOLDER<SpTdrawPATH> path = contextPath;
    if (!entity) return;
    switch (id) {
    case kObjectChangeColor: return changeColor(*this, entity, path);
    case kObjectHide:
    case kLcsHide: return hide(*this, entity, path);
    case kObjectChangeName: return changeName(*this, entity);
    case kObjectQueryProperty:
    case kLcsQueryProperty: return queryProperty(*this, entity, path);
    case kObjectDelete:
    case kLcsDelete: return deleteObject(*this, entity, path);
    case kLcsSetActive: return setActiveSystem(*this, entity);
    default: return;
    }
}
