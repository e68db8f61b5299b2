// The "Custom Views" dialog: the current model's named views (orientation, zoom and projection
// depth) listed newest on top, named from the current view, restored with a click, renamed in
// place, deleted one by one or all at once, beside Push View and Pop View of the view stack. It is
// modeless, and at most one exists.
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

class SpTdbMODEL;
class SpTview;
class SpTviewMATRIX;
class wxListCtrl;
class wxListEvent;
class wxMouseEvent;

// The model's custom views in the dialog's order: the first of the model's list, then the rest
// from the last backwards (views A, B, C, D list as A, D, C, B).
std::vector<SpTview*> customViewsInListOrder(SpTdbMODEL& model);
// The custom view of that name; null when none.
SpTview* findCustomView(SpTdbMODEL& model, const char16_t* name);
// A new custom view of the name (an empty one takes the next free number) with the matrix, zoom
// and depth; null, nothing made, when a custom view already has the name.
SpTview* addNamedView(SpTdbMODEL& model, const char16_t* name, const SpTviewMATRIX& matrix, double halfHeight,
                      double depth);
// False for an empty name and for one a custom view carries (its own included).
bool renameCustomView(SpTdbMODEL& model, SpTview& view, const char16_t* name);

class SpTcustomVIEW : public wxDialog {
public:
    explicit SpTcustomVIEW(wxWindow* parent);
    ~SpTcustomVIEW() override;

    // "Name Current View": the name asked for until it is unique or the prompt is cancelled.
    void nameCurrentView();
    void deleteAllViews();
    // The view of the list's item back in the view.
    void restoreItem(long item);
    // A click on the item: selected, and its view restored even when it was selected already.
    void clickItem(long item);
    // The end of editing the item's label: false, nothing renamed, for an empty name or one a
    // custom view carries ("Name exists already" shown for the latter).
    bool renameItem(long item, const std::u16string& name);
    // "Done", also when a new model replaces the current one.
    void done();

    wxListCtrl* list = nullptr;

private:
    void onEndLabelEdit(wxListEvent& event);
    void onListMouseDown(wxMouseEvent& event);
    void onKeyDown(wxListEvent& event);
    void insertView(SpTview* view, long position);
};

// The open dialog; null when none.
extern SpTcustomVIEW* theCustomViewsDialog;
// The command "Custom Views ...": nothing when the dialog is open already.
void openCustomViewsDialog(wxWindow* parent);
