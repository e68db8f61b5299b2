// The main frame's toolbar as data: its buttons in order with the separators between the groups,
// each with its tooltip and our own 16 x 16 picture, and the bar built from them. A button runs
// its command and follows the command's enable and check rules, as the menu item does.
#pragma once
#include <cstdint>
#include <span>

class wxToolBar;

struct SpTtoolBUTTON {
    // 0: a separator.
    int32_t id;
    const char* tooltip;
    // XPM lines.
    const char* const* picture;
    // Shown pressed while the command's check rule holds.
    bool check;
};

std::span<const SpTtoolBUTTON> frameToolbarButtons();
// Adds the buttons to the bar and realises it.
void fillFrameToolbar(wxToolBar& tools);
