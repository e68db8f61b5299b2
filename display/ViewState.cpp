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
