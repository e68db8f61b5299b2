// The "Write Image Options" dialog of the image file dialog: the area written (the 3D view or
// every window of the program) and the size as a multiple of the view.
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxComboBox;
class wxRadioButton;

class SpTwriteimgOPTIONdlg : public wxDialog {
public:
    SpTwriteimgOPTIONdlg(wxWindow* parent, bool areaOnly3D, int32_t multiple);
    bool areaOnly3D() const;
    // The chosen multiple; a typed entry counts when it is a whole number from 1 to 5, anything
    // else keeps the multiple the dialog opened with.
    int32_t sizeMultiple() const;
    // The test drive's answer: "3d" or "all" and a multiple from 1 to 5, in any order.
    bool applyAnswer(const std::string& answer);

private:
    void enableSize(bool enable);

    wxRadioButton *area3D = nullptr, *areaAll = nullptr;
    wxComboBox* size = nullptr;
    int32_t opened = 1;
};

// The file dialog's "Options": the dialog modally; OK stores both settings, Cancel neither.
void imageOptionsCallback();
