// The custom views dialog.
#include "app/dialogs/SpTcustomVIEW.h"

#include "app/frame/WindowPrompts.h"
#include "display/ViewState.h"
#include "display/pick/ViewNavigation.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <cstring>

// Shows the current model's custom views in a modeless list and turns clicks, label edits and key
// presses into restored, renamed or deleted views. The free functions do the model's side (order,
// lookup, naming), and the dialog's handlers call them and then bring the list into step. Each row
// carries its SpTview pointer as item data, so a row and its view have to go together. The global
// below holds the open dialog: the constructor sets it, done() clears it, and the destructor
// clears it if it still points there.
SpTcustomVIEW* theCustomViewsDialog = nullptr;

namespace {

enum {
    kNameViewId = 1207,
    kDeleteAllId = 1255,
    kPushViewId = 1271,
    kPopViewId = 1273,
    kListId = 1244,
    kDoneId = 1179,
};

// A null pointer counts as an empty text, so null and u"" are equal. The comparison is by content
// and case matters: "Top" and "top" are two names.
bool sameText(const char16_t* a, const char16_t* b)
{
    return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

wxString toWx(const char16_t* text)
{
    return wxString::FromUTF8(utf16ToUtf8(text ? text : u""));
}

std::u16string fromWx(const wxString& text)
{
    return utf8ToUtf16(text.utf8_string());
}

} // namespace

// The pointers are the model's own views, not copies, so the result is good only until one of them
// is removed.
std::vector<SpTview*> customViewsInListOrder(SpTdbMODEL& model)
{
    std::vector<SpTview*> views;
    for (SpTpLrevITER<SpTview> it(model.getCustomViews()); it.advance();) views.push_back(it.item());
    return views;
}

SpTview* findCustomView(SpTdbMODEL& model, const char16_t* name)
{
    for (SpTpLiter<SpTview> it(model.getCustomViews()); it.advance();)
        if (sameText(it.item()->getName(), name)) return it.item();
    return nullptr;
}

SpTview* addNamedView(SpTdbMODEL& model, const char16_t* name, const SpTviewMATRIX& matrix, double halfHeight,
                      double depth)
{
    // The clash test is skipped for a null or empty name: findCustomView would take it as a text
    // to match, while here it means that addCustomView is to choose the name.
    if (name && *name && findCustomView(model, name)) return nullptr;
    return model.addCustomView(name, &matrix, halfHeight, depth);
}

bool renameCustomView(SpTdbMODEL& model, SpTview& view, const char16_t* name)
{
    if (!name || !*name || findCustomView(model, name)) return false;
    view.rename(reserveUniqueName(model.viewNames, name));
    return true;
}

SpTcustomVIEW::SpTcustomVIEW(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Custom Views", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    theCustomViewsDialog = this;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, kNameViewId, "Name Current View"), 0, wxALL, 4);
    row->Add(new wxButton(this, kDeleteAllId, "Delete All Named Views"), 0, wxALL, 4);
    top->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, kPushViewId, "Push View"), 0, wxALL, 4);
    row->Add(new wxButton(this, kPopViewId, "Pop View"), 0, wxALL, 4);
    top->Add(row);
    top->Add(new wxStaticText(this, 1275, "Named Custom Views:"), 0, wxLEFT | wxTOP, 6);
    list = new wxListCtrl(this, kListId, wxDefaultPosition, wxSize(260, 160),
                          wxLC_LIST | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS | wxLC_ALIGN_LEFT | wxBORDER_SUNKEN);
    top->Add(list, 1, wxEXPAND | wxALL, 4);
    auto* doneButton = new wxButton(this, kDoneId, "Done");
    doneButton->SetDefault();
    top->Add(doneButton, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);

    if (SpTdbMODEL* model = docData.currentModel) {
        long position = 0;
        // Rising positions keep the order of the vector; inserting each at 0 would turn it round.
        for (SpTview* view : customViewsInListOrder(*model)) insertView(view, position++);
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { nameCurrentView(); }, kNameViewId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { deleteAllViews(); }, kDeleteAllId);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        // The view stack command runs only once the GL context is current; otherwise the click
        // does nothing.
        if (glWindowContext.makeCurrent()) viewStackCommand(1);
    }, kPushViewId);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        if (glWindowContext.makeCurrent()) viewStackCommand(2);
    }, kPopViewId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { done(); }, kDoneId);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { done(); });
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) { list->EditLabel(event.GetIndex()); });
    // Every click restores, also on the item selected already, which selects nothing new; the
    // list's own window takes the mouse.
    for (wxWindow* child : list->GetChildren()) child->Bind(wxEVT_LEFT_DOWN, &SpTcustomVIEW::onListMouseDown, this);
    list->Bind(wxEVT_LIST_END_LABEL_EDIT, &SpTcustomVIEW::onEndLabelEdit, this);
    list->Bind(wxEVT_LIST_KEY_DOWN, &SpTcustomVIEW::onKeyDown, this);
}

// done() clears the global before this runs, and a new dialog may have registered itself by then.
// The comparison leaves that newer pointer alone.
SpTcustomVIEW::~SpTcustomVIEW()
{
    if (theCustomViewsDialog == this) theCustomViewsDialog = nullptr;
}

void SpTcustomVIEW::insertView(SpTview* view, long position)
{
    // InsertItem returns the index the row really got, and the pointer is attached to that one;
    // restoring, renaming and deleting all find their view through it.
    const long item = list->InsertItem(position, toWx(view->getName()));
    list->SetItemPtrData(item, wxUIntPtr(view));
}

void SpTcustomVIEW::nameCurrentView()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model || !glWindowContext.makeCurrent()) return;
    // Each round builds a fresh prompt. The loop ends on cancel or when a view is made; a name
    // already in use shows a message and asks again. An empty answer is no clash, since
    // addNamedView passes it on to the model.
    for (;;) {
        wxTextEntryDialog prompt(this, toWx(loadString(62943)), "Quarvex");
        std::u16string name;
        auto answer = [&prompt](const std::string& text) {
            prompt.SetValue(wxString::FromUTF8(text));
            return true;
        };
        if (runModalDialogWith(prompt, answer) != wxID_OK) return;
        name = fromWx(prompt.GetValue());
        SpTview* view = addNamedView(*model, name.c_str(), currentModelView(), viewState.halfHeight,
                                     viewState.projectionDepth);
        if (view) {
            insertView(view, 0);
            return;
        }
        askUser(toWx(loadString(62944)), wxOK | wxICON_INFORMATION);
    }
}

void SpTcustomVIEW::deleteAllViews()
{
    if (SpTdbMODEL* model = docData.currentModel) model->removeCustomView(nullptr);
    // The rows go in the same step as the views, because each row still holds a pointer to one.
    list->DeleteAllItems();
}

void SpTcustomVIEW::restoreItem(long item)
{
    auto* view = reinterpret_cast<SpTview*>(list->GetItemData(item));
    // restoreView needs the context current, so without it the view stays as it is and the wait
    // cursor never starts.
    if (!view || !glWindowContext.makeCurrent()) return;
    glWindowContext.beginWaitCursor();
    restoreView(view->matrix, float(view->halfHeight), float(view->depth));
    glWindowContext.endWaitCursor();
}

void SpTcustomVIEW::clickItem(long item)
{
    if (item < 0 || item >= list->GetItemCount()) return;
    // Setting the state only marks the row. The restore is a separate call, because the dialog
    // binds no handler to a change of selection.
    list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    restoreItem(item);
}

void SpTcustomVIEW::onListMouseDown(wxMouseEvent& event)
{
    // Skip passes the press on, so the list still does its own selecting. A press beside the items
    // restores nothing.
    event.Skip();
    int flags = 0;
    const long item = list->HitTest(event.GetPosition(), flags);
    if (item >= 0 && (flags & wxLIST_HITTEST_ONITEM)) restoreItem(item);
}

bool SpTcustomVIEW::renameItem(long item, const std::u16string& name)
{
    if (item < 0 || item >= list->GetItemCount()) return false;
    auto* view = reinterpret_cast<SpTview*>(list->GetItemData(item));
    SpTdbMODEL* model = docData.currentModel;
    if (!view || !model || name.empty()) return false;
    if (!renameCustomView(*model, *view, name.c_str())) {
        askUser(toWx(loadString(62944)), wxOK | wxICON_INFORMATION);
        return false;
    }
    // The label is read back from the view, not taken from the typed text, because
    // renameCustomView sends the name through reserveUniqueName first.
    list->SetItemText(item, toWx(view->getName()));
    return true;
}

void SpTcustomVIEW::onEndLabelEdit(wxListEvent& event)
{
    // Veto keeps the old label after a cancelled or refused edit. A cancelled edit stops at the
    // first test, so no rename is tried.
    if (event.IsEditCancelled() || !renameItem(event.GetIndex(), fromWx(event.GetLabel()))) event.Veto();
}

void SpTcustomVIEW::onKeyDown(wxListEvent& event)
{
    if (event.GetKeyCode() != WXK_DELETE) return;
    const long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    SpTdbMODEL* model = docData.currentModel;
    if (item < 0 || !model) return;
    // The pointer is read before the row goes, since the item data goes with it. The row is
    // deleted ahead of the view, so no row is left pointing to a removed view.
    auto* view = reinterpret_cast<SpTview*>(list->GetItemData(item));
    list->DeleteItem(item);
    if (view) model->removeCustomView(view);
}

void SpTcustomVIEW::done()
{
    Hide();
    // Destroy may delete the window only later, so the global is cleared here;
    // openCustomViewsDialog can then make a new dialog at once.
    theCustomViewsDialog = nullptr;
    Destroy();
}

void openCustomViewsDialog(wxWindow* parent)
{
    if (theCustomViewsDialog) return;
    // A window holding the mouse capture would go on receiving the clicks meant for the dialog.
    if (wxWindow* captured = wxWindow::GetCapture()) captured->ReleaseMouse();
    (new SpTcustomVIEW(parent))->Show();
}
