// The view state and the GL window holder; the cursor goes to the window through its port.
#include "display/ViewState.h"

#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"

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

void GLWindowContext::setActiveLCS(SpTdbLCS* lcs)
{
    SpTdbMODEL* model = docData.currentModel;
    // Dimensions bound to a system show only while it is the active one.
    if (SpTdbLCS* leaving = getActiveLcs()) showDimensionsOfLcs(leaving, true, model);
    if (lcs) showDimensionsOfLcs(lcs, false, model);
    setActiveLcs(lcs);
    msgLog.appendInfoTag();
    if (lcs) msgLog.appendText(formatMessage(63056, msgLog.formatEntityLabel(lcs)).text());
    else msgLog.appendStringId(63057);
    msgLog.endLine();
}

void GLWindowContext::clientSize(int32_t& width, int32_t& height) const
{
    width = height = 0;
    if (viewWindow) viewWindow->clientSize(width, height);
}
