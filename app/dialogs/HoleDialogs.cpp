// The hole tables, hole options and hole note dialogs.
#include "app/dialogs/HoleDialogs.h"

#include "app/frame/WindowPrompts.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTholeTABLE.h"
#include "repair/HoleOperations.h"
#include "repair/SpTholeOPTIONS.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <charconv>
#include <iterator>

// Holds three dialogs on holes: a modeless list of a body's hole tables, a form of search options
// and a note editor. Each row of the list carries a pointer to its table, so renaming and deleting
// act on the body at once, and Done moves the operation manager on. The other two are modal and
// work on their own copies, which reach the caller's data only after OK. This pointer holds the
// open list dialog, or null.
SpTholeLISTtable* theHoleTablesDialog = nullptr;

namespace {

// The last two are string table ids for loadString, the others are control ids. The enum is
// unscoped so that they convert to int where wxWidgets expects a window id.
enum : int {
    kListId = 1244,
    kDoneId = 1179,
    kOpenId = 1255,
    kDeleteId = 1207,
    kZAxisId = 1270,
    kRadiusCheckId = 1227,
    kRadiusId = 1228,
    kFillCheckId = 1241,
    kNoteId = 1257,
    kNameExists = 62944,
    kAskDelete = 63063,
};

// The radio groups in the template's order: the index of a button is its place here.
const int kModeRadios[] = {1221, 1222, 1240};
const int kBlindRadios[] = {1223, 1246, 1266};
const int kSimpleRadios[] = {1225, 1226, 1264};

// A null text becomes an empty string, so names that are not set can be passed straight in.
wxString toWx(const char16_t* text)
{
    return wxString::FromUTF8(SpTwstr(text ? text : u"").toUtf8());
}

// The size of a dialog unit depends on the window's font, so the conversion needs the window the
// control will stand in.
wxPoint du(wxWindow* window, int x, int y)
{
    return window->ConvertDialogToPixels(wxPoint(x, y));
}

wxSize duSize(wxWindow* window, int w, int h)
{
    return window->ConvertDialogToPixels(wxSize(w, h));
}

} // namespace

// ---- hole tables -----------------------------------------------------------------------------

SpTholeLISTtable::SpTholeLISTtable(wxWindow* parent, SpTupdateHOLElist* updating, SpTdbBODY* shown)
    : wxDialog(parent, wxID_ANY, "Hole Lists"), operation(updating), body(shown)
{
    theHoleTablesDialog = this;
    SetClientSize(duSize(this, 222, 182));
    list = new wxListCtrl(this, kListId, du(this, 7, 7), duSize(this, 152, 168),
                          wxLC_LIST | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS | wxLC_ALIGN_LEFT | wxBORDER_SUNKEN);
    new wxButton(this, kDoneId, "Done", du(this, 172, 158), duSize(this, 45, 17));
    new wxButton(this, kOpenId, "Open", du(this, 171, 7), duSize(this, 46, 18));
    new wxButton(this, kDeleteId, "Delete", du(this, 171, 33), duSize(this, 46, 18));
    // Replaces the title given to the base class; without a body the name part stays empty.
    SetTitle("Hole Lists for " + toWx(body ? body->getName() : nullptr));
    long position = 0;
    for (SpTholeTABLE* table : holeTablesInListOrder(body)) {
        const long item = list->InsertItem(position++, toWx(table->name.text()));
        // The table's address is stored with the row, so the handlers find the table from the row
        // alone and go on working after other rows have been deleted.
        list->SetItemPtrData(item, wxUIntPtr(table));
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { openItem(selectedItem()); }, kOpenId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { deleteItem(selectedItem()); }, kDeleteId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { done(); }, kDoneId);
    // Enter does nothing; closing the dialog is "Done".
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { done(); });
    // Activating a row, by double click or Enter, starts editing its name; opening the table is
    // left to the Open button.
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) { list->EditLabel(event.GetIndex()); });
    list->Bind(wxEVT_LIST_END_LABEL_EDIT, &SpTholeLISTtable::onEndLabelEdit, this);
    list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE) deleteItem(selectedItem());
    });
}

// Clears the pointer only if it still refers to this dialog, since destroyWindow may have cleared
// it long before and a newer dialog may have set it.
SpTholeLISTtable::~SpTholeLISTtable()
{
    if (theHoleTablesDialog == this) theHoleTablesDialog = nullptr;
}

// Gives -1 when nothing is selected, which openItem and deleteItem refuse in their first test.
long SpTholeLISTtable::selectedItem() const
{
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Replaces the list dialog by the one for the chosen table, without moving the operation on as
// done() does.
void SpTholeLISTtable::openItem(long item)
{
    if (item < 0 || item >= list->GetItemCount()) return;
    auto* table = reinterpret_cast<SpTholeTABLE*>(list->GetItemData(item));
    // The operation is copied out, as the table was, so nothing is read from the dialog once
    // destroyWindow has run.
    SpTupdateHOLElist* updating = operation;
    destroyWindow();
    openHoleTable(updating, table);
}

// Reached from both the Delete button and the Delete key. Nothing is removed unless the user
// answers yes.
void SpTholeLISTtable::deleteItem(long item)
{
    if (item < 0 || item >= list->GetItemCount() || !body || !body->holeTables) return;
    auto* table = reinterpret_cast<SpTholeTABLE*>(list->GetItemData(item));
    const char16_t* pattern = loadString(kAskDelete);
    // A missing message text or table name is replaced by an empty one, so substituteArgs gets no
    // null pointer.
    const SpTwstr question = substituteArgs(pattern ? pattern : u"", table->name.text() ? table->name.text() : u"");
    if (windowPorts.messages->askYesNo(question.text()) != kAnswerYes) return;
    // The row goes before the table it points to, so the list never holds the address of a table
    // already removed from the body.
    list->DeleteItem(item);
    body->holeTables->remove(table);
}

// Changes the table's name and then the row's text. It returns false with nothing changed for a
// bad row, an empty name, a missing body or a name already in use; only the last shows a warning.
bool SpTholeLISTtable::renameItem(long item, const std::u16string& name)
{
    if (item < 0 || item >= list->GetItemCount() || name.empty() || !body) return false;
    if (body->findHoleTable(name.c_str())) {
        windowPorts.messages->showWarning(loadString(kNameExists));
        return false;
    }
    reinterpret_cast<SpTholeTABLE*>(list->GetItemData(item))->name = SpTwstr(name.c_str());
    list->SetItemText(item, toWx(name.c_str()));
    return true;
}

// A veto makes the list keep the old text, so the row and the table's name stay the same when the
// edit is cancelled or the new name is refused.
void SpTholeLISTtable::onEndLabelEdit(wxListEvent& event)
{
    const SpTwstr label = SpTwstr::fromUtf8(event.GetLabel().utf8_string());
    const std::u16string name(label.view());
    if (event.IsEditCancelled() || !renameItem(event.GetIndex(), name)) event.Veto();
}

// The window is taken down before the operation moves on, so the next argument finds no list
// dialog registered.
void SpTholeLISTtable::done()
{
    destroyWindow();
    operationManager.nextArgument();
}

// Runs inside the dialog's own event handlers. Destroy puts off the deletion, so the handler can
// finish, and the global pointer is cleared at once because the destructor comes later.
void SpTholeLISTtable::destroyWindow()
{
    theHoleTablesDialog = nullptr;
    Hide();
    Destroy();
}

// ---- hole options ----------------------------------------------------------------------------

SpTholeOPTIONdlg::SpTholeOPTIONdlg(bool listMode, wxWindow* parent, const SpTholeOPTIONS& options)
    : wxDialog(parent, wxID_ANY, "Hole Finding Options")
{
    // The choice has to be filled before the controls are, because fillControls and enableCriteria
    // take their state from it.
    choice.fill(options, listMode);
    SetClientSize(duSize(this, 216, 225));
    new wxStaticBox(this, wxID_ANY, "", du(this, 1, 27), duSize(this, 92, 50));
    new wxStaticBox(this, wxID_ANY, "", du(this, 29, 76), duSize(this, 84, 56));
    new wxStaticBox(this, wxID_ANY, "", du(this, 128, 79), duSize(this, 76, 51));
    new wxCheckBox(this, kZAxisId, "Only Holes with Axes in the Z Direction", du(this, 1, 10), duSize(this, 157, 18));
    // The button that starts a group has first set and gets wxRB_GROUP. Without that flag all nine
    // buttons would exclude each other and only one of the three questions could be answered.
    const struct Radio {
        int id;
        const char* text;
        int x, y, w, h;
        bool first;
    } radios[] = {
        {1221, "All holes", 1, 32, 59, 10, true},
        {1222, "By criteria:", 1, 62, 71, 13, false},
        {1240, "All auto fillable holes", 1, 44, 87, 14, false},
        {1223, "Blind Holes", 33, 83, 50, 14, true},
        {1246, "Through Holes", 33, 100, 60, 10, false},
        {1266, "Both", 33, 113, 55, 15, false},
        {1225, "Simple Holes", 132, 83, 61, 13, true},
        {1226, "Step Holes", 132, 100, 57, 11, false},
        {1264, "Both", 132, 115, 44, 13, false},
    };
    for (const Radio& r : radios)
        new wxRadioButton(this, r.id, r.text, du(this, r.x, r.y), duSize(this, r.w, r.h), r.first ? wxRB_GROUP : 0);
    new wxCheckBox(this, kRadiusCheckId, "Holes with max radius less than", du(this, 29, 140), duSize(this, 115, 11));
    new wxTextCtrl(this, kRadiusId, "", du(this, 42, 154), duSize(this, 74, 16));
    new wxCheckBox(this, kFillCheckId, "Only auto fillable holes", du(this, 29, 175), duSize(this, 122, 13));
    new wxButton(this, wxID_OK, "OK", du(this, 9, 203), duSize(this, 50, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", du(this, 153, 203), duSize(this, 50, 14));
    // Outside list mode these two controls stay disabled: enableCriteria touches the fill check
    // box only in list mode and the first mode button not at all.
    if (!listMode) {
        FindWindow(1221)->Disable();
        FindWindow(kFillCheckId)->Disable();
    }
    fillControls();
    // Setting a radio button from code sends no event, so this handler runs for the user's clicks
    // only and fillControls has to call enableCriteria itself.
    for (int id : kModeRadios)
        Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
            // The index is the id's place in the group: 1240 is found at 2. It is stored before
            // enableCriteria, which decides from the choice and not from the buttons.
            choice.modeRadio = int32_t(std::find(std::begin(kModeRadios), std::end(kModeRadios), id) - std::begin(kModeRadios));
            enableCriteria();
        }, id);
    // A refused entry leaves the dialog open. The handler does not skip the event, so the default
    // OK handling can't close the dialog behind it.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (readControls()) EndModal(wxID_OK);
        else wxMessageBox("Please enter a number between 0 and 100000.", "Hole Finding Options", wxOK | wxICON_EXCLAMATION, this);
    }, wxID_OK);
}

// Needs every control to exist, since FindWindow's result is used without a test, and each of the
// three radio positions to be from 0 to 2, since they index the id arrays directly.
void SpTholeOPTIONdlg::fillControls()
{
    static_cast<wxCheckBox*>(FindWindow(kZAxisId))->SetValue(choice.zAxisCheck);
    static_cast<wxRadioButton*>(FindWindow(kModeRadios[choice.modeRadio]))->SetValue(true);
    static_cast<wxRadioButton*>(FindWindow(kBlindRadios[choice.blindThroughRadio]))->SetValue(true);
    static_cast<wxRadioButton*>(FindWindow(kSimpleRadios[choice.simpleStepRadio]))->SetValue(true);
    static_cast<wxCheckBox*>(FindWindow(kRadiusCheckId))->SetValue(choice.radiusCheck);
    static_cast<wxCheckBox*>(FindWindow(kFillCheckId))->SetValue(choice.fillCheck);
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, choice.maxRadius);
    // to_chars writes the shortest text that reads back as the same double and adds no terminator,
    // so the string is built from the two ends of what was written.
    static_cast<wxTextCtrl*>(FindWindow(kRadiusId))->ChangeValue(wxString(digits, written.ptr));
    enableCriteria();
}

// Switches the six lower radio buttons and the radius controls together. Disabled controls keep
// their values, so a criterion comes back as it was when the mode is changed again.
void SpTholeOPTIONdlg::enableCriteria()
{
    const bool on = choice.criteriaEnabled();
    for (int id : {1223, 1246, 1266, 1225, 1226, 1264, int(kRadiusCheckId), int(kRadiusId)}) FindWindow(id)->Enable(on);
    if (choice.listMode) FindWindow(kFillCheckId)->Enable(on);
}

// Copies the controls into the choice and returns false for a bad radius. The other fields have
// been taken over by then, which does no harm: the next OK reads them all again, and Cancel drops
// the whole choice.
bool SpTholeOPTIONdlg::readControls()
{
    // The index of the pressed button in its group, or 0 when none is pressed.
    const auto radioIndex = [this](const int (&ids)[3]) {
        for (int i = 0; i < 3; ++i)
            if (static_cast<wxRadioButton*>(FindWindow(ids[i]))->GetValue()) return int32_t(i);
        return int32_t(0);
    };
    choice.zAxisCheck = static_cast<wxCheckBox*>(FindWindow(kZAxisId))->GetValue();
    choice.modeRadio = radioIndex(kModeRadios);
    choice.blindThroughRadio = radioIndex(kBlindRadios);
    choice.simpleStepRadio = radioIndex(kSimpleRadios);
    choice.radiusCheck = static_cast<wxCheckBox*>(FindWindow(kRadiusCheckId))->GetValue();
    choice.fillCheck = static_cast<wxCheckBox*>(FindWindow(kFillCheckId))->GetValue();
    const std::string text = static_cast<wxTextCtrl*>(FindWindow(kRadiusId))->GetValue().utf8_string();
    double radius = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), radius);
    // The whole text must be used up: with 12abc reading stops after 12 and the entry is refused.
    // Empty text, a leading blank and a decimal comma are refused too.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return false;
    choice.maxRadius = radius;
    return choice.radiusValid();
}

// The caller's options are changed only through apply, after OK; cancelling returns false and
// leaves them as they were.
bool askHoleOptions(SpTholeOPTIONS& options, bool listMode)
{
    SpTholeOPTIONdlg dialog(listMode, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, options);
    if (runModalDialog(dialog) != wxID_OK) return false;
    // A queued "ok" ends the dialog before its controls are read: the choice stands as shown.
    return dialog.choice.apply(options);
}

// ---- notes -----------------------------------------------------------------------------------

SpTholeNOTEedit::SpTholeNOTEedit(const SpTwstr& note, int32_t id, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::Format("Set/Modify Notes for Hole with ID = %d", int(id)))
{
    SetClientSize(duSize(this, 264, 159));
    new wxStaticText(this, wxID_ANY, "Use Ctrl+<CR> to enter additional lines.", du(this, 7, 3), duSize(this, 183, 11));
    edit = new wxTextCtrl(this, kNoteId, wxString::FromUTF8(note.toUtf8()), du(this, 7, 18), duSize(this, 250, 115),
                          wxTE_MULTILINE | wxHSCROLL);
    new wxButton(this, wxID_OK, "OK", du(this, 7, 141), duSize(this, 50, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", du(this, 207, 141), duSize(this, 50, 14));
    // The toolkit's multi-line box takes Enter as a new line: Enter confirms, Ctrl+Enter breaks.
    edit->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Other keys are skipped on to the text box, which would otherwise not receive them. Both
        // Enter keys end here, so the box adds no line break of its own.
        if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_NUMPAD_ENTER) return event.Skip();
        if (event.ControlDown()) edit->WriteText("\n");
        else EndModal(wxID_OK);
    });
}

// The text as it stands in the box, converted through UTF-8 in the opposite direction to the
// constructor's.
SpTwstr SpTholeNOTEedit::noteText() const
{
    return SpTwstr::fromUtf8(edit->GetValue().utf8_string());
}

// The id appears only in the title. The note is overwritten after OK and is left alone on any
// other ending.
bool editHoleNote(wxWindow* parent, int32_t id, SpTwstr& note)
{
    SpTholeNOTEedit dialog(note, id, parent);
    // An answer replaces the whole text of the note and is accepted whatever it says, an empty one
    // included.
    const int code = runModalDialogWith(dialog, [&dialog](const std::string& answer) {
        dialog.edit->ChangeValue(wxString::FromUTF8(answer));
        return true;
    });
    if (code != wxID_OK) return false;
    note = dialog.noteText();
    return true;
}
