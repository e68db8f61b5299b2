// The model view: an OpenGL canvas of the pixel format the view's chooser takes, with the
// program's rendering context, drawing one frame per paint; and its back buffer read back.
#pragma once
#include "display/pick/WindowPorts.h"
#include "platform/gui/WindowImage.h"

#include <wx/glcanvas.h>

#include <memory>

// The operations' redraw and wait cursor go to the view through its port.
class CQuarvexView : public wxGLCanvas, public SpTviewPORT {
public:
    // Chooses among the display's formats (software ones first when the generic renderer is
    // asked for, else hardware ones, then any); `format` is -1 when none qualifies.
    static int32_t chooseFormat(bool useGenericRenderer, int32_t& configId);

    CQuarvexView(wxWindow* parent, const wxGLAttributes& attributes, bool useGenericRenderer);
    ~CQuarvexView() override;

    // The rendering context; false when it cannot be made.
    bool createContext();
    // Makes the view's context current on this thread (the user-interface thread).
    bool makeCurrent();
    // Draws one frame into the back buffer and shows it.
    void drawFrame();
    // Draws a frame and reads the back buffer before it is shown; false without a context.
    bool readBackBuffer(qvxgui::SpTrgbIMAGE& image);

    void redrawView() override;
    void updateProjectionDepth() override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void clearContextSelection() override {}

    const bool useGenericRenderer;
    // Set by the first paint: the window is on the screen.
    bool hasPainted() const { return painted; }

private:
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void renderIntoBackBuffer();

    std::unique_ptr<wxGLContext> glContext;
    bool stateReady = false;
    bool painted = false;
    int32_t waitCursors = 0;
};
