// The pixel-format chooser of the view.
#include "app/view/ViewPixelFormat.h"

#include <cstddef>

namespace {

// Picks the number of a pixel format from a list of descriptions, or -1 when none will do.
// chooseViewPixelFormat runs findViewPixelFormat for the wanted kind of renderer, then for any
// kind; each run filters with admitted and keeps the deepest depth buffer per colour class in an
// SpTbestFORMAT.
constexpr uint32_t kRequiredFlags = kPixelDrawToWindow | kPixelSupportOpenGL | kPixelDoubleBuffer;

bool admitted(const SpTpixelFORMAT& format, int32_t mode)
{
    if ((format.flags & kRequiredFlags) != kRequiredFlags || format.pixelType != kPixelTypeRgba) return false;
    const bool generic = (format.flags & kPixelGenericFormat) != 0;
    if (mode == kSoftwareFormatsOnly) return generic;
    if (mode == kHardwareFormatsOnly) return !generic;
    return true;
}

struct SpTbestFORMAT {
    int32_t number = -1;
    int32_t depth = 0;

    // A strictly deeper buffer wins, so the first format of the largest depth is kept.
    void offer(int32_t candidate, int32_t depthBits)
    {
        if (depthBits <= depth) return;
        number = candidate;
        depth = depthBits;
    }
    bool hasDepth(int32_t least) const { return number > 0 && depth >= least; }
};

} // namespace

int32_t findViewPixelFormat(const std::vector<SpTpixelFORMAT>& formats, int32_t mode)
{
    if (formats.empty()) return -1;
    SpTbestFORMAT best32, best16;
    for (size_t i = 0; i < formats.size(); ++i) {
        const SpTpixelFORMAT& format = formats[i];
        if (!admitted(format, mode)) continue;
        // Numbers start at 1, so index 0 gives 1 and a positive number means a format was found.
        const int32_t number = static_cast<int32_t>(i) + 1;
        if (format.colorBits >= 32)
            best32.offer(number, format.depthBits);
        else if (format.colorBits >= 16)
            best16.offer(number, format.depthBits);
    }
    // Depth outranks colour: a 32-bit format with depth 8 loses to a 16-bit one with depth 16, but
    // wins if both have 8.
    for (int32_t least : {16, 8}) {
        if (best32.hasDepth(least)) return best32.number;
        if (best16.hasDepth(least)) return best16.number;
    }
    return -1;
}

int32_t chooseViewPixelFormat(const std::vector<SpTpixelFORMAT>& formats, bool useGenericRenderer)
{
    const int32_t first = findViewPixelFormat(formats, useGenericRenderer ? kSoftwareFormatsOnly : kHardwareFormatsOnly);
    return first > 0 ? first : findViewPixelFormat(formats, kAnyFormat);
}
