// The model drawn again at another size in the view's own context, into a frame buffer object:
// the off-screen pictures of image output and high-resolution prints. The window's process keeps
// GLX as its GL, so OSMesa cannot be linked beside it; the view's context can draw anywhere.
#pragma once
#include <cstdint>
#include <vector>

class CQuarvexView;

// Draws one frame of the current model, as the view shows it, into width x height pixels with
// the line width (view pixels' widths scaled) and the print scale the frame's extras follow; the
// RGB rows top first. The view's lists, line width, viewport and projection are as they were
// afterwards. False when the view has no context, the GL has no frame buffer objects or the size
// is beyond what it can hold.
bool renderViewOffscreen(CQuarvexView& view, int32_t width, int32_t height, double lineWidth, double scale,
                         std::vector<uint8_t>& rgb);
