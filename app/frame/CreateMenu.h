// The frame's Create menu: points, lines, curves and surfaces made from picks or typed values,
// grouped in popups as the user finds them; each item runs its command from the command table.
#pragma once
#include <cstdint>
#include <vector>

class wxMenu;

wxMenu* buildCreateMenu();
// The command ids of its items, for binding them to the frame.
const std::vector<int32_t>& createMenuCommandIds();
