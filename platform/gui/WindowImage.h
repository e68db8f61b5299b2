// Pictures of what a window shows, read back from the X server, and binary PPM files of RGB
// pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class wxRect;
class wxWindow;

namespace qvxgui {

// Rows top-down, three bytes a pixel.
struct SpTrgbIMAGE {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The window's rectangle as the screen shows it (what covers it included); false when it is not
// on screen.
bool captureWindow(wxWindow* window, SpTrgbIMAGE& image);
// The screen's pixels in the rectangle, cut at the screen's edges; false when nothing is left.
bool captureScreenRect(const wxRect& rect, SpTrgbIMAGE& image);

// Writes the picture as a binary PPM through a temporary beside the path; false on failure.
bool writePpm(const std::string& path, const SpTrgbIMAGE& image);

// Opens the address with the desktop's registered program (xdg-open, the address as its one
// argument; no shell, no search for programs). False when it cannot be started.
bool openWithDesktop(const std::string& address);

} // namespace qvxgui
