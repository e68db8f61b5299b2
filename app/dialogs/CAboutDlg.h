// The about box: product and version, build date, and a button with the product's web address
// that opens it in the desktop's browser.
#pragma once
#include <wx/dialog.h>

// The product's web address, shown on the button and opened by it.
constexpr const char* kProductWebAddress = "https://quarvex.org";

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);

    // Control texts, for the window and its tests.
    static wxString versionText();
    static wxString buildDateText();
};

// Runs the about box modally.
void showAboutBox(wxWindow* parent);
