// The polygon entity's display lists, draw and selection draw.
#include "display/PolygonDisplay.h"

#include "display/DisplaySettings.h"
#include "modeldb/EntityServices.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTfacetREC.h"
#include "tessellation/PolygonDrawing.h"

#include <GL/gl.h>

SpTpolygonPICKhooks polygonPickHooks;

namespace {

constexpr int32_t kPolygonLists = 3;
// Where a keep-old build parks the lists of the view while others are compiled for printing.
constexpr char kSavedLists[] = "DisLst";
// The sub-entity names of a facet: a 0 slot, the facet kind, then the facet number.
constexpr GLuint kFacetKind = 2;

SpTdbPOLYGON& asPolygon(SpTdbTOPent& entity) { return static_cast<SpTdbPOLYGON&>(entity); }

void setGlColor(const SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

void compilePolygonLists(const SpTdbPOLYGON& polygon)
{
    for (int32_t i = 0; i < kPolygonLists; ++i) {
        glNewList(polygon.displayList + GLuint(i), GL_COMPILE);
        drawPolygonList(polygon, i);
        glEndList();
    }
}

// Without a validity test: the lists are compiled again on every build, except that a keep-old
// build leaves a polygon whose view lists are already parked alone.
void buildPolygonLists(SpTdbTOPent& entity, double, double, bool keep)
{
    SpTdbPOLYGON& polygon = asPolygon(entity);
    if (keep && findAttribute(polygon.attributes, kSavedLists).present()) return;
    if (keep && polygon.displayList != 0) {
        addAttribute(polygon.attributes, kSavedLists, kAttriInt32, SpTattriVALUE::ofInt32(int32_t(polygon.displayList)));
        polygon.displayList = 0;
    }
    if (polygon.displayList == 0) polygon.displayList = glGenLists(kPolygonLists);
    // No context, or no ids left: the polygon stays without lists and draws nothing.
    if (polygon.displayList == 0) return;
    compilePolygonLists(polygon);
}

void restorePolygonLists(SpTdbTOPent& entity)
{
    SpTdbPOLYGON& polygon = asPolygon(entity);
    const SpTattriVALUE saved = findAttribute(polygon.attributes, kSavedLists);
    if (!saved.present()) return;
    if (polygon.displayList != 0) glDeleteLists(polygon.displayList, kPolygonLists);
    polygon.displayList = uint32_t(saved.i);
    removeAttribute(polygon.attributes, kSavedLists);
}

// Picked facets in their pick colours, drawn before the facet list so that they win its
// equal-depth test; an occurrence shows only the facets picked on its own path.
void drawFacetHighlights(SpTdbPOLYGON& polygon, const SpTdrawPATH* path)
{
    for (const auto& entry : polygon.facetPicks) {
        const int32_t n = polygon.facetPickIndex(entry.first, path);
        if (n == -1) continue;
        setGlColor(getCycleColor(n));
        drawFacet(polygon.getFacet(entry.first));
    }
}

void drawPolygon(SpTdbTOPent& entity, SpTdrawPATH* path, SpTcolor* base)
{
    SpTdbPOLYGON& polygon = asPolygon(entity);
    if (polygon.displayList == 0 || polygon.isBlankedOnPath(path)) return;
    bool picked = false;
    SpTcolor* own = polygon.displayColor(path, base, picked);
    const int32_t flags = displaySettings.flags;
    if (!(flags & kPolygonsAsLines)) {
        glDisable(GL_LIGHT1);
        glEnable(GL_LIGHT0);
        drawFacetHighlights(polygon, path);
        setGlColor(own ? own : base);
        glCallList(polygon.displayList);
    }
    if (!(flags & kDrawShaded)) {
        glDisable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        setGlColor(colorTable.oneSidedEdgeColor);
        glCallList(polygon.displayList + 1);
        setGlColor(colorTable.twoSidedEdgeColor);
        glCallList(polygon.displayList + 2);
    }
    setGlColor(base);
}

void drawPolygonForSelection(SpTdbTOPent& entity, SpTdrawPATH* path, SpTpickCANDIDATES* picked)
{
    SpTdbPOLYGON& polygon = asPolygon(entity);
    if (polygon.isBlankedOnPath(path)) return;
    bool nameFacets = true;
    if (polygonPickHooks.selectable && !polygonPickHooks.selectable(entity, path, nameFacets)) return;
    if (polygonPickHooks.nameCandidate) polygonPickHooks.nameCandidate(entity, picked);
    if (!nameFacets) {
        drawPolygonForPick(polygon, false);
        return;
    }
    glPushName(0);
    glPushName(kFacetKind);
    glPushName(0);
    drawPolygonForPick(polygon, true);
    for (int i = 0; i < 3; ++i) glPopName();
}

} // namespace

void connectPolygonDisplay()
{
    SpTentitySERVICES& services = entityServices(kTypePolygon);
    services.buildDisplayList = buildPolygonLists;
    services.restoreDisplayList = restorePolygonLists;
    services.draw = drawPolygon;
    services.drawForSelection = drawPolygonForSelection;
}
