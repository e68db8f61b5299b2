// The select list dialogs of the Show menu ("Select Groups", "Select Layers", "Select View",
// "Select Drawing"): a list of the model's groups, layers, views or drawings with ">" before the chosen one, "Update Graphics"
// to show a choice at once and OK to close; and the Show Only commands that run them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/CVarDialog.h"

class wxListCtrl;
class wxListEvent;

// The list's state without its window: each entry's text, data and selected flag.
class SpTselectLIST {
public:
    // The entries in model order; the shown one starts selected and marked.
    void fill(const std::vector<std::pair<std::u16string, void*>>& entries, const void* shown);
    // Single selection: the item becomes the selection (-1: none); texts follow.
    void select(int32_t index);
    // The selected entries' data, in list order (at most one).
    std::vector<void*> chosen() const;

    std::vector<std::u16string> names;
    std::vector<std::u16string> texts;
    std::vector<void*> data;
    std::vector<bool> selected;
    // Set when "Update Graphics" changed the display.
    int32_t applied = 0;

private:
    void mark(size_t i);
};

class SpTselectDIALOG : public CVarDialog, public SpTselectLIST {
public:
    // apply: shows the choice; true when the display changed.
    SpTselectDIALOG(wxWindow* parent, const wxString& caption, int32_t listId, int32_t updateId,
                    const std::vector<std::pair<std::u16string, void*>>& entries, const void* shown,
                    std::function<bool(void*)> apply);
    // The test drive's answer: "row:TEXT" chooses the row of that name, "update:TEXT" chooses it
    // and presses Update Graphics; false when no row has the name.
    bool applyAnswer(const std::string& answer);

private:
    void onSelection(wxListEvent& event, bool on);
    void updateGraphics();
    wxListCtrl* list = nullptr;
    std::function<bool(void*)> applyChoice;
};

enum SpTshowONLYcommand : int32_t {
    kCommandShowOnlyGroup = 32866,
    kCommandShowOnlyLayer = 32868,
    kCommandShowOnlyView = 32869,
    kCommandShowOnlyDrawing = 32870,
    kCommandHidePointsCurves = 32871,
    kCommandHideAnnotations = 32872,
    kCommandShowOnlyPointsCurves = 32873,
    kCommandShowOnlySolids = 32874,
};

// The whole model with what the kind filter of the display mode leaves out hidden (0x20 points,
// curves and annotations only; 0x40 those hidden; 0x80 annotations hidden; 0x100 solids and
// shells only), refitted in the orientation it has.
void showByKind(int32_t mode);

// Show Only A Group, A Layer, A View from File, A Drawing: enabled while the model has one; and
// the four kind filters.
void registerShowOnlyCommands();
