// The view of the display benchmarks: an OSMesa buffer as the GL window holder's surface with the
// display connected to the current model, shown whole; and their models by number.
#pragma once
#include "display/DisplayBenchModels.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/render/GlRenderState.h"
#include "display/render/ModelDisplay.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "tessellation/BodyTessellation.h"

#include "display/OffscreenSurface.h" // tests/ holds the off-screen surface

#include <cstdlib>

namespace qvxbench {

// Argument 0: the largest corpus STEP file, or the corpus STEP file QVX_DISPLAY_STEP names; 1: 1,000
// cylinders, each in its own part.
inline SpTdbMODEL* benchModel(int which)
{
    SpTdbMODEL* model = newModel();
    const char* named = std::getenv("QVX_DISPLAY_STEP");
    if (which == 0 && named && *named) return qvxbench::readPreparedStep(*model, named) ? model : nullptr;
    if (which == 0) return qvxbench::readLargestStep(*model) ? model : nullptr;
    qvxbench::buildCylinderAssembly(*model, 1000);
    return model;
}

// An OSMesa buffer as the view, the display connected to the current model, shown whole.
struct OffscreenView {
    OffscreenView(int width, int height)
    {
        surface.context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 8, 16, nullptr);
        surface.resize(width, height);
        glWindowContext.setViewWindow(&surface);
        ready = surface.context && glWindowContext.makeCurrent();
        if (!ready) return;
        connectBodyTessellationHooks();
        connectModelDisplay();
        initGLState();
        resetModelDisplayItems();
    }
    ~OffscreenView()
    {
        glWindowContext.setViewWindow(nullptr);
        if (!surface.context) return;
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(surface.context);
    }
    qvxtest::OffscreenSurface surface;
    bool ready = false;
};

} // namespace qvxbench
