// The model view. Until frames of the model are drawn here, a frame is the background.
#include "app/view/CQuarvexView.h"

#include "display/render/GlRenderState.h"
#include "app/view/ViewPixelFormat.h"
#include "display/DisplaySettings.h"
#include "display/render/FrameRender.h"
#include "platform/gui/GlxPixelFormats.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

#include <GL/gl.h>

int32_t CQuarvexView::chooseFormat(bool useGenericRenderer, int32_t& configId)
{
    const std::vector<SpTpixelFORMAT> formats = qvxgui::describeDisplayPixelFormats();
    const int32_t format = chooseViewPixelFormat(formats, useGenericRenderer);
    configId = format > 0 ? formats[size_t(format) - 1].configId : 0;
    return format;
}

CQuarvexView::CQuarvexView(wxWindow* parent, const wxGLAttributes& attributes, bool generic)
    : wxGLCanvas(parent, attributes, wxID_ANY, wxDefaultPosition, wxSize(400, 400), wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      useGenericRenderer(generic)
{
    // The frame covers the whole client area: nothing to erase first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CQuarvexView::onPaint, this);
    Bind(wxEVT_SIZE, &CQuarvexView::onSize, this);
}

CQuarvexView::~CQuarvexView() = default;

bool CQuarvexView::createContext()
{
    // Display lists, immediate mode and selection need the compatibility profile.
    wxGLContextAttrs attributes;
    attributes.PlatformDefaults().CompatibilityProfile().EndList();
    glContext = std::make_unique<wxGLContext>(this, nullptr, &attributes);
    if (!glContext->IsOK()) glContext.reset();
    if (glContext) glWindowContext.setViewWindow(this);
    return glContext != nullptr;
}

bool CQuarvexView::makeCurrent()
{
    if (!glContext || !IsShownOnScreen()) return false;
    if (!SetCurrent(*glContext)) return false;
    if (!stateReady) {
        stateReady = true;
        initGLState();
        toggleTwoSidedColoring();
        // The first fit, and the projection for the size the view has now.
        fitViewToExtents();
        setupProjection();
    }
    return true;
}

void CQuarvexView::swapBuffers()
{
    if (!holdSwap) SwapBuffers();
}

void CQuarvexView::clientSize(int32_t& width, int32_t& height) const
{
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    width = size.x;
    height = size.y;
}

bool CQuarvexView::readBackBuffer(qvxgui::SpTrgbIMAGE& image)
{
    if (!makeCurrent()) return false;
    holdSwap = true;
    glDrawBuffer(GL_BACK);
    renderFrame();
    holdSwap = false;
    glFinish();
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    image.width = size.x;
    image.height = size.y;
    image.rgb.assign(size_t(size.x) * size_t(size.y) * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    std::vector<uint8_t> bottomUp(image.rgb.size());
    glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = size_t(size.x) * 3;
    for (int32_t y = 0; y < size.y; ++y)
        std::copy_n(&bottomUp[size_t(size.y - 1 - y) * row], row, &image.rgb[size_t(y) * row]);
    SwapBuffers();
    return glGetError() == GL_NO_ERROR;
}

void CQuarvexView::onPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Stroke-font and dimension text sizes are converted with the screen's resolution.
    displaySettings.pixelsPerInch = dc.GetPPI().x;
    redrawView();
    painted = true;
}

void CQuarvexView::onSize(wxSizeEvent& event)
{
    event.Skip();
    // The projection follows the window's size.
    if (makeCurrent()) setupProjection();
    Refresh(false);
}

void CQuarvexView::redrawView()
{
    ::redrawView();
}

void CQuarvexView::updateProjectionDepth()
{
    ::updateProjectionDepth();
    if (makeCurrent()) setupProjection();
}

void CQuarvexView::refitView()
{
    fitViewToExtents();
    if (makeCurrent()) setupProjection();
}

void CQuarvexView::beginWaitCursor()
{
    ++waitCursors;
    wxBeginBusyCursor();
}

void CQuarvexView::endWaitCursor()
{
    if (waitCursors == 0) return;
    --waitCursors;
    wxEndBusyCursor();
}
