// Off-screen frames of the view through a frame buffer object of its context.
#include "app/view/ViewOffscreen.h"

#include "app/view/CQuarvexView.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "display/render/ModelDisplay.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstring>

namespace {

// Renders the current model into renderbuffers of a requested size and hands the pixels back as
// RGB rows. renderViewOffscreen loads the GL entry points, checks the size, then builds a
// Framebuffer, a FramebufferSurface and a DrawingSwap in that order. The swap puts the surface
// into the shared glWindowContext and viewState, which the frame code then draws through. Scope
// does the undoing: the swap ends before the pixels are read, the frame buffer only after, and the
// view's context has to be current throughout.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    template <typename F> static void load(F& call, const char* name)
    {
        call = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    }
    // Looks up all nine entry points and fails if one is null. Framebuffer calls them untested, so
    // this must succeed before one is built.
    bool loaded()
    {
        load(genFramebuffers, "glGenFramebuffers");
        load(deleteFramebuffers, "glDeleteFramebuffers");
        load(bindFramebuffer, "glBindFramebuffer");
        load(genRenderbuffers, "glGenRenderbuffers");
        load(deleteRenderbuffers, "glDeleteRenderbuffers");
        load(bindRenderbuffer, "glBindRenderbuffer");
        load(renderbufferStorage, "glRenderbufferStorage");
        load(framebufferRenderbuffer, "glFramebufferRenderbuffer");
        load(checkFramebufferStatus, "glCheckFramebufferStatus");
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers &&
               bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus;
    }
};

// A colour and a depth-and-stencil buffer of the size, bound for drawing while the object lives.
class Framebuffer {
public:
    // Holds `gl` by reference, so the table must outlive the object; the destructor calls through
    // it.
    Framebuffer(FramebufferCalls& gl, int32_t width, int32_t height) : gl(gl)
    {
        gl.genFramebuffers(1, &frame);
        gl.bindFramebuffer(GL_FRAMEBUFFER, frame);
        gl.genRenderbuffers(2, buffers);
        gl.bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        gl.bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        // One packed buffer serves depth and stencil, which is why it is attached at both points
        // below.
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        // Clears only the binding point; the two buffers stay attached to the frame.
        gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    ~Framebuffer()
    {
        // Binding 0 sends drawing back to the window before the frame's names are deleted.
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteRenderbuffers(2, buffers);
        gl.deleteFramebuffers(1, &frame);
    }
    // A copy would delete the same GL names a second time.
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    // Tests whatever is bound to GL_FRAMEBUFFER, so the answer is about this object only while it
    // is still the bound one.
    bool complete() const { return gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

private:
    FramebufferCalls& gl;
    GLuint frame = 0;
    GLuint buffers[2] = {0, 0};
};

// The frame buffer as the surface the frame code draws on, in the view's context.
class FramebufferSurface : public SpTglSURFACE {
public:
    FramebufferSurface(CQuarvexView& view, int32_t width, int32_t height, double scale)
        : view(view), width(width), height(height), scale(scale)
    {
    }
    bool makeCurrent() override { return view.makeCurrent(); }
    // Nothing to present: the picture is read straight from the single colour buffer.
    void swapBuffers() override {}
    void clientSize(int32_t& w, int32_t& h) const override
    {
        w = width;
        h = height;
    }
    double printScale() const override { return scale; }

private:
    CQuarvexView& view;
    const int32_t width, height;
    const double scale;
};

// The surface, line width and render-offscreen flag for the life of the object; the view's
// projection comes back at the end.
class DrawingSwap {
public:
    // The initialisers save the old surface, flag and width before the body overwrites them.
    // setupProjection comes last, once the new surface is in place.
    DrawingSwap(SpTglSURFACE* surface, double lineWidth)
        : window(glWindowContext.viewWindow), flag(viewState.renderOffscreen), width(viewState.lineWidth)
    {
        glWindowContext.setViewWindow(surface);
        viewState.renderOffscreen = 1;
        viewState.lineWidth = lineWidth;
        glLineWidth(GLfloat(lineWidth));
        setupProjection();
    }
    // The old surface goes back before setupProjection, or the projection would be set up for the
    // off-screen one again.
    ~DrawingSwap()
    {
        viewState.renderOffscreen = flag;
        viewState.lineWidth = width;
        glLineWidth(GLfloat(width));
        glWindowContext.setViewWindow(window);
        setupProjection();
    }
    DrawingSwap(const DrawingSwap&) = delete;
    DrawingSwap& operator=(const DrawingSwap&) = delete;

private:
    SpTglSURFACE* window;
    uint8_t flag;
    double width;
};

// Each side must be within both the renderbuffer and the viewport limit. With limits of 16384 and
// 32768, a side of 16384 passes and 16385 does not. The zeros make a query that writes nothing
// refuse every size.
bool fits(int32_t width, int32_t height)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &most);
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return width <= std::min(most, viewport[0]) && height <= std::min(most, viewport[1]);
}

} // namespace

bool renderViewOffscreen(CQuarvexView& view, int32_t width, int32_t height, double lineWidth, double scale,
                         std::vector<uint8_t>& rgb)
{
    SpTdbMODEL* model = docData.currentModel;
    // makeCurrent is tested last but before any GL call, since the lookups, limits and buffers
    // below all depend on the context.
    if (width <= 0 || height <= 0 || !model || !view.makeCurrent()) return false;
    FramebufferCalls gl;
    if (!gl.loaded() || !fits(width, height)) return false;
    Framebuffer frame(gl, width, height);
    if (!frame.complete()) return false;
    FramebufferSurface surface(view, width, height, scale);
    {
        DrawingSwap swap(&surface, lineWidth);
        // Lists of their own with the wider lines; the view's come back after.
        buildModelDisplayLists(*model, true);
        // The whole-model list keeps the view's line width: the frame is drawn entity by entity.
        ++highlightedEntityCount;
        renderFrame();
        // The count is shared with the rest of the display code, so the raise above must be
        // matched here.
        --highlightedEntityCount;
        glFinish();
        restoreModelDisplayLists(*model);
    }
    // Widened before multiplying: 30000 x 30000 pixels take 2.7 billion bytes, more than an
    // int32_t holds.
    const size_t row = size_t(width) * 3;
    std::vector<uint8_t> bottomUp(row * size_t(height));
    // The default alignment of 4 would pad rows: at width 5 a row of 15 bytes would take 16, and
    // the read would run past the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    rgb.resize(bottomUp.size());
    // GL returns the bottom row first, so rows are copied in reverse: at height 3, row 0 comes
    // from row 2 and row 2 from row 0.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&rgb[size_t(y) * row], &bottomUp[size_t(height - 1 - y) * row], row);
    // An error from the drawing counts as well as one from the reading; `rgb` has already been
    // overwritten when this gives false.
    return glGetError() == GL_NO_ERROR;
}
