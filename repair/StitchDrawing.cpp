// Compiling the open-edge display lists of the stitch dialogs.
#include "repair/StitchDrawing.h"

#include "display/ViewState.h"
#include "display/render/CurveDisplay.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTpolyMESH.h"
#include "repair/SpTstitchPOLYGONS.h"
#include "repair/SpTstitchREQUEST.h"

#include <GL/gl.h>

#include <cstring>
#include <map>

namespace {

// Compiles the edges a stitch pass left with a single use into an OpenGL display list, once in an
// item's constructor, and replays that list on each draw. newList opens the list, OpenEdgeStyle
// sets the line style and placement, the edges are drawn, and the style is undone before
// glEndList. When no context can be made current the list id stays 0 and drawing does nothing.
constexpr int32_t kOpenEdgeColor = 5;

// Colour 5 without lighting at three times the line width, under the occurrence's placement.
class OpenEdgeStyle {
public:
    explicit OpenEdgeStyle(const SpTdrawPATH* path)
    {
        // The three groups cover the light switches, the line width and the current colour changed
        // below, so the destructor's glPopAttrib restores them all.
        glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        if (const SpTcolor* c = colorTable.predefinedColor(kOpenEdgeColor)) glColor3f(c->red, c->green, c->blue);
        glLineWidth(float(3.0 * viewState.lineWidth));
        glPushMatrix();
        // Outermost first: the matrices' row layout is GL's column-major one.
        for (int32_t i = 0; path && i < path->length(); ++i)
            if (const SpTviewMATRIX* placement = path->at(i) ? path->at(i)->instanceTransform() : nullptr)
                glMultMatrixd(&placement->m[0][0]);
    }
    ~OpenEdgeStyle()
    {
        glPopMatrix();
        glPopAttrib();
    }
    OpenEdgeStyle(const OpenEdgeStyle&) = delete;
    OpenEdgeStyle& operator=(const OpenEdgeStyle&) = delete;
};

uint32_t newList()
{
    // glGenLists needs a current context. A nonzero id is returned with the list still open, so
    // the caller must end it with glEndList.
    if (!glWindowContext.makeCurrent()) return 0;
    const uint32_t id = glGenLists(1);
    if (id) glNewList(id, GL_COMPILE);
    return id;
}

void deleteList(uint32_t id)
{
    if (id && glWindowContext.makeCurrent()) glDeleteLists(id, 1);
}

void drawEdge(const SpTequvEDGE& eq)
{
    if (eq.pieceCurve) {
        drawCurveStrip(*eq.pieceCurve, docData.modelSize);
        return;
    }
    if (!eq.edge) return;
    if (eq.edge->displayList) {
        // Inside a list being compiled, this records the call and not the edge's contents, so the
        // edge's list must still exist when the item is drawn.
        glCallList(eq.edge->displayList);
        return;
    }
    if (eq.edge->curve) drawCurveStrip(*eq.edge->curve, docData.modelSize);
}

} // namespace

std::vector<SpTgeomBSPLcrv*> oneSidedEdgeCurves(const SpTstitchREQUEST& request)
{
    std::vector<SpTgeomBSPLcrv*> out;
    if (!request.context) return out;
    // Null entries are skipped, since linkEdgePair empties the slot of an edge it merges into
    // another. The returned pointers are not owned by the caller.
    for (const auto& eq : request.context->edges)
        if (eq && eq->isOneSided())
            if (SpTgeomBSPLcrv* c = eq->curve()) out.push_back(c);
    return out;
}

std::vector<double> openPolygonEdgeSegments(const SpTstitchPOLYGONS& record)
{
    std::vector<double> out;
    const SpTpolyMESH& mesh = record.merged;
    if (mesh.indices.count <= 2) return out;
    SpTmeshEDGEpair pair(&mesh);
    const double* end = nullptr;
    int32_t uses = 0;
    // An edge used once lies on the border. Two triangles sharing an edge have 5 distinct edges, 4
    // of them used once, which gives 24 doubles.
    while (const double* start = findMeshEdgeKey(pair, &end, &uses))
        if (uses == 1) {
            out.insert(out.end(), start, start + 3);
            out.insert(out.end(), end, end + 3);
        }
    return out;
}

SpTdrawSTITCH::SpTdrawSTITCH(const SpTstitchREQUEST& request) : SpTdrawITEM(kItemStitchEdges)
{
    displayList = newList();
    if (!displayList) return;
    {
        // The block ends the style before glEndList, so that the matrix and attribute pops are
        // compiled into the list as well.
        const OpenEdgeStyle style(request.path);
        if (request.context)
            for (const auto& eq : request.context->edges)
                if (eq && eq->isOneSided()) drawEdge(*eq);
    }
    glEndList();
}

SpTdrawSTITCH::~SpTdrawSTITCH()
{
    deleteList(displayList);
}

void SpTdrawSTITCH::draw(SpTdrawPATH*, SpTcolor*)
{
    if (displayList) glCallList(displayList);
}

SpTdrawSTITCHpoly::SpTdrawSTITCHpoly(const SpTstitchPOLYGONS& record) : SpTdrawITEM(kItemStitchEdges)
{
    displayList = newList();
    if (!displayList) return;
    {
        const OpenEdgeStyle style(record.path);
        const std::vector<double> segments = openPolygonEdgeSegments(record);
        glBegin(GL_LINES);
        // Three doubles make a vertex and two vertices a line: 24 doubles give 8 vertices and 4
        // lines.
        for (size_t i = 0; i + 2 < segments.size(); i += 3) glVertex3dv(&segments[i]);
        glEnd();
    }
    glEndList();
}

SpTdrawSTITCHpoly::~SpTdrawSTITCHpoly()
{
    deleteList(displayList);
}

void SpTdrawSTITCHpoly::draw(SpTdrawPATH*, SpTcolor*)
{
    if (displayList) glCallList(displayList);
}
