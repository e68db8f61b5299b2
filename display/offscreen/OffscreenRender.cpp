// Off-screen model pictures through OSMesa.
#include "display/offscreen/OffscreenRender.h"

#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "display/render/GlRenderState.h"
#include "display/render/ModelDisplay.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"

#include <GL/osmesa.h>

namespace {

// Depth and stencil bits of the off-screen contexts of prints and images. No accumulation
// buffer: nothing here accumulates, and one at 16 bits a channel cost more than the frame.
constexpr GLint kDepthBits = 16, kStencilBits = 8, kAccumBits = 0;
// Larger pictures are refused rather than half allocated (OSMesa's own limit is 16384 a side).
constexpr int32_t kMaxSide = 16384;

// An OSMesa buffer as the surface the frame code draws on.
class OsmesaSurface : public SpTglSURFACE {
public:
    OsmesaSurface(int32_t w, int32_t h) : width(w), height(h)
    {
        context = OSMesaCreateContextExt(OSMESA_RGBA, kDepthBits, kStencilBits, kAccumBits, nullptr);
    }
    ~OsmesaSurface()
    {
        if (!context) return;
        if (OSMesaGetCurrentContext() == context) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }
    OsmesaSurface(const OsmesaSurface&) = delete;
    OsmesaSurface& operator=(const OsmesaSurface&) = delete;

    bool makeCurrent() override
    {
        if (!context || !OSMesaMakeCurrent(context, pixels, GL_UNSIGNED_BYTE, width, height)) return false;
        // Top row first, as the picture is handed back: no second buffer to turn it over.
        OSMesaPixelStore(OSMESA_Y_UP, 0);
        return true;
    }
    void swapBuffers() override {}
    void clientSize(int32_t& w, int32_t& h) const override
    {
        w = width;
        h = height;
    }

    OSMesaContext context = nullptr;
    const int32_t width, height;
    // The caller's rows: GL writes the picture straight into them.
    uint8_t* pixels = nullptr;
};

// The surface in the GL window holder and the render-offscreen flag for the life of the object;
// the window's surface comes back current at the end.
class SurfaceSwap {
public:
    explicit SurfaceSwap(SpTglSURFACE* surface) : m_window(glWindowContext.viewWindow), m_flag(viewState.renderOffscreen)
    {
        glWindowContext.setViewWindow(surface);
        viewState.renderOffscreen = 1;
    }
    ~SurfaceSwap()
    {
        viewState.renderOffscreen = m_flag;
        glWindowContext.setViewWindow(m_window);
        glWindowContext.makeCurrent();
    }
    SurfaceSwap(const SurfaceSwap&) = delete;
    SurfaceSwap& operator=(const SurfaceSwap&) = delete;

private:
    SpTglSURFACE* m_window;
    uint8_t m_flag;
};

} // namespace

bool renderModelOffscreen(SpTdbMODEL& model, int32_t width, int32_t height, std::vector<uint8_t>& rgba,
                          const double* modelView)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    OsmesaSurface surface(width, height);
    if (!surface.context) return false;
    // At the size of last time the storage is reused as it stands: every pixel is drawn over.
    rgba.resize(size_t(width) * size_t(height) * 4);
    surface.pixels = rgba.data();
    SurfaceSwap swap(&surface);
    if (!surface.makeCurrent()) return false;
    initGLState(viewState.lineWidth);
    glMatrixMode(GL_MODELVIEW);
    if (modelView)
        glLoadMatrixd(modelView);
    else
        glLoadIdentity();
    setupProjection();
    // The view's lists stay valid: this context compiles its own and gives the ids back after.
    buildModelDisplayLists(model, true);
    // The whole-model list belongs to the view's context: the frame is drawn entity by entity.
    ++highlightedEntityCount;
    renderFrame();
    --highlightedEntityCount;
    glFinish();
    restoreModelDisplayLists(model);
    return true;
}
