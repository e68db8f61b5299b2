// The stitch dialogs' windows: controls built with sizers, each button handing over to the
// dialog record, and the port through which the records show, enable and close them.
#include "app/dialogs/StitchDialogWindows.h"

#include "display/pick/WindowPorts.h"
#include "repair/StitchDialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

namespace {

SpTstitchTOLERANCEwindow* toleranceWindow = nullptr;
SpTstitchRESULTwindow* resultWindow = nullptr;

wxString toWx(const SpTwstr& text)
{
    return wxString::FromUTF8(text.toUtf8());
}

wxString formatTolerance(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return wxString::FromUTF8(text);
}

std::u16string fromWx(const wxString& text)
{
    return SpTwstr::fromUtf8(text.utf8_string()).text();
}

wxStaticText* label(wxWindow* owner, const char* text, int id = wxID_ANY)
{
    return new wxStaticText(owner, id, wxString::FromUTF8(text));
}

class WindowPort : public SpTstitchDIALOGport {
public:
    void show(int32_t dialogId) override
    {
        wxDialog* window = dialogId == kStitchToleranceDialog ? static_cast<wxDialog*>(toleranceWindowFor())
                                                              : static_cast<wxDialog*>(resultWindowFor());
        if (!window) return;
        window->Show();
        window->Enable();
    }
    void enable(int32_t dialogId, bool enabled) override
    {
        wxDialog* window = dialogId == kStitchToleranceDialog ? static_cast<wxDialog*>(toleranceWindow)
                                                              : static_cast<wxDialog*>(resultWindow);
        if (window) window->Enable(enabled);
    }
    void refresh(int32_t dialogId) override
    {
        if (dialogId == kStitchToleranceDialog && toleranceWindow) toleranceWindow->refresh();
    }
    void destroy(int32_t dialogId) override
    {
        // Destroy waits for idle time: a button handler may still be running in the window.
        if (dialogId == kStitchToleranceDialog && toleranceWindow) {
            toleranceWindow->Destroy();
            toleranceWindow = nullptr;
        }
        if (dialogId == kStitchResultDialog && resultWindow) {
            resultWindow->Destroy();
            resultWindow = nullptr;
        }
    }

    wxWindow* parent = nullptr;

private:
    SpTstitchTOLERANCEwindow* toleranceWindowFor()
    {
        if (!toleranceWindow && stitchToleranceDialog)
            toleranceWindow = new SpTstitchTOLERANCEwindow(parent, stitchToleranceDialog);
        return toleranceWindow;
    }
    SpTstitchRESULTwindow* resultWindowFor()
    {
        if (!resultWindow && stitchResultDialog) resultWindow = new SpTstitchRESULTwindow(parent, stitchResultDialog);
        return resultWindow;
    }
};

WindowPort windowPort;

} // namespace

SpTstitchTOLERANCEwindow::SpTstitchTOLERANCEwindow(wxWindow* parent, SpTstitchDIALOG1* r)
    : wxDialog(parent, kStitchToleranceDialog, "Enter Stitch Tolerances"), record(r)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* counted = new wxBoxSizer(wxHORIZONTAL);
    counted->Add(label(this, "There are"), 0, wxALL, 4);
    count = label(this, "nedges", kStitchCount);
    counted->Add(count, 0, wxALL, 4);
    counted->Add(label(this, "one-sided edges in selected objects."), 0, wxALL, 4);
    top->Add(counted);
    top->Add(label(this, "Tolerances for stitching:"), 0, wxALL, 4);
    auto* grid = new wxFlexGridSizer(2, 4, 4);
    grid->Add(label(this, "Vertex tolerance:"));
    vertex = new wxTextCtrl(this, kStitchVertexEdit);
    grid->Add(vertex);
    auto* edgeLabel = label(this, "Edge tolerance:", kStitchEdgeLabel);
    grid->Add(edgeLabel);
    edge = new wxTextCtrl(this, kStitchEdgeEdit);
    grid->Add(edge);
    top->Add(grid, 0, wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* useDefault = new wxButton(this, kStitchUseDefault, "Use default tolerance");
    useDefault->SetDefault();
    buttons->Add(useDefault, 0, wxALL, 4);
    buttons->Add(new wxButton(this, kStitchNow, "Stitch Now"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(buttons);
    SetSizerAndFit(top);
    // The polygon stitch merges vertices only.
    edgeLabel->Enable(record->edgeToleranceEnabled());
    edge->Enable(record->edgeToleranceEnabled());
    refresh();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { record->useDefaultTolerance(); }, kStitchUseDefault);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { stitchNow(); }, kStitchNow);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { record->cancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { record->cancel(); });
}

void SpTstitchTOLERANCEwindow::refresh()
{
    count->SetLabel(toWx(record->countText()));
    vertex->ChangeValue(formatTolerance(record->vertexTolerance));
    edge->ChangeValue(formatTolerance(record->edgeTolerance));
}

void SpTstitchTOLERANCEwindow::stitchNow()
{
    if (!record->exchangeData(fromWx(vertex->GetValue()).c_str(), fromWx(edge->GetValue()).c_str())) {
        if (windowPorts.messages) windowPorts.messages->showWarning(u"Please enter a number between 1e-12 and 1e10.");
        return;
    }
    // The record may end the operation and close this window.
    record->stitchNow();
}

SpTstitchRESULTwindow::SpTstitchRESULTwindow(wxWindow* parent, SpTstitchDIALOG2* r)
    : wxDialog(parent, kStitchResultDialog, "Stitch Results"), record(r)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* counted = new wxBoxSizer(wxHORIZONTAL);
    counted->Add(label(this, "There are"), 0, wxALL, 4);
    counted->Add(new wxStaticText(this, kStitchRemainingCount, toWx(record->countText())), 0, wxALL, 4);
    counted->Add(label(this, "one-sided edges remaining."), 0, wxALL, 4);
    top->Add(counted);
    for (const char* line : {"One-sided edges are shown in yellow.", "Either accept the results or reject the results",
                             "and use different tolerances to stitch again."})
        top->Add(label(this, line), 0, wxLEFT | wxRIGHT, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* accept = new wxButton(this, wxID_OK, "Accept Results");
    accept->SetDefault();
    buttons->Add(accept, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Reject Results"), 0, wxALL, 4);
    top->Add(buttons);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { record->acceptResults(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { record->rejectResults(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { record->rejectResults(); });
}

void connectStitchDialogs(wxWindow* parent)
{
    windowPort.parent = parent;
    stitchDialogPort = &windowPort;
}

void disconnectStitchDialogs()
{
    windowPort.destroy(kStitchResultDialog);
    windowPort.destroy(kStitchToleranceDialog);
    stitchDialogPort = nullptr;
}
