// The small modal dialogs that pop up over the view: the choice between a face and its body after
// a right-click (dialog 175), and one short text typed under a title (dialog 186).
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxTextCtrl;

// Longest text the one-text entry takes, in UTF-16 units.
constexpr int32_t kPopupTextLimit = 510;

// No caption: three buttons at a screen position, on top of the other windows.
class SpTpopselectENTITY : public wxDialog {
public:
    enum : int32_t { kSelectFace = 1189, kSelectBody = 1190, kCancel = 1191 };
    SpTpopselectENTITY(int32_t screenX, int32_t screenY, wxWindow* parent);
    // 0 face, 1 body, -1 cancelled.
    int32_t result = -1;

    // The result a button id gives; false for an id that is none of the three.
    static bool resultOfButton(int32_t id, int32_t& chosen);
};

class SpTpopupENTERoneDLG : public wxDialog {
public:
    enum : int32_t { kTextId = 1214 };
    SpTpopupENTERoneDLG(const std::u16string& initial, const std::u16string& title, wxWindow* parent);
    std::u16string text() const;
    // False, nothing changed, for a text beyond the limit.
    bool setText(const std::u16string& value);

private:
    wxTextCtrl* edit = nullptr;
};

// The face-or-body choice at the screen position: 0 face, 1 body, -1 cancelled. The test drive
// answers it ahead with a button id (1189, 1190, 1191) or "cancel".
int32_t chooseFaceOrBody(wxWindow* parent, int32_t screenX, int32_t screenY);
// The one-text entry opened on `text`; true on OK with the typed text in `text`. The test drive
// answers it ahead with the text.
bool enterOneText(wxWindow* parent, const std::u16string& title, std::u16string& text);
