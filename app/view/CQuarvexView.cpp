// The model view. Until frames of the model are drawn here, a frame is the background.
#include "app/view/CQuarvexView.h"

#include "app/view/GlRenderState.h"
#include "app/view/ViewPixelFormat.h"
#include "display/DisplaySettings.h"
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
    return glContext != nullptr;
}

bool CQuarvexView::makeCurrent()
{
    if (!glContext || !IsShownOnScreen()) return false;
    if (!SetCurrent(*glContext)) return false;
    if (!stateReady) {
        initGLState();
        toggleTwoSidedColoring();
        stateReady = true;
    }
    return true;
}

void CQuarvexView::renderIntoBackBuffer()
{
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    glViewport(0, 0, size.x, size.y);
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CQuarvexView::drawFrame()
{
    if (!makeCurrent()) return;
    renderIntoBackBuffer();
    SwapBuffers();
}

bool CQuarvexView::readBackBuffer(qvxgui::SpTrgbIMAGE& image)
{
    if (!makeCurrent()) return false;
    renderIntoBackBuffer();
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
    drawFrame();
    painted = true;
}

void CQuarvexView::onSize(wxSizeEvent& event)
{
    event.Skip();
    Refresh(false);
}

void CQuarvexView::redrawView()
{
    drawFrame();
}

void CQuarvexView::updateProjectionDepth()
{
    Refresh(false);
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
