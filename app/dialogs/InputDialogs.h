// The modeless typed-input dialogs of the window: one value (161 "Enter Value"), three values
// (162 "Enter Values") and a point with a direction (171 "Enter Point and Direction"). They only
// show and collect the text; what OK and Cancel give the operation lives with their records.
#pragma once
#include "display/pick/WindowPorts.h"

#include <wx/dialog.h>

#include <cstdint>

class wxTextCtrl;

// A double as the shortest text that reads back as it, and back, in the C locale: blanks around
// it and a leading '+' are allowed; false when the text is no number as a whole.
wxString formatValue(double value);
bool parseValue(const wxString& text, double& value);

class SpTinputDLG : public wxDialog {
public:
    SpTinputDLG(wxWindow* parent, int32_t id, const wxString& title);

protected:
    // Adds a labelled edit holding the value to the grid.
    wxTextCtrl* addValue(wxWindow* owner, class wxFlexGridSizer* grid, const char* label, int32_t labelId, int32_t editId,
                         double value);
    // The values of the edits in the C locale; false (logged as an invalid value) when one is none.
    static bool readValues(wxTextCtrl* const* edits, int count, double* values);
    // The clipboard's x, y and z into the edits; z only when the text has one.
    static void pasteInto(wxTextCtrl* const* edits);
    void finishLayout(wxSizer* body);
    virtual void accept() = 0;
    void cancel();
};

class SpTenterONEdlg : public SpTinputDLG {
public:
    enum : int32_t { kTextId = 1113 };
    explicit SpTenterONEdlg(wxWindow* parent);

private:
    void accept() override;
    wxTextCtrl* edit = nullptr;
};

class SpTenterTHREEdlg : public SpTinputDLG {
public:
    enum : int32_t { kXId = 1114, kYId = 1117, kZId = 1119, kPasteId = 1207 };
    explicit SpTenterTHREEdlg(wxWindow* parent);

private:
    void accept() override;
    wxTextCtrl* edits[3] = {};
};

class SpTenterPTDIRdlg : public SpTinputDLG {
public:
    enum : int32_t { kPastePositionId = 1207, kPasteDirectionId = 1213 };
    explicit SpTenterPTDIRdlg(wxWindow* parent);

private:
    void accept() override;
    wxTextCtrl* position[3] = {};
    wxTextCtrl* direction[3] = {};
};

// The typed-input port of the window: one dialog of each kind at most, parented to the view.
class SpTwindowINPUTdialogs : public SpTinputDIALOGport {
public:
    void show(int32_t dialogId, const char16_t* caption) override;
    void disable(int32_t dialogId) override;
    // The dialog goes at the toolkit's next idle turn, so that an OK handler that closed it can
    // still return through it.
    void destroy(int32_t dialogId) override;

    wxWindow* parent = nullptr;

private:
    SpTinputDLG*& slot(int32_t dialogId);
    SpTinputDLG* one = nullptr;
    SpTinputDLG* three = nullptr;
    SpTinputDLG* pointDirection = nullptr;
};

extern SpTwindowINPUTdialogs windowInputDialogs;
