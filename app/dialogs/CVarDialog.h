// The base of the resizable dialogs: every control's rectangle captured when the dialog is laid
// out, and moved and sized by its anchoring rules whenever the dialog's size changes. The
// toolkit's resizable dialogs bring their own size grip.
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <vector>

// Bits of an anchoring rule, each axis on its own (near edge: left or top).
enum SpTanchorRULE : int32_t {
    kAnchorKeepSize = 1,
    kAnchorNearFixed = 2,
    kAnchorFarFixed = 4,
};

struct SpTlayoutRECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SpTlayoutRECT&) const = default;
};

struct SpTcontrolANCHOR {
    SpTlayoutRECT captured;
    // The control (not owned); the layout only hands it back.
    void* control = nullptr;
    int32_t horizontal = 0, vertical = 0;
};

class SpTcontrolLAYOUT {
public:
    // Forgets every anchor and takes the dialog's window rectangle.
    void capture(const SpTlayoutRECT& window);
    void add(void* control, const SpTlayoutRECT& rect);
    // False when no captured control is that one.
    bool setAnchor(const void* control, int32_t horizontal, int32_t vertical);
    // Where each control goes for the dialog's window rectangle now, in capture order. Per axis the
    // scale is the extent now over the captured one and the shift their difference.
    std::vector<SpTlayoutRECT> relayout(const SpTlayoutRECT& window) const;

    std::vector<SpTcontrolANCHOR> anchors;
    SpTlayoutRECT window;
};

class CVarDialog : public wxDialog {
public:
    CVarDialog(wxWindow* parent, const wxString& title);

    // Records the rectangle of every child control as it stands now, each with both rules 0.
    void captureLayout();
    // The rules of the control of that id; false when it was not captured.
    bool setAnchor(int id, int32_t horizontal, int32_t vertical);

    SpTcontrolLAYOUT layout;

private:
    void onSize(wxSizeEvent& event);
};
