// The about box.
#include "app/dialogs/CAboutDlg.h"

#include "app/frame/WindowPrompts.h"
#include "platform/gui/WindowImage.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

// Stacks sizer rows into a small dialog and runs it modally. The two static functions supply the
// text, the constructor places it, and showAboutBox ties this to a parent window. The web button
// takes its label and its click target from the same constant, so the two cannot drift apart.
// Nothing is kept between calls.
enum {
    kWebButtonId = 1026,
    kBuildDateId = 1027,
    kVersionId = 1052,
};

} // namespace

wxString CAboutDlg::versionText()
{
    // The leading wxString turns each + into a string append; two bare literals could not be
    // added.
    return wxString("Quarvex") + "64" + "MT" + " Version " + "23.0" + "    ";
}

wxString CAboutDlg::buildDateText()
{
    return wxString("Jan 26, 2021") + "     (" + "86" + ")   ";
}

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Quarvex")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxBoxSizer(wxHORIZONTAL);
    heading->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION)), 0, wxALL, 8);
    heading->Add(new wxStaticText(this, kVersionId, versionText()), 0, wxALIGN_CENTER_VERTICAL | wxALL, 8);
    top->Add(heading);
    auto* date = new wxBoxSizer(wxHORIZONTAL);
    date->Add(new wxStaticText(this, wxID_ANY, "Build Date:"), 0, wxALL, 8);
    date->Add(new wxStaticText(this, kBuildDateId, buildDateText()), 0, wxALL, 8);
    top->Add(date);
    top->Add(new wxStaticText(this, wxID_ANY, "For most recent update and support information, check"), 0, wxLEFT | wxRIGHT, 8);
    auto* web = new wxButton(this, kWebButtonId, kProductWebAddress);
    // The desktop's registered browser, started without waiting; none found: nothing happens.
    web->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { qvxgui::openWithDesktop(kProductWebAddress); });
    top->Add(web, 0, wxALL, 8);
    top->Add(CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
    // Comes after every row is added, because the fit takes the dialog's size from them; the
    // dialog then owns the sizer.
    SetSizerAndFit(top);
}

void showAboutBox(wxWindow* parent)
{
    // Lives on the stack, so the window and its controls are gone when this returns.
    CAboutDlg dialog(parent);
    runModalDialog(dialog);
}
