// The modeless markup text dialog (163 "Enter Markup Text"): the text typed shows in the markup
// at once, in the font and size chosen; OK hands it to the markup operation, Cancel takes the
// markup back to what it was. Its window port, which the markup operations open it through.
#pragma once
#include "measure/MarkupOperations.h"

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

class wxChoice;
class wxComboBox;
class wxTextCtrl;

// The first font entry and its font index by code page: "Japanese" 5 on 932, "Korean" 7 on 949,
// else "Latin1" 8; the IGES fonts FC1003, FC1001, FC1002 are choices 1 to 3.
const char* codePageFontName(int codePage);
int32_t fontForChoice(int32_t choice, int codePage);
int32_t choiceForFont(int32_t font);
// 932, 949, or 1252 for any other code page.
int markupCodePage(int systemCodePage);
// The sizes of the size list, in points, and the entry of a size (the entry "20" when none is).
extern const int32_t kMarkupTextSizes[11];
int32_t sizeChoiceFor(int32_t textSize);
// The lines of the text, split at CR LF, CR or LF; a break at the very end starts no line.
std::vector<std::u16string> markupTextLines(const std::u16string& text);
// With an IGES font: each character that is not one byte in the code page becomes a blank.
std::u16string narrowForIgesFont(const std::u16string& text, int codePage);

class SpTmarkupDIALOG : public wxDialog {
public:
    enum : int32_t { kTemplateId = 163, kTextId = 1122, kFontId = 1123, kSizeId = 1248 };
    // modifying: starts from the lines of the markup the entry holds.
    SpTmarkupDIALOG(wxWindow* parent, bool modifying);

    int codePage;
    int32_t textSize = -1;
    int32_t fontChoice = 0;
    int32_t sizeChoice = -1;

private:
    void startFromMarkup();
    void onTextChanged();
    void onFontChosen();
    void onSizeChosen();
    void accept();
    // The markup's lines made again from the text, in the chosen font and size.
    void applyText(bool rebuild);

    wxTextCtrl* edit = nullptr;
    wxChoice* fonts = nullptr;
    wxComboBox* sizes = nullptr;
};

// Shows the one markup text dialog of the window, parented to the view.
class SpTwindowMARKUPdialog : public SpTmarkupDIALOGport {
public:
    void show(bool modifying) override;
    void disable() override;
    // Hidden at once; the toolkit deletes it at its next idle turn, so a handler of its own that
    // closed it can still return through it.
    void destroy() override;

    wxWindow* parent = nullptr;
    SpTmarkupDIALOG* markupDialog = nullptr;
};

extern SpTwindowMARKUPdialog windowMarkupDialog;
