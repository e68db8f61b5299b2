// The tessellation drawing hooks and display-list deletion as GL calls.
#include "display/GlDrawing.h"

#include "modeldb/EntityServices.h"
#include "tessellation/TessellationDrawing.h"

#include <GL/gl.h>

namespace {

// The hook kinds are numbered as the GL modes they stand for.
void glBeginKind(int kind) { glBegin(GLenum(kind)); }
void glNormal(const double* n) { glNormal3dv(n); }
void glVertex(const double* p) { glVertex3dv(p); }
void glEndKind() { glEnd(); }

// A name pair replaces the top two slots, which the selection draw pushed before; one name the top.
void glLoadTopNames(const uint32_t* names, int count)
{
    if (count == 1) {
        glLoadName(names[0]);
        return;
    }
    for (int i = 0; i < count; ++i) glPopName();
    for (int i = 0; i < count; ++i) glPushName(names[i]);
}

void glDrawPointArray(int kind, const double* points, int count)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_DOUBLE, 0, points);
    glDrawArrays(GLenum(kind), 0, count);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void glDeleteListRange(uint32_t first, int32_t n) { glDeleteLists(first, n); }

} // namespace

void connectGlDrawing()
{
    tessDrawHooks.begin = glBeginKind;
    tessDrawHooks.normal = glNormal;
    tessDrawHooks.vertex = glVertex;
    tessDrawHooks.end = glEndKind;
    tessDrawHooks.loadNames = glLoadTopNames;
    tessDrawHooks.drawArray = glDrawPointArray;
    displayHooks.deleteDisplayLists = glDeleteListRange;
}
