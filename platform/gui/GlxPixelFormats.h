// The display's OpenGL pixel formats described the way the view's format chooser reads them:
// one record per GLX frame-buffer configuration, with the flags and sizes a window-system format
// descriptor carries, numbered from 1 in the order the display lists them.
#pragma once
#include <cstdint>
#include <vector>

// Flag bits of a pixel format (the values of the window-system descriptor they stand for).
enum SpTpixelFLAG : uint32_t {
    kPixelDoubleBuffer = 0x1,
    kPixelDrawToWindow = 0x4,
    kPixelSupportOpenGL = 0x20,
    // Drawn by the software renderer.
    kPixelGenericFormat = 0x40,
    kPixelNeedPalette = 0x80,
};

enum SpTpixelTYPE : uint8_t {
    kPixelTypeRgba = 0,
    kPixelTypeColorIndex = 1,
};

struct SpTpixelFORMAT {
    uint32_t flags = 0;
    uint8_t pixelType = kPixelTypeRgba;
    // Bits a pixel of the window takes (a 24-bit visual stored in 32-bit pixels counts 32).
    uint8_t colorBits = 0;
    uint8_t depthBits = 0;
    uint8_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    // The GLX configuration this record describes (0 in scripted tables).
    int32_t configId = 0;
};

class wxGLAttributes;

namespace qvxgui {

// The running display's configurations on its default screen; empty when the display has no
// GLX. A configuration counts as generic when its renderer is the software one: the renderer
// says so when it can be asked without a context, else the configuration's caveat or
// LIBGL_ALWAYS_SOFTWARE does.
std::vector<SpTpixelFORMAT> describeDisplayPixelFormats();

// The canvas attributes that select exactly the configuration of that id.
void selectConfiguration(wxGLAttributes& attributes, int32_t configId);

// Makes every configuration of this process generic: the software renderer is chosen before
// the first GL call, so this must run before the display is opened.
void useSoftwareRenderer();

} // namespace qvxgui
