// File > Write Image File: the view as a BMP or JPEG file, captured from the screen or drawn
// again off screen at a multiple of its size; and the screen capture printing shares.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CMainFrame;
class CQuarvexView;
namespace qvxgui {
struct SpTdib;
}

constexpr int32_t kCommandWriteImageFile = 32878;

// Lets the closed menu or dialog go from the screen (about a second) before a capture.
void settleScreen(CMainFrame& frame);
// The picture to print or write: the view's client area (its back buffer after a redraw) when
// the 3D area is asked for, otherwise the whole main window as the screen shows it; with a white
// background when asked. Null when nothing could be captured.
std::unique_ptr<qvxgui::SpTdib> captureViewImage(CMainFrame& frame, bool white);
// The 3D view drawn off screen at the settings' multiple of its size with lines as many times as
// wide. Null when it could not be drawn; null with the error line logged when the picture would
// have more pixels than an off-screen picture may.
std::unique_ptr<qvxgui::SpTdib> renderViewImage(CQuarvexView& view);

// Writes the picture by the path's extension (blanks at its ends trimmed): "bmp" in any case a
// BMP file, anything else JPEG at quality 100; logs the outcome with the path.
void writePictureFile(const qvxgui::SpTdib& picture, const std::string& path);
// The whole command: the file dialog (with its options), the picture, the file.
void writeImageFile(CMainFrame& frame);
// The filter the next image dialog offers: the last type written first.
const char16_t* imageFileFilter();
