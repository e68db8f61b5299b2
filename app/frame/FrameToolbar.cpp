// The toolbar's buttons and pictures.
#include "app/frame/FrameToolbar.h"

#include "app/frame/CMainFrame.h"

#include <wx/bitmap.h>
#include <wx/toolbar.h>

namespace {

#include "data/toolbar/icons.xpm"

constexpr SpTtoolBUTTON kButtons[] = {
    {32884, "Open", toolbar_32884, false},
    {32885, "Open Append", toolbar_32885, false},
    {32784, "New", toolbar_32784, false},
    {57607, "Print", toolbar_57607, false},
    {57609, "Print Preview", toolbar_57609, false},
    {32829, "Clear Message Window", toolbar_32829, false},
    {32915, "Clear Cosmetic Graphics", toolbar_32915, false},
    {0, nullptr, nullptr, false},
    {32788, "Complete Operation", toolbar_32788, false},
    {32804, "Cancel Operation", toolbar_32804, false},
    {32808, "Undo Input", toolbar_32808, false},
    {32820, "Repeat Last Operation", toolbar_32820, false},
    {0, nullptr, nullptr, false},
    {32782, "Fit", toolbar_32782, false},
    {32783, "Box Zoom", toolbar_32783, true},
    {32805, "Push View", toolbar_32805, false},
    {32806, "Pop View", toolbar_32806, false},
    {0, nullptr, nullptr, false},
    {32779, "Boundary Wire", toolbar_32779, true},
    {32887, "Hidden Line Wire", toolbar_32887, true},
    {32777, "Wire", toolbar_32777, true},
    {32775, "Shaded", toolbar_32775, true},
    {32776, "Shaded Edge", toolbar_32776, true},
    {0, nullptr, nullptr, false},
    {32843, "Single Selection", toolbar_32843, true},
    {32844, "Region Selection", toolbar_32844, true},
    {32845, "DeSelection", toolbar_32845, true},
    {0, nullptr, nullptr, false},
    {33101, "Rotate on Screen Plane Only", toolbar_33101, true},
};

} // namespace

std::span<const SpTtoolBUTTON> frameToolbarButtons()
{
    return kButtons;
}

void fillFrameToolbar(wxToolBar& tools)
{
    tools.SetToolBitmapSize(wxSize(16, 16));
    for (const SpTtoolBUTTON& button : kButtons) {
        if (!button.id) {
            tools.AddSeparator();
            continue;
        }
        tools.AddTool(toWindowId(button.id), button.tooltip, wxBitmap(button.picture), button.tooltip,
                      button.check ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    tools.Realize();
}
