// The windows of the two section dialogs: "Cross-Section/Clipping Plane Control" (the slider, the
// offset, the plane, clip and update radio groups, the intersections' thickness and the buttons
// of the created points and curves) and "Clipping Plane". They show the dialogs' values and hand
// every control to the dialogs' actions; both are made without a parent window.
#pragma once
#include "operations/section/SectionPlaneControls.h"

#include <wx/dialog.h>

#include <cstdint>

class wxChoice;
class wxRadioButton;
class wxSizer;
class wxSlider;
class wxTextCtrl;

class SpTsectionWINDOW : public wxDialog {
public:
    SpTsectionWINDOW(const wxString& title, long style);
    // The dialog's values into the controls.
    virtual void showValues() = 0;
    // The offset field's number; false, with the framework's refusal, when it holds none.
    bool readOffset(double& value);

protected:
    // The slider, the offset field with Update Plane (Enter too), and a labelled pair of radios.
    wxSizer* planeLocation(int32_t sliderId, int32_t offsetId, int32_t updateId);
    wxSizer* radioPair(int32_t first, const char* firstText, int32_t second, const char* secondText);
    wxWindow* button(int32_t id, const char* text);
    void showPlaneValues(const SpTclipPLANErec& record, double offset);
    void setRadio(int32_t id, bool on);

    wxSlider* slider = nullptr;
    wxTextCtrl* offsetField = nullptr;
};

// The cross-section dialog's window.
class SpTclipWINDOW : public SpTsectionWINDOW {
public:
    SpTclipWINDOW();
    void showValues() override;

private:
    wxChoice* thickness = nullptr;
};

// The clipping-plane dialog's window; its close box (and Escape) is Done.
class SpTxsecWINDOW : public SpTsectionWINDOW {
public:
    SpTxsecWINDOW();
    void showValues() override;
};

// The port the section operations talk to while the window runs.
class SpTsectionWINDOWS : public SpTsectionWINDOWport {
public:
    void open(int32_t kind) override;
    void close() override;
    void refresh() override;
    void enable(bool on) override;
    bool readOffset(double& value) override;
    bool chooseColor(const float in[4], float out[4], const char16_t* caption, const char16_t* label,
                     bool translucency) override;

    SpTsectionWINDOW* window = nullptr;
};
extern SpTsectionWINDOWS sectionWindows;
