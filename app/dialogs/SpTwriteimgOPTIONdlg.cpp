// The image options dialog.
#include "app/dialogs/SpTwriteimgOPTIONdlg.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/WindowPrompts.h"
#include "app/startup/CQuarvexApp.h"
#include "app/view/PrintSettings.h"

#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <sstream>

namespace {

enum { kArea3DId = 1276, kAreaAllId = 1246, kSizeId = 1278 };
constexpr int32_t kLargestMultiple = 5;

} // namespace

SpTwriteimgOPTIONdlg::SpTwriteimgOPTIONdlg(wxWindow* parent, bool only3D, int32_t multiple)
    : wxDialog(parent, 209, "Write Image Options"), opened(multiple)
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Write Area");
    area3D = new wxRadioButton(box->GetStaticBox(), kArea3DId, "3D Area Only", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    areaAll = new wxRadioButton(box->GetStaticBox(), kAreaAllId, "All Quarvex Windows");
    box->Add(area3D, 0, wxALL, 4);
    box->Add(areaAll, 0, wxALL, 4);
    (only3D ? area3D : areaAll)->SetValue(true);
    wxArrayString items;
    for (int32_t n = 1; n <= kLargestMultiple; ++n) items.Add(wxString::Format("%d", n));
    size = new wxComboBox(this, kSizeId, wxEmptyString, wxDefaultPosition, wxDefaultSize, items, wxCB_DROPDOWN | wxCB_SORT);
    if (multiple >= 1 && multiple <= kLargestMultiple) size->SetSelection(multiple - 1);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, 0, wxEXPAND | wxALL, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Image Size (multiple of current display):"), 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(size, 0, wxALL, 8);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(sizer);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { enableSize(true); }, kArea3DId);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { enableSize(false); }, kAreaAllId);
}

void SpTwriteimgOPTIONdlg::enableSize(bool enable)
{
    size->Enable(enable);
}

bool SpTwriteimgOPTIONdlg::areaOnly3D() const
{
    return area3D->GetValue();
}

int32_t SpTwriteimgOPTIONdlg::sizeMultiple() const
{
    const int selection = size->GetSelection();
    if (selection != wxNOT_FOUND) return selection + 1;
    long typed = 0;
    if (size->GetValue().ToLong(&typed) && typed >= 1 && typed <= kLargestMultiple) return int32_t(typed);
    return opened;
}

bool SpTwriteimgOPTIONdlg::applyAnswer(const std::string& answer)
{
    std::istringstream words(answer);
    bool any = false;
    for (std::string word; words >> word; any = true) {
        if (word == "3d") {
            area3D->SetValue(true);
        } else if (word == "all") {
            areaAll->SetValue(true);
        } else if (word.size() == 1 && word[0] >= '1' && word[0] <= '0' + kLargestMultiple) {
            size->SetSelection(word[0] - '1');
        } else {
            return false;
        }
    }
    return any;
}

void imageOptionsCallback()
{
    SpTwriteimgOPTIONdlg dialog(theApp.mainFrame, printSettings.areaOnly3D != 0, printSettings.imageSizeMultiple);
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) != wxID_OK)
        return;
    printSettings.areaOnly3D = dialog.areaOnly3D() ? 1 : 0;
    printSettings.imageSizeMultiple = dialog.sizeMultiple();
}
