// The colour chooser dialog and the colour commands on it.
#include "app/dialogs/ColorChooser.h"

#include "app/frame/WindowPrompts.h"
#include "app/startup/CQuarvexApp.h"
#include "app/frame/CMainFrame.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTcolor.h"
#include "operations/framework/TestDrive.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <sstream>

// Turns a colour in floats into a modal dialog and back, and puts the result into the display's
// colour table. Both public choosers go through runChooser, which fills this shared state, builds
// the dialog from it and reads the choice after OK. Inside the dialog the three spin controls hold
// the colour, and swatches and scripted answers write to them through setColor; opacity is held
// here instead. The commands turn the chosen floats into a table entry with findOrAddColor. Custom
// colours survive a cancelled dialog too.
SpTcolorCHOOSERstate colorChooserState;

namespace {

enum {
    kLabelId = 730,
    kTranslucencyId = 1188,
};

// Matching tolerances of the chosen colour in the colour table.
constexpr double kCurrentColorTolerance = 0.01;
// One byte step is about 0.0039, so this tolerance keeps neighbouring picks apart where the one
// above can merge them.
constexpr double kBackgroundTolerance = 0.0001;
// A current colour this close to the background would not show on it.
constexpr float kVanishingDistance = 0.01f;

wxColour toColour(uint32_t ref)
{
    // The casts cut each shifted value to its low byte: 0x0080FF gives red 255, green 128, blue 0.
    return wxColour(uint8_t(ref), uint8_t(ref >> 8), uint8_t(ref >> 16));
}

uint32_t toRef(const wxColour& colour)
{
    return uint32_t(colour.Red()) | uint32_t(colour.Green()) << 8 | uint32_t(colour.Blue()) << 16;
}

// The basic colours: eight hues in six shades, grey steps in the last column.
std::array<uint32_t, 48> basicColors()
{
    static const uint8_t hues[8][3] = {{255, 0, 0}, {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                                       {0, 255, 255}, {0, 0, 255}, {255, 0, 255}, {255, 255, 255}};
    static const float shades[6] = {1.0f, 0.75f, 0.5f, 0.25f, 0.6f, 0.0f};
    std::array<uint32_t, 48> colors{};
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column) {
            uint8_t rgb[3];
            for (int k = 0; k < 3; ++k) {
                // Rows 0 to 3 darken the hue; row 4 pales it; row 5 is black.
                const float c = hues[column][k];
                // For a hue channel of 128, row 1 gives 96 and row 4 gives 128 + 127 x 0.6, cut to
                // 204. A channel of 0 becomes 153 in row 4, while 255 stays 255.
                rgb[k] = uint8_t(row == 4 ? c + (255 - c) * shades[row] : c * shades[row]);
            }
            colors[size_t(row * 8 + column)] = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
        }
    return colors;
}

class SpTcolorDIALOG : public wxDialog {
public:
    // Caption, label, custom colours and opacity are read from colorChooserState here, so
    // runChooser must fill it before constructing the dialog.
    SpTcolorDIALOG(wxWindow* parent, uint32_t initial, bool translucency)
        : wxDialog(parent, wxID_ANY, wxString::FromUTF8(utf16ToUtf8(colorChooserState.caption)))
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, "Basic colors:"), 0, wxLEFT | wxTOP, 6);
        // The temporary array lasts only for this statement, which is enough because swatchGrid
        // copies each colour into its panel.
        top->Add(swatchGrid(basicColors().data(), 48, 8, basic), 0, wxALL, 4);
        top->Add(new wxStaticText(this, wxID_ANY, "Custom colors:"), 0, wxLEFT, 6);
        top->Add(swatchGrid(colorChooserState.customColors, 16, 8, custom), 0, wxALL, 4);
        auto* add = new wxButton(this, wxID_ANY, "Add to Custom Colors");
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addCustomColor(); });
        top->Add(add, 0, wxALL, 4);

        auto* values = new wxBoxSizer(wxHORIZONTAL);
        sample = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(48, 32), wxBORDER_SIMPLE);
        auto* sampleColumn = new wxBoxSizer(wxVERTICAL);
        sampleColumn->Add(sample, 0, wxALL, 2);
        sampleColumn->Add(new wxStaticText(this, kLabelId, wxString::FromUTF8(utf16ToUtf8(colorChooserState.label))), 0,
                          wxALL, 2);
        values->Add(sampleColumn, 0, wxALL, 4);
        const char* names[3] = {"Red:", "Green:", "Blue:"};
        auto* grid = new wxFlexGridSizer(2, 2, 4);
        for (int k = 0; k < 3; ++k) {
            grid->Add(new wxStaticText(this, wxID_ANY, names[k]), 0, wxALIGN_CENTER_VERTICAL);
            channels[k] = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                         wxSP_ARROW_KEYS, 0, 255, 0);
            channels[k]->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { showSample(); });
            grid->Add(channels[k]);
        }
        values->Add(grid, 0, wxALL, 4);
        top->Add(values);

        // Without translucency the slider pointer stays null, which applyAnswer checks before
        // taking a "slider:" word.
        if (translucency) {
            top->Add(new wxStaticText(this, wxID_ANY, "Color Translucency:"), 0, wxLEFT | wxTOP, 6);
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(this, wxID_ANY, "opaque"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
            slider = new wxSlider(this, kTranslucencyId, translucencyPosition(colorChooserState.alpha), 0, 100,
                                  wxDefaultPosition, wxSize(160, -1));
            slider->SetPageSize(1);
            slider->SetLineSize(1);
            slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { takeSlider(); });
            row->Add(slider, 1, wxALL, 4);
            row->Add(new wxStaticText(this, wxID_ANY, "transparent"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
            top->Add(row, 0, wxEXPAND);
        }
        top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 6);
        SetSizerAndFit(top);
        // Needs the spin controls and the sample panel, so it runs after both exist.
        setColor(initial);
    }

    uint32_t chosen() const
    {
        // The spin controls are limited to 0..255, so each value fits its byte without a mask.
        return uint32_t(channels[0]->GetValue()) | uint32_t(channels[1]->GetValue()) << 8 |
               uint32_t(channels[2]->GetValue()) << 16;
    }

    // The test drive's answer: words in order, "R,G,B" (bytes) a colour, "custom:K" the K-th
    // custom colour, "add" Add to Custom Colors, "slider:N" the translucency slider; false for a
    // word that does not fit.
    bool applyAnswer(const std::string& answer)
    {
        std::istringstream words(answer);
        for (std::string word; words >> word;) {
            int32_t a = 0, b = 0, c = 0;
            // Without a comma, first is npos and first + 1 wraps to 0; the second search then
            // finds nothing either, and the "R,G,B" branch is skipped.
            const size_t first = word.find(','), second = word.find(',', first + 1);
            if (word == "add") {
                addCustomColor();
            } else if (word.rfind("custom:", 0) == 0 && SpTtestDRIVE::readNumber(word.substr(7), a) && a >= 0 && a < 16) {
                setColor(colorChooserState.customColors[a]);
            } else if (word.rfind("slider:", 0) == 0 && slider && SpTtestDRIVE::readNumber(word.substr(7), a) &&
                       a >= 0 && a <= 100) {
                slider->SetValue(a);
                // Setting a slider from code sends no event, so the opacity has to be taken over
                // by hand.
                takeSlider();
            } else if (second != std::string::npos && SpTtestDRIVE::readNumber(word.substr(0, first), a) &&
                       SpTtestDRIVE::readNumber(word.substr(first + 1, second - first - 1), b) &&
                       SpTtestDRIVE::readNumber(word.substr(second + 1), c) && a >= 0 && a < 256 && b >= 0 &&
                       b < 256 && c >= 0 && c < 256) {
                setColor(uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16);
            } else {
                // Words before the misfit have already taken effect and are not undone.
                return false;
            }
        }
        // An empty answer also ends here, leaving the initial colour in place.
        return true;
    }

private:
    wxSizer* swatchGrid(const uint32_t* colors, int count, int columns, std::vector<wxPanel*>& panels)
    {
        auto* grid = new wxGridSizer(columns, 2, 2);
        for (int i = 0; i < count; ++i) {
            auto* swatch = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(18, 14), wxBORDER_SIMPLE);
            swatch->SetBackgroundColour(toColour(colors[i]));
            // Reads the panel's colour at the time of the click, so a custom slot refilled while
            // the dialog is open gives its new colour.
            swatch->Bind(wxEVT_LEFT_DOWN, [this, swatch](wxMouseEvent&) { setColor(toRef(swatch->GetBackgroundColour())); });
            grid->Add(swatch);
            // Panels are stored in slot order; addCustomColor relies on this to repaint the one
            // whose slot it fills.
            panels.push_back(swatch);
        }
        return grid;
    }
    void setColor(uint32_t ref)
    {
        for (int k = 0; k < 3; ++k) channels[k]->SetValue(int((ref >> (8 * k)) & 0xFF));
        // SetValue on a spin control raises no event, so the sample is refreshed explicitly.
        showSample();
    }
    void showSample()
    {
        sample->SetBackgroundColour(toColour(chosen()));
        sample->Refresh();
    }
    void addCustomColor()
    {
        const uint32_t ref = chosen();
        uint32_t* slots = colorChooserState.customColors;
        // Slots are filled in turn and the seventeenth add overwrites slot 0. The state and the
        // panel change together, so this dialog and the next one show the same colours.
        slots[nextCustom % 16] = ref;
        custom[nextCustom % 16]->SetBackgroundColour(toColour(ref));
        custom[nextCustom % 16]->Refresh();
        ++nextCustom;
    }
    // Writes to the shared state at once, where runChooser picks it up after OK. After a cancel
    // the value stays until the next translucent run replaces it.
    void takeSlider() { colorChooserState.alpha = alphaFromTranslucency(slider->GetValue()); }

    std::vector<wxPanel*> basic, custom;
    wxPanel* sample = nullptr;
    wxSpinCtrl* channels[3] = {};
    wxSlider* slider = nullptr;
    // The custom slot the next "Add" fills, kept for the run as the custom colours are.
    static inline int nextCustom = 0;
};

bool runChooser(const float in[4], float out[4], const char16_t* caption, const char16_t* label, bool translucency)
{
    colorChooserState.caption = caption ? caption : u"";
    colorChooserState.label = label ? label : u"";
    // Set before the dialog is built, since the slider takes its position from it. If the slider
    // is not moved, this exact opacity is returned rather than one rounded to a slider step.
    if (translucency) colorChooserState.alpha = in[3];
    SpTcolorDIALOG dialog(theApp.mainFrame, colorRefOf(in[0], in[1], in[2]), translucency);
    // On cancel, out is left untouched.
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) != wxID_OK)
        return false;
    const uint32_t ref = dialog.chosen();
    // The colour has passed through bytes, so OK without a change can still differ slightly from
    // the input: 0.5 goes in as 127 and comes back as about 0.498.
    out[0] = float((ref & 0xFF) / 255.0);
    out[1] = float(((ref >> 8) & 0xFF) / 255.0);
    out[2] = float(((ref >> 16) & 0xFF) / 255.0);
    out[3] = translucency ? float(colorChooserState.alpha) : 1.0f;
    return true;
}

void colorOf(const SpTcolor* color, float rgba[4])
{
    // A null colour counts as opaque black.
    rgba[0] = color ? color->red : 0.0f;
    rgba[1] = color ? color->green : 0.0f;
    rgba[2] = color ? color->blue : 0.0f;
    rgba[3] = color ? color->alpha : 1.0f;
}

} // namespace

uint32_t colorRefOf(float red, float green, float blue)
{
    // Channels are expected in 0..1. Above that the mask wraps instead of clamping: 1.01 becomes
    // 257 and then 1.
    auto byte = [](float channel) { return uint32_t(int32_t(channel * 255.0f) & 0xFF); };
    return byte(red) | byte(green) << 8 | byte(blue) << 16;
}

int32_t translucencyPosition(double alpha)
{
    // The cut is toward zero: 0.25 gives 75, and 0.333 gives 66 although 66.7 is nearer to 67.
    return int32_t((1.0 - alpha) * 100.0);
}

double alphaFromTranslucency(int32_t position)
{
    // Dividing by a double keeps the fraction, so 30 gives 0.7.
    return 1.0 - position / 100.0;
}

bool chooseColor(const float in[4], float out[4], const char16_t* caption, const char16_t* label)
{
    return runChooser(in, out, caption, label, false);
}

bool chooseColorWithTranslucency(const float in[4], float out[4], const char16_t* caption, const char16_t* label)
{
    return runChooser(in, out, caption, label, true);
}

bool chooseCurrentColor(bool objectColor)
{
    float in[4], out[4];
    colorOf(colorTable.currentColor, in);
    // objectColor selects only the texts; either way the chooser starts from the current colour
    // and changes it.
    if (!chooseColorWithTranslucency(in, out, loadString(objectColor ? 62469 : 62464),
                                     loadString(objectColor ? 62470 : 62465)))
        return false;
    colorTable.setCurrentColor(findOrAddColor(out[0], out[1], out[2], kCurrentColorTolerance, out[3]));
    return true;
}

void applyBackgroundColor(float red, float green, float blue)
{
    // The steps below use the returned entry's channels, not the arguments, because a match within
    // the tolerance may differ slightly from what was asked.
    SpTcolor* background = findOrAddColor(red, green, blue, kBackgroundTolerance, 1.0);
    colorTable.setBackgroundColor(background);
    // glClearColor acts on the current context, hence makeCurrent first. If that fails, the colour
    // table still has the new background.
    if (glWindowContext.makeCurrent()) glClearColor(background->red, background->green, background->blue, 1.0f);
    const SpTcolor* current = colorTable.currentColor;
    // Runs after the new background is set and compares against it. Both the test and the
    // replacement ignore opacity.
    if (current && colorDistance(background->red, background->green, background->blue, current->red, current->green,
                                 current->blue) < kVanishingDistance)
        colorTable.setCurrentColor(getContrastingColor(background->red, background->green, background->blue));
    // Last, so that the redraw sees the new background and any replaced current colour.
    redrawView();
}

bool chooseBackgroundColor()
{
    float in[4], out[4];
    colorOf(colorTable.backgroundColor, in);
    if (!chooseColor(in, out, loadString(62466), loadString(62467))) return false;
    // The solid chooser's alpha is dropped; applyBackgroundColor uses 1 itself.
    applyBackgroundColor(out[0], out[1], out[2]);
    return true;
}

SpTcolor* askEdgeColor(const SpTcolor* color, const char16_t* caption, const char16_t* label)
{
    float in[4], out[4];
    colorOf(color, in);
    if (!chooseColor(in, out, caption, label)) return nullptr;
    // Returns the table entry and leaves the current colour alone, so applying it to an edge is up
    // to the caller.
    return findOrAddColor(out[0], out[1], out[2], kCurrentColorTolerance, 1.0);
}
