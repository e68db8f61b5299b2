// An off-screen OSMesa buffer as the GL window holder's surface, for drawing tests.
#pragma once
#include "display/ViewState.h"

#include <GL/osmesa.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qvxtest {

// Rows run bottom-up, as GL reads them.
class OffscreenSurface : public SpTglSURFACE {
public:
    bool makeCurrent() override
    {
        return OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height);
    }
    void swapBuffers() override { ++swaps; }
    void clientSize(int32_t& w, int32_t& h) const override
    {
        w = reportedWidth >= 0 ? reportedWidth : width;
        h = reportedHeight >= 0 ? reportedHeight : height;
    }
    void resize(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        pixels.assign(size_t(w) * size_t(h) * 4, 0);
    }
    std::array<uint8_t, 3> at(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    OSMesaContext context = nullptr;
    int32_t width = 0, height = 0;
    // The size the window claims, when it differs from the buffer's.
    int32_t reportedWidth = -1, reportedHeight = -1;
    std::vector<GLubyte> pixels;
    int swaps = 0;
};

} // namespace qvxtest
