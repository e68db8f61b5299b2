// A dialog's controls given as a table: kind, text, place and size in dialog units, and anchoring;
// the standard controls made from it, the others left to the dialog.
#pragma once
#include <functional>
#include <span>

class CVarDialog;
class wxPoint;
class wxSize;

struct SpTcontrolSPEC {
    int id;
    // `other` is made by the dialog itself (a list, a tree, a choice).
    enum Kind { button, edit, label, check, other } kind;
    const char* text;
    int x, y, w, h;
    int horizontal, vertical;
    // Window style bits of an edit box (as wxTE_PROCESS_ENTER).
    long style = 0;
};

// Makes the buttons, edit boxes, labels and check boxes of the table at their places (a size of
// 0 x 0 is the control's own), and hands each other control to makeOther with its place and size.
void createTableControls(CVarDialog& dialog, std::span<const SpTcontrolSPEC> table,
                         const std::function<void(const SpTcontrolSPEC&, const wxPoint&, const wxSize&)>& makeOther);
// Every control's anchoring, once the dialog has captured its layout.
void anchorTableControls(CVarDialog& dialog, std::span<const SpTcontrolSPEC> table);
