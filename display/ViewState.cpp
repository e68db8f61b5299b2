// The view state and the GL window holder; the cursor goes to the window through its port.
#include "display/ViewState.h"

#include "display/pick/WindowPorts.h"

ViewState viewState;
GLWindowContext glWindowContext;

void GLWindowContext::beginWaitCursor()
{
    if (windowPorts.view) windowPorts.view->beginWaitCursor();
}

void GLWindowContext::endWaitCursor()
{
    if (windowPorts.view) windowPorts.view->endWaitCursor();
}

bool GLWindowContext::makeCurrent()
{
    return viewWindow && viewWindow->makeCurrent();
}

void GLWindowContext::swapBuffers()
{
    if (viewWindow) viewWindow->swapBuffers();
}

void GLWindowContext::clientSize(int32_t& width, int32_t& height) const
{
    width = height = 0;
    if (viewWindow) viewWindow->clientSize(width, height);
}
