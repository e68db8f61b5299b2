// The standard controls of a dialog's control table, and their anchoring.
#include "app/dialogs/ControlTable.h"

#include "app/dialogs/CVarDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Turns each row of a control table into a child window of the dialog, and later gives the same
// rows to the dialog as anchors. Places and sizes are converted from dialog units to pixels first.
// The dialog is the parent of what is made here, and wxWidgets deletes children with their parent,
// so no pointer is kept. A row with one of w and h nonzero has its size converted; the default
// size needs both zero.
void createTableControls(CVarDialog& dialog, std::span<const SpTcontrolSPEC> table,
                         const std::function<void(const SpTcontrolSPEC&, const wxPoint&, const wxSize&)>& makeOther)
{
    for (const SpTcontrolSPEC& c : table) {
        const wxPoint at = dialog.ConvertDialogToPixels(wxPoint(c.x, c.y));
        const wxSize size = c.w || c.h ? dialog.ConvertDialogToPixels(wxSize(c.w, c.h)) : wxDefaultSize;
        switch (c.kind) {
        case SpTcontrolSPEC::button: new wxButton(&dialog, c.id, c.text, at, size); break;
        case SpTcontrolSPEC::edit: new wxTextCtrl(&dialog, c.id, c.text, at, size, c.style); break;
        case SpTcontrolSPEC::label: new wxStaticText(&dialog, c.id, c.text, at, size); break;
        case SpTcontrolSPEC::check: new wxCheckBox(&dialog, c.id, c.text, at, size); break;
        case SpTcontrolSPEC::other:
            if (makeOther) makeOther(c, at, size);
            break;
        }
    }
}

void anchorTableControls(CVarDialog& dialog, std::span<const SpTcontrolSPEC> table)
{
    for (const SpTcontrolSPEC& c : table) dialog.setAnchor(c.id, c.horizontal, c.vertical);
}
