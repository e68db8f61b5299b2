// The section dialogs' windows and the port that opens, refreshes and closes them.
#include "app/dialogs/SectionPlaneWindows.h"

#include "app/dialogs/ColorChooser.h"
#include "app/dialogs/InputDialogs.h"
#include "display/pick/WindowPorts.h"
#include "operations/section/SectionPlaneOperations.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

// Shows the cross-section or the clipping-plane dialog as a modeless window that keeps no values
// beyond its controls. The radio buttons and the push buttons made by the button helper send their
// id to pressSectionButton, while the slider and the thickness list call the active dialog object
// directly. Values come back through showValues, which copies the active dialog's state into the
// controls and is what the port's refresh runs. The port holds one window at most. The offset
// field is read only on request, through readOffset.
SpTsectionWINDOWS sectionWindows;

namespace {

// The framework's own refusal of a field that holds no number.
constexpr const char16_t* kNotANumber = u"Please enter a number.";
// The thickness list; index k is a line width of 1 + 0.5 k.
const char* const kThicknesses[] = {"1", "1.5", "2", "2.5", "3", "3.5"};
constexpr int kGap = 4;

// Every control acts through the dialog's action of its id; a refused id changes nothing.
void press(int32_t id)
{
    // The call needs somewhere to put a reason; it is dropped here, so this function reports no
    // refusal.
    std::string reason;
    pressSectionButton(id, reason);
}

} // namespace

// ---- the common part -------------------------------------------------------------------------

SpTsectionWINDOW::SpTsectionWINDOW(const wxString& title, long style)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style)
{
}

bool SpTsectionWINDOW::readOffset(double& value)
{
    if (parseValue(offsetField->GetValue(), value)) return true;
    // The message port may be unset. The field still gets the focus and the caller still gets
    // false.
    if (windowPorts.messages) windowPorts.messages->showWarning(kNotANumber);
    offsetField->SetFocus();
    return false;
}

// Sets slider and offsetField, which readOffset and showPlaneValues use without a null test, so a
// window's constructor must call this before showValues.
wxSizer* SpTsectionWINDOW::planeLocation(int32_t sliderId, int32_t offsetId, int32_t updateId)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Plane location by slider:"), 0, wxALL, kGap);
    slider = new wxSlider(this, sliderId, 0, 0, 100, wxDefaultPosition, wxSize(220, -1));
    slider->SetPageSize(1);
    slider->SetLineSize(1);
    column->Add(slider, 0, wxEXPAND | wxALL, kGap);
    column->Add(new wxStaticText(this, wxID_ANY, "Plane location by offset from initial plane:"), 0, wxALL, kGap);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Offset="), 0, wxALIGN_CENTER_VERTICAL | wxALL, kGap);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the binding below
    // would never run.
    offsetField = new wxTextCtrl(this, offsetId, "0", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    row->Add(offsetField, 1, wxALL, kGap);
    auto* update = new wxButton(this, updateId, "Update Plane");
    update->SetDefault();
    row->Add(update, 0, wxALL, kGap);
    column->Add(row, 0, wxEXPAND);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
        // Both kinds of window share this handler, so it asks which dialog is active. Mind the
        // type names: SpTclipDIALOG belongs to the cross-section window and SpTxsecDIALOG to the
        // clipping-plane window. The showValues call afterwards reloads the controls, so the
        // offset field follows the dialog's state after a slider move.
        if (SpTclipDIALOG* d = activeCrossSectionDialog()) d->moveSlider(event.GetInt());
        else if (SpTxsecDIALOG* c = activeClippingDialog()) c->moveSlider(event.GetInt());
        showValues();
    }, sliderId);
    // Enter is Update Plane.
    Bind(wxEVT_TEXT_ENTER, [updateId](wxCommandEvent&) { press(updateId); }, offsetId);
    return column;
}

wxSizer* SpTsectionWINDOW::radioPair(int32_t first, const char* firstText, int32_t second, const char* secondText)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP on the first button starts a new group. Without it the pairs of a window would
    // run together, and a choice in one would clear the choice in another.
    row->Add(new wxRadioButton(this, first, firstText, wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxALL, kGap);
    row->Add(new wxRadioButton(this, second, secondText), 0, wxALL, kGap);
    // The id is captured by value because the loop variable is gone by the time an event arrives.
    for (int32_t id : {first, second})
        Bind(wxEVT_RADIOBUTTON, [id](wxCommandEvent&) { press(id); }, id);
    return row;
}

wxWindow* SpTsectionWINDOW::button(int32_t id, const char* text)
{
    auto* control = new wxButton(this, id, text);
    // The binding sits on the dialog and tells the buttons apart by id alone, so an id must not be
    // used twice in one window.
    Bind(wxEVT_BUTTON, [id](wxCommandEvent&) { press(id); }, id);
    return control;
}

void SpTsectionWINDOW::setRadio(int32_t id, bool on)
{
    // Only the button to switch on is touched, as wxWidgets clears the other one of its group.
    // SetValue sends no wxEVT_RADIOBUTTON, so showing the state does not press anything. An id
    // that is missing or is no radio button is passed over.
    if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(id)); radio && on) radio->SetValue(true);
}

void SpTsectionWINDOW::showPlaneValues(const SpTclipPLANErec& record, double offset)
{
    // Neither call sends an event, so a refresh does not come back as a slider move. A number
    // still being typed in the offset field is overwritten.
    slider->SetValue(record.slider);
    offsetField->ChangeValue(formatValue(offset));
}

// ---- the cross-section dialog ----------------------------------------------------------------

SpTclipWINDOW::SpTclipWINDOW() : SpTsectionWINDOW("Cross-Section/Clipping Plane Control", wxCAPTION)
{
    // The style is wxCAPTION alone, which gives no close box, so unlike SpTxsecWINDOW this window
    // binds no close handler.
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(planeLocation(kClipSlider, kClipOffset, kClipUpdatePlane), 0, wxEXPAND);
    column->Add(radioPair(kClipShowPlane, "Show Plane", kClipHidePlane, "Hide Plane"));
    column->Add(radioPair(kClipCrossSectionMode, "Cross-Section Plane", kClipClippingMode, "Clipping Plane"));
    auto* plane = new wxBoxSizer(wxHORIZONTAL);
    plane->Add(button(kClipFlip, "Flip Clipping Plane Normal"), 0, wxALL, kGap);
    plane->Add(button(kClipPlaneColor, "Change Clipping Plane Color"), 0, wxALL, kGap);
    column->Add(plane);
    column->Add(new wxStaticText(this, wxID_ANY, "-----------"), 0, wxALL, kGap);

    auto* update = new wxStaticBoxSizer(wxVERTICAL, this, "Update Intersections");
    update->Add(radioPair(kClipManualUpdate, "Manual Update", kClipAutomaticUpdate, "Automatic Update"));
    update->Add(button(kClipUpdateNow, "Update Now"), 0, wxALL, kGap);
    column->Add(update, 0, wxEXPAND | wxALL, kGap);

    auto* lines = new wxStaticBoxSizer(wxHORIZONTAL, this, "Intersections");
    lines->Add(button(kClipRemoveIntersections, "Remove"), 0, wxALL, kGap);
    lines->Add(button(kClipLinesColor, "Change Color"), 0, wxALL, kGap);
    lines->Add(new wxStaticText(this, wxID_ANY, "Thickness:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kGap);
    thickness = new wxChoice(this, kClipThickness);
    // The position in the list is what setThickness gets and what showValues selects, so the order
    // matters: "2.5" is index 3, a width of 1 + 0.5 * 3.
    for (const char* text : kThicknesses) thickness->Append(text);
    lines->Add(thickness, 0, wxALL, kGap);
    column->Add(lines, 0, wxEXPAND | wxALL, kGap);
    // The list acts when it closes up on a choice.
    Bind(wxEVT_CHOICE, [](wxCommandEvent& event) {
        if (SpTclipDIALOG* d = activeCrossSectionDialog()) d->setThickness(event.GetInt());
    }, kClipThickness);

    const std::pair<int32_t, const char*> made[] = {
        {kClipCreatePoints, "Create Points from Current Intersections"}, {kClipWritePoints, "Write Created Points to File"},
        {kClipRemovePoints, "Remove All Created Points"}, {kClipCreateCurves, "Create Curves from Current Intersections"},
        {kClipWriteCurves, "Write Created Curves to File"}, {kClipRemoveCurves, "Remove All Created Curves"}};
    // Two rows of three, filled row by row: the order of the table puts the points buttons on top
    // and the curves buttons below.
    auto* grid = new wxGridSizer(2, 3, kGap, kGap);
    for (const auto& [id, text] : made) grid->Add(button(id, text), 0, wxEXPAND);
    column->Add(grid, 0, wxEXPAND | wxALL, kGap);

    auto* end = new wxBoxSizer(wxHORIZONTAL);
    end->Add(button(kClipDone, "Done"), 0, wxALL, kGap);
    end->Add(button(kClipCancel, "Cancel"), 0, wxALL, kGap);
    column->Add(end, 0, wxALIGN_RIGHT);
    // Escape is Cancel: it cancels the operation and with it the plane.
    SetEscapeId(kClipCancel);
    SetSizerAndFit(column);
    // This comes last because it uses slider, offsetField and thickness. Inside the constructor
    // the virtual call reaches this class's own version.
    showValues();
}

void SpTclipWINDOW::showValues()
{
    const SpTclipDIALOG* dialog = activeCrossSectionDialog();
    // With no active dialog the controls keep what they show.
    if (!dialog) return;
    showPlaneValues(dialog->record, dialog->offset);
    // Each of these modes holds the position of the chosen button in its pair, so planeShown is 0
    // while the plane is shown and 1 while it is hidden.
    setRadio(kClipShowPlane, dialog->planeShown == 0);
    setRadio(kClipHidePlane, dialog->planeShown == 1);
    setRadio(kClipCrossSectionMode, dialog->clipMode == 0);
    setRadio(kClipClippingMode, dialog->clipMode == 1);
    setRadio(kClipManualUpdate, dialog->updateMode == 0);
    setRadio(kClipAutomaticUpdate, dialog->updateMode == 1);
    thickness->SetSelection(dialog->thickness);
}

// ---- the clipping-plane dialog ---------------------------------------------------------------

SpTxsecWINDOW::SpTxsecWINDOW() : SpTsectionWINDOW("Clipping Plane", wxDEFAULT_DIALOG_STYLE)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(planeLocation(kXsecSlider, kXsecOffset, kXsecUpdatePlane), 0, wxEXPAND);
    column->Add(radioPair(kXsecShowPlane, "Show Plane", kXsecHidePlane, "Hide Plane"));
    auto* plane = new wxBoxSizer(wxHORIZONTAL);
    plane->Add(button(kXsecFlip, "Flip Plane Normal"), 0, wxALL, kGap);
    plane->Add(button(kXsecPlaneColor, "Change Plane Color"), 0, wxALL, kGap);
    column->Add(plane);
    column->Add(radioPair(kXsecClip, "Clip", kXsecDoNotClip, "Do Not Clip"));
    column->Add(button(kXsecDone, "Done"), 0, wxALIGN_RIGHT | wxALL, kGap);
    // The close box and Escape end the plane as Done does: a merely hidden dialog would leave a
    // plane that refuses new ones.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) { press(kXsecDone); });
    SetEscapeId(kXsecDone);
    SetSizerAndFit(column);
    // As in SpTclipWINDOW, the controls must exist before the first values are shown.
    showValues();
}

void SpTxsecWINDOW::showValues()
{
    const SpTxsecDIALOG* dialog = activeClippingDialog();
    if (!dialog) return;
    showPlaneValues(dialog->record, dialog->offset);
    setRadio(kXsecShowPlane, dialog->planeShown == 0);
    setRadio(kXsecHidePlane, dialog->planeShown == 1);
    // The button position counts here too: clip is 0 when clipping and 1 when not.
    setRadio(kXsecClip, dialog->clip == 0);
    setRadio(kXsecDoNotClip, dialog->clip == 1);
}

// ---- the port --------------------------------------------------------------------------------

void SpTsectionWINDOWS::open(int32_t kind)
{
    // The previous window has to go before its pointer is overwritten, or nothing could close it
    // through the port any more.
    close();
    // Kind 0 is the cross-section window, any other value the clipping-plane one. The cast gives
    // both arms of the conditional a common type.
    window = kind == 0 ? static_cast<SpTsectionWINDOW*>(new SpTclipWINDOW) : new SpTxsecWINDOW;
    window->Show();
}

void SpTsectionWINDOWS::close()
{
    if (!window) return;
    // Closing may run inside one of the window's own handlers: it goes once they are done.
    window->Hide();
    // Destroy on a top-level window only queues it for deletion at idle time. The pointer is
    // cleared at once, so later refresh, enable and readOffset calls do not reach a window that is
    // going away.
    window->Destroy();
    window = nullptr;
}

void SpTsectionWINDOWS::refresh()
{
    if (window) window->showValues();
}

void SpTsectionWINDOWS::enable(bool on)
{
    if (window) window->Enable(on);
}

bool SpTsectionWINDOWS::readOffset(double& value)
{
    // With no window open the result is false, the value stays untouched and no warning appears.
    return window && window->readOffset(value);
}

bool SpTsectionWINDOWS::chooseColor(const float in[4], float out[4], const char16_t* caption, const char16_t* label,
                                    bool translucency)
{
    // The leading :: is needed because this member hides the free chooseColor of the same name.
    return translucency ? ::chooseColorWithTranslucency(in, out, caption, label) : ::chooseColor(in, out, caption, label);
}
