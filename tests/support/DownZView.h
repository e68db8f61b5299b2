// Off-screen frames for the drawing tests and the display benchmarks: the model's display lists
// built for the draw flags, and the view looking down z (or turned) at a chosen centre.
#pragma once
#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "display/render/ModelDisplay.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbMODEL.h"

#include <GL/gl.h>

#include <cstdint>

namespace qvxtest {

// The model's display lists and its whole-model list built afresh for the draw flags.
inline void buildListsFor(SpTdbMODEL& model, int32_t flags)
{
    displaySettings.flags = flags;
    buildModelDisplayLists(model, false);
    model.rebuildDisplayList();
}

// The model-view matrix turned by tilt degrees about x, then turn about y, with the point at the
// view's centre; the projection set up for it.
inline void lookAt(double x, double y, double z, double tilt = 0, double turn = 0)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (tilt != 0) glRotated(tilt, 1, 0, 0);
    if (turn != 0) glRotated(turn, 0, 1, 0);
    glTranslated(-x, -y, -z);
    setupProjection();
}

// The whole model fitted to the view, the middle of its extents at the centre.
inline void viewWholeModel(SpTdbMODEL& model, int32_t flags, double tilt = 0, double turn = 0)
{
    buildListsFor(model, flags);
    fitViewToExtents();
    SpTboxREC box;
    computeViewExtents(box);
    lookAt((box.minCorner[0] + box.maxCorner[0]) / 2, (box.minCorner[1] + box.maxCorner[1]) / 2,
           (box.minCorner[2] + box.maxCorner[2]) / 2, tilt, turn);
}

// One frame down z at half-height 10 about (-shift, -shift), finished before it returns.
inline void renderDownZ(SpTdbMODEL& model, int32_t flags, double shift = 0)
{
    buildListsFor(model, flags);
    viewState.halfHeight = 10.0f;
    viewState.projectionDepth = -100.0f;
    lookAt(-shift, -shift, 0);
    renderFrame();
    glFinish();
}

} // namespace qvxtest
