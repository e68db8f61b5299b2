// The print device of prints to files, and its hook.
#include "platform/gui/PrintDevice.h"

#include <wx/graphics.h>

namespace qvxgui {

SpTprintDEVICEhooks printDeviceHooks;

wxGraphicsContext* makePrintContext(void* native)
{
    if (printDeviceHooks.makeContext) return printDeviceHooks.makeContext(native);
    wxGraphicsRenderer* cairo = wxGraphicsRenderer::GetCairoRenderer();
    return cairo ? cairo->CreateContextFromNativeContext(native) : nullptr;
}

} // namespace qvxgui
