// The view's choice among the display's pixel formats: double-buffered RGBA window formats,
// software-only, hardware-only or either, the deepest depth buffer at 32 colour bits first.
#pragma once
#include "platform/gui/GlxPixelFormats.h"

#include <cstdint>
#include <vector>

// Which formats a search admits.
enum SpTformatMODE : int32_t {
    kSoftwareFormatsOnly = -1,
    kHardwareFormatsOnly = 0,
    kAnyFormat = 1,
};

// The number (from 1) of the best format under the mode, or -1: among double-buffered RGBA
// window formats, the first of the largest depth with 32 or more colour bits when that depth is
// 16 or more; else the like with 16 to 31 colour bits; then the same two with a depth of 8.
int32_t findViewPixelFormat(const std::vector<SpTpixelFORMAT>& formats, int32_t mode);

// The view's search: software or hardware formats as the renderer choice says, then any format;
// -1 when neither finds one.
int32_t chooseViewPixelFormat(const std::vector<SpTpixelFORMAT>& formats, bool useGenericRenderer);
