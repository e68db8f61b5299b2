// The section plane's display items and their place on the overlay draw list.
#include "display/SectionPlaneItems.h"

#include "algorithms/SectionChaining.h"
#include "display/DisplaySettings.h"
#include "display/SectionPlaneRecord.h"
#include "display/ViewState.h"
#include "foundation/SpTviewMATRIX.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

float sectionPlaneColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
float sectionIntersectionsColor[3] = {0.0f, 0.0f, 0.0f};

namespace {

// The colour-table entry a new plane item takes is matched this closely.
constexpr double kPlaneColorTolerance = 0.01;

// The items show on both sides of the plane and are lit by the ambient light 1 alone; what the
// model's frame had is put back when the item is drawn.
class ItemFrame {
public:
    ItemFrame()
    {
        glDisable(GL_CLIP_PLANE0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
    }
    ~ItemFrame()
    {
        glEnable(GL_LIGHT0);
        glDisable(GL_LIGHT1);
        if (glWindowContext.activeClipPlane) glEnable(GL_CLIP_PLANE0);
        glEnable(GL_POLYGON_OFFSET_FILL);
    }
    ItemFrame(const ItemFrame&) = delete;
    ItemFrame& operator=(const ItemFrame&) = delete;
};

// The hidden-line depth pass draws faces only.
bool depthPassOnly() { return (displaySettings.flags & kHiddenLine) != 0; }

void setGlColor(const SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

int32_t lastOfKind(const SpTdrawITEMlist& list, int32_t kind)
{
    for (int32_t i = list.count - 1; i >= 0; --i)
        if (list.items[i] && list.items[i]->kind == kind) return i;
    return -1;
}

void drawSegments(const SpTclipSEGview& set)
{
    if (set.transform) {
        glPushMatrix();
        glMultMatrixd(&set.transform->m[0][0]);
    }
    glBegin(GL_LINES);
    for (size_t k = set.count; k-- > 0;) {
        const SpTsectionEND* ends = set.segments[k].ends;
        glVertex3f(ends[0].x, ends[0].y, ends[0].z);
        glVertex3f(ends[1].x, ends[1].y, ends[1].z);
    }
    glEnd();
    if (set.transform) glPopMatrix();
}

} // namespace

SpTdrawCLIPLANE::SpTdrawCLIPLANE(const SpTclipPLANErec* planeRecord)
    : SpTdrawITEM(kItemSectionPlane),
      color(findOrAddColor(sectionPlaneColor[0], sectionPlaneColor[1], sectionPlaneColor[2], kPlaneColorTolerance,
                           sectionPlaneColor[3])),
      record(planeRecord)
{
}

void SpTdrawCLIPLANE::draw(SpTdrawPATH*, SpTcolor*)
{
    if (depthPassOnly() || !record) return;
    ItemFrame frame;
    // Back sides are drawn grey unless two-sided colouring is on: the plane shows its colour on both.
    const bool greyBacks = !(displaySettings.flags & kTwoSidedColoring);
    if (greyBacks) glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    setGlColor(color.get());
    const double* P = record->point;
    const double* U = record->U;
    const double* V = record->V;
    glBegin(GL_QUADS);
    for (const auto& [u, v] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{-1, -1}, std::pair{1, -1}})
        glVertex3d(P[0] + u * U[0] + v * V[0], P[1] + u * U[1] + v * V[1], P[2] + u * U[2] + v * V[2]);
    glEnd();
    if (!greyBacks) return;
    glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
}

SpTdrawCLIPintcrvs::SpTdrawCLIPintcrvs(const double* cutPlane, const double* cutPoint, std::vector<SpTclipSEGview> cut,
                                       double width)
    : SpTdrawITEM(kItemSectionCuts),
      color(new SpTcolor(sectionIntersectionsColor[0], sectionIntersectionsColor[1], sectionIntersectionsColor[2])),
      lineWidth(width),
      sets(std::move(cut))
{
    std::copy(cutPlane, cutPlane + 4, plane);
    std::copy(cutPoint, cutPoint + 3, point);
}

void SpTdrawCLIPintcrvs::draw(SpTdrawPATH*, SpTcolor*)
{
    if (depthPassOnly()) return;
    ItemFrame frame;
    setGlColor(color.get());
    GLfloat width = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glLineWidth(GLfloat(lineWidth));
    for (const SpTclipSEGview& set : sets) drawSegments(set);
    glLineWidth(width);
}

void SpTdrawCLIPdbPTSCRVS::draw(SpTdrawPATH*, SpTcolor*)
{
    if (depthPassOnly() || !drawCreated) return;
    ItemFrame frame;
    drawCreated();
}

int32_t removeOverlayItems(int32_t kind)
{
    int32_t removed = 0;
    while (removeLastOverlayItem(kind)) ++removed;
    return removed;
}

bool removeLastOverlayItem(int32_t kind)
{
    SpTdrawITEMlist& list = displaySettings.overlayDrawItems;
    const int32_t at = lastOfKind(list, kind);
    if (at < 0) return false;
    list.releaseAt(at);
    return true;
}

void insertOverlayItemFirst(SpTdrawITEM* item)
{
    SpTdrawITEMlist& list = displaySettings.overlayDrawItems;
    appendDrawItem(list, item);
    std::rotate(list.items, list.items + list.count - 1, list.items + list.count);
}

void replaceOverlayItem(SpTdrawITEM* item)
{
    SpTdrawITEMlist& list = displaySettings.overlayDrawItems;
    const int32_t at = lastOfKind(list, item->kind);
    if (at < 0) return appendDrawItem(list, item);
    SpTrCOUNT::addRef(item);
    SpTrCOUNT::release(std::exchange(list.items[at], item));
}

void applySectionClipPlane()
{
    const double* plane = glWindowContext.activeClipPlane;
    if (!plane) {
        glDisable(GL_CLIP_PLANE0);
        return;
    }
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
}
