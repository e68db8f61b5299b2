// The fixed rendering state of a new OpenGL context.
#include "display/render/GlRenderState.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "modeldb/SpTcolor.h"

#include <GL/gl.h>

namespace {

// The material of faces no colour reaches: back faces while only front faces take the colour.
const GLfloat kGreyAmbient[] = {0.4f, 0.4f, 0.4f, 1.0f};
const GLfloat kGreyDiffuse[] = {0.6f, 0.6f, 0.6f, 1.0f};

} // namespace

void initGLState()
{
    initGLState(viewState.lineWidth);
}

void initGLState(double lineWidth)
{
    const SpTcolor* background = colorTable.backgroundColor;
    // The clear colour is always opaque, whatever the background's alpha.
    if (background)
        glClearColor(background->red, background->green, background->blue, 1.0f);
    else
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_SMOOTH);
    // Identity first, so the light positions are in eye coordinates.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLfloat fromUpperRightFront[] = {1.0f, 1.0f, 1.0f, 0.0f};
    const GLfloat ambient0[] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse0[] = {0.7f, 0.7f, 0.7f, 1.0f};
    const GLfloat specular0[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, fromUpperRightFront);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular0);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);

    // Light 1 lights with its ambient term alone; the passes that want it switch it on.
    const GLfloat ambient1[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, fromUpperRightFront);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);

    const GLfloat modelAmbient[] = {0.35f, 0.35f, 0.35f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);

    const GLfloat materialSpecular[] = {0.7f, 0.7f, 0.7f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kGreyAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kGreyDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 35.0f);

    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    // Mesa refreshes a tracked material only when the colour differs from the one of its last
    // flush, and enabling the tracking does not refresh it: a current colour equal to the
    // context's initial white would leave the front material at the values set above. Another
    // colour, flushed by a query, makes the next one count.
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    GLfloat flushed[4];
    glGetFloatv(GL_CURRENT_COLOR, flushed);
    if (const SpTcolor* current = colorTable.currentColor)
        glColor4f(current->red, current->green, current->blue, current->alpha);
    else
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    glPointSize(5.0f);
    glLineWidth(static_cast<GLfloat>(lineWidth));
    glPolygonOffset(1.0f, 1.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
}

void toggleTwoSidedColoring()
{
    displaySettings.flags ^= kTwoSidedColoring;
    applyColorMaterialSides((displaySettings.flags & kTwoSidedColoring) != 0);
}

void applyColorMaterialSides(bool bothSides)
{
    glColorMaterial(bothSides ? GL_FRONT_AND_BACK : GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    if (bothSides) return;
    // Tracking both sides left the last colour on the backs: they go grey again.
    glMaterialfv(GL_BACK, GL_AMBIENT, kGreyAmbient);
    glMaterialfv(GL_BACK, GL_DIFFUSE, kGreyDiffuse);
}
