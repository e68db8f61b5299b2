// Entity highlight drawing by type.
#include "repair/HighlightDrawing.h"

#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/render/CurveDisplay.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbSHELL.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace {

// Shaded lists take light 0 for the time they draw; outlines keep light 1.
class ShadedScope {
public:
    ShadedScope() : m_light0(glIsEnabled(GL_LIGHT0)), m_light1(glIsEnabled(GL_LIGHT1))
    {
        glDisable(GL_LIGHT1);
        glEnable(GL_LIGHT0);
    }
    ~ShadedScope()
    {
        m_light0 ? glEnable(GL_LIGHT0) : glDisable(GL_LIGHT0);
        m_light1 ? glEnable(GL_LIGHT1) : glDisable(GL_LIGHT1);
    }
    ShadedScope(const ShadedScope&) = delete;
    ShadedScope& operator=(const ShadedScope&) = delete;

private:
    GLboolean m_light0, m_light1;
};

void callList(uint32_t list)
{
    if (list) glCallList(list);
}

// The face's edges, seams left out (they have nothing to show); drawEdgeLists draws each once.
void collectFaceEdges(const SpTdbFACE* face, std::vector<SpTdbEDGE*>& edges)
{
    for (SpTpLiter<SpTdbLOOP> loop(face->loops); loop.advance();)
        for (SpTpLiter<SpTdbEDGEuse> use(loop.item()->uses); use.advance();) {
            SpTdbEDGE* edge = use.item()->isVertexUse() ? nullptr : use.item()->edge();
            if (edge && !edge->isSeam()) edges.push_back(edge);
        }
}

void drawEdgeLists(std::vector<SpTdbEDGE*>& edges)
{
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (SpTdbEDGE* edge : edges) callList(edge->displayList);
}

// A face that failed to orient its loops, or encloses nothing, has no lists to show.
bool shown(const SpTdbFACE* face)
{
    return !face->brokenMark && !face->degenerate;
}

void drawFace(const SpTdbFACE* face, bool depthTested)
{
    if (!shown(face)) return;
    if (depthTested) {
        const ShadedScope shaded;
        callList(face->displayList);
        return;
    }
    std::vector<SpTdbEDGE*> edges;
    collectFaceEdges(face, edges);
    drawEdgeLists(edges);
}

void drawBody(const SpTdbBODY& body, bool depthTested)
{
    std::vector<const SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> shell(body.shells); shell.advance();)
        for (SpTpLiter<SpTdbFACE> face(shell.item()->faces); face.advance();)
            if (shown(face.item())) faces.push_back(face.item());
    if (depthTested) {
        const ShadedScope shaded;
        for (const SpTdbFACE* face : faces) callList(face->displayList);
        return;
    }
    std::vector<SpTdbEDGE*> edges;
    for (const SpTdbFACE* face : faces) collectFaceEdges(face, edges);
    drawEdgeLists(edges);
}

void drawSurfaceLike(uint32_t list, bool depthTested, int32_t outlines)
{
    if (!list) return;
    if (depthTested) {
        const ShadedScope shaded;
        glCallList(list);
        return;
    }
    for (int32_t i = 1; i <= outlines; ++i) glCallList(list + uint32_t(i));
}

// Under its own placement, as the annotation draws itself.
void drawAnnotation(SpTdbDRAWINGbase& annotation)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(&annotation.placement.m[0][0]);
    annotation.drawAnnotation();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawInstance(SpTdbTOPent& instance, bool depthOff)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Row vectors with the translation in row 3: GL's column-major layout as it stands.
    if (const SpTviewMATRIX* placement = instance.instanceTransform()) glMultMatrixd(&placement->m[0][0]);
    if (SpTrefLIST<SpTdbTOPent>* members = instance.definitionMembers())
        for (SpTpLiter<SpTdbTOPent> member(*members); member.advance();) drawEntityHighlight(member.item(), depthOff);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawLcs(SpTdbLCS& lcs)
{
    drawLcsTriad(lcs, &lcs == getActiveLcs(), getCycleColor(4));
}

} // namespace

void drawEntityHighlight(SpTdbENTITY* entity, bool depthOff)
{
    if (!entity) return;
    // The cosmetic item hands over "depth off"; the drawing goes by "depth tested".
    const bool depthTested = !depthOff;
    switch (entity->type) {
    case kTypeCurve:
        callList(static_cast<SpTdbTOPbsplCRV*>(entity)->displayList);
        return;
    case kTypeSurface:
        drawSurfaceLike(static_cast<SpTdbTOPbsplSRF*>(entity)->displayList, depthTested, 1);
        return;
    case kTypePolygon:
        drawSurfaceLike(static_cast<SpTdbPOLYGON*>(entity)->displayList, depthTested, 2);
        return;
    case kTypePoint:
        drawPointCross(static_cast<SpTdbTOPpt*>(entity)->point);
        return;
    case kTypeNoteSym:
    case kTypeMarkup:
    case kTypeDimension:
    case kTypeWitCtrLn:
    case kTypeLnLeader:
    case kTypeSection:
        drawAnnotation(*static_cast<SpTdbDRAWINGbase*>(entity));
        return;
    case kTypeBody:
        drawBody(*static_cast<SpTdbBODY*>(entity), depthTested);
        return;
    case kTypeAssembly:
        drawInstance(*static_cast<SpTdbTOPent*>(entity), depthOff);
        return;
    case kTypeCompCrv: {
        auto* composite = static_cast<SpTdbCOMPOSITE*>(entity);
        if (!composite->displayList) return;
        for (int32_t i = 0; i < composite->segments.count; ++i) glCallList(composite->displayList + uint32_t(i));
        return;
    }
    case kTypeLcs:
        drawLcs(*static_cast<SpTdbLCS*>(entity));
        return;
    case kTypeFace:
        drawFace(static_cast<SpTdbFACE*>(entity), depthTested);
        return;
    case kTypeEdge:
        callList(static_cast<SpTdbEDGE*>(entity)->displayList);
        return;
    default:
        return;
    }
}

void connectHighlightDrawing()
{
    cosmeticHooks.drawEntityHighlight = drawEntityHighlight;
}
