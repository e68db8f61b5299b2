// The pickable-vertex markers: the point model of curve points, the crosses drawn and named for
// the selection pass, and their place in the overlay lists.
#include "display/pick/SpTpickDRAWvtices.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/OccurrenceTransform.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/render/CurveDisplay.h"
#include "display/pick/SpTpickCANDIDATES.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"

#include <GL/gl.h>

#include <string>

namespace {

// The colour every marker is drawn in.
constexpr int32_t kMarkerColor = 4;
// The sub-entity kind of a polygon's vertex in a pick record.
constexpr GLuint kPolygonVertexKind = 1;
// Analytic curve types that have a centre.
constexpr int32_t kCircleType = 8, kEllipseType = 16;
// Names are built in a buffer of this many units; a longer source name is cut.
constexpr size_t kNameUnits = 2559;

std::u16string nameOf(const SpTdbENTITY* entity)
{
    const char16_t* name = entity ? entity->getName() : nullptr;
    return name ? std::u16string(name) : std::u16string();
}

class PointModelBuilder {
public:
    PointModelBuilder(SpTdbMODEL& target) : model(target) {}

    void visit(SpTdbTOPent* entity, SpTdrawPATH& path)
    {
        if (!entity || entity->isBlankedOnPath(path.empty() ? nullptr : &path)) return;
        switch (entity->type) {
        case kTypeCurve:
            if (!entity->isDrawingMember())
                addCurvePoints(static_cast<SpTdbTOPbsplCRV*>(entity)->curve, nameOf(entity), path, true);
            return;
        case kTypeCompCrv:
            if (!entity->isDrawingMember()) addCompositePoints(*static_cast<SpTdbCOMPOSITE*>(entity), path);
            return;
        case kTypeBody:
            addEdgeCentres(*static_cast<SpTdbBODY*>(entity), path);
            return;
        case kTypeAssembly:
            visitInstance(entity, path);
            return;
        default:
            return;
        }
    }

private:
    void visitInstance(SpTdbTOPent* instance, SpTdrawPATH& path)
    {
        SpTrefLIST<SpTdbTOPent>* members = instance->definitionMembers();
        if (!members) return;
        path.push(instance);
        for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) visit(it.item(), path);
        path.pop();
    }

    void addPoint(const double* at, const std::u16string& name, const SpTviewMATRIX* transform)
    {
        double p[3] = {at[0], at[1], at[2]};
        if (transform) transform->transformPoint(p);
        const std::u16string cut = name.substr(0, kNameUnits);
        auto* point = new SpTdbTOPpt(p[0], p[1], p[2], &model, cut.c_str());
        point->setColor(colorTable.predefinedColor(kMarkerColor));
    }

    // The curve's end points (when ends) and its centre when it is a circle or an ellipse.
    void addCurvePoints(SpTgeomBSPLcrv* curve, const std::u16string& name, SpTdrawPATH& path, bool ends)
    {
        if (!curve) return;
        SpTrefHOLDER<SpTviewMATRIX> transform(makeOccurrenceTransform(path.empty() ? nullptr : &path, nullptr));
        double p[3];
        if (ends) {
            curve->getStartPoint(p);
            addPoint(p, name + u"_StartPoint", transform.get());
            curve->getEndPoint(p);
            addPoint(p, name + u"_EndPoint", transform.get());
        }
        SpTtolerances tol(toleranceSettings);
        SpTrefHOLDER<SpTanalyCRV> form(recogniseAnalyticCurve(*curve, tol, false));
        if (!form || (form->type != kCircleType && form->type != kEllipseType)) return;
        const double* centre = form->type == kCircleType ? static_cast<SpTcircle*>(form.get())->centre
                                                         : static_cast<SpTellipse*>(form.get())->centre;
        addPoint(centre, name + u"_CtrPoint", transform.get());
    }

    void addCompositePoints(SpTdbCOMPOSITE& composite, SpTdrawPATH& path)
    {
        const std::u16string prefix = nameOf(&composite) + u"_";
        for (int32_t m = 0; m < composite.segments.count; ++m) {
            SpTdbBSPLcrv* member = composite.segments.items[m];
            if (member) addCurvePoints(member->curve, prefix + nameOf(member), path, true);
        }
    }

    void addEdgeCentres(SpTdbBODY& body, SpTdrawPATH& path)
    {
        SpTdbBREPiter walk;
        walk.startOnBody(&body);
        while (SpTdbEDGE* edge = walk.nextEdge()) {
            if (edge->isBlankedOnPath(path.empty() ? nullptr : &path) || edge->isSeam()) continue;
            addCurvePoints(edge->curve, nameOf(edge), path, false);
        }
    }

    SpTdbMODEL& model;
};

// Crosses at the body's vertices and the polygon's; each named in pick mode. In draw mode a picked
// vertex shows in its pick set's colour at twice the line width.
class MarkerDrawer {
public:
    MarkerDrawer(bool pickMode, SpTpickCANDIDATES* names, bool markPolygons)
        : pick(pickMode), table(names), polygons(markPolygons)
    {
    }

    void visit(SpTdbTOPent* entity, SpTdrawPATH& path)
    {
        SpTdrawPATH* on = path.empty() ? nullptr : &path;
        if (!entity || entity->isBlankedOnPath(on)) return;
        if (entity->type == kTypeBody) {
            SpTdbBREPiter walk;
            walk.startOnBody(static_cast<SpTdbBODY*>(entity));
            while (SpTdbVERTEX* vertex = walk.nextVertex()) {
                if (vertex->isBlankedOnPath(on)) continue;
                if (pick && table) table->name(vertex);
                drawCross(vertex->position, pick ? -1 : pickIndexOnPath(vertex, on));
            }
        } else if (entity->type == kTypePolygon && polygons) {
            // Named (polygon, 0, vertex kind 1, vertex number) as a polygon's vertex picks are.
            const auto* polygon = static_cast<SpTdbPOLYGON*>(entity);
            if (pick && table) {
                table->name(entity);
                glPushName(0), glPushName(kPolygonVertexKind), glPushName(0);
            }
            double at[3];
            for (int32_t n = 0; polygon->getVertex(n, at); ++n) {
                if (pick) glLoadName(GLuint(n));
                drawCross(at, pick ? -1 : polygon->vertexPickIndex(n, on));
            }
            if (pick && table) glPopName(), glPopName(), glPopName();
        } else if (entity->type == kTypeAssembly) {
            SpTrefLIST<SpTdbTOPent>* members = entity->definitionMembers();
            if (!members) return;
            if (pick && table) table->name(entity);
            path.push(entity);
            if (pick) glPushName(0);
            glPushMatrix();
            if (const SpTviewMATRIX* step = entity->instanceTransform()) glMultMatrixd(&step->m[0][0]);
            for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) visit(it.item(), path);
            glPopMatrix();
            if (pick) glPopName();
            path.pop();
        }
    }

private:
    static void setMarkerColor(SpTcolor* c)
    {
        if (c) glColor4f(c->red, c->green, c->blue, c->alpha);
    }

    // pickNumber -1: not picked.
    static void drawCross(const double at[3], int32_t pickNumber)
    {
        if (pickNumber == -1) {
            drawPointCross(at);
            return;
        }
        setMarkerColor(getCycleColor(pickNumber));
        glLineWidth(float(2.0 * viewState.lineWidth));
        drawPointCross(at);
        glLineWidth(float(viewState.lineWidth));
        setMarkerColor(colorTable.predefinedColor(kMarkerColor));
    }

    bool pick;
    SpTpickCANDIDATES* table;
    bool polygons;
};

template <typename Entities>
void drawDirectMarkers(const Entities& entities, bool pick, SpTpickCANDIDATES* table, bool polygons)
{
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    if (SpTcolor* c = colorTable.predefinedColor(kMarkerColor)) glColor4f(c->red, c->green, c->blue, c->alpha);
    MarkerDrawer drawer(pick, table, polygons);
    SpTrefHOLDER<SpTdrawPATH> path(new SpTdrawPATH(1));
    for (int32_t i = 0; i < entities.count; ++i) drawer.visit(entities.items[i], *path);
}

void drawPointModelMarkers(SpTdbMODEL* pointModel, bool pick, SpTpickCANDIDATES* table)
{
    if (!pointModel) return;
    for (int32_t i = 0; i < pointModel->entities.count; ++i) {
        SpTdbTOPent* entity = pointModel->entities.items[i];
        if (!entity || entity->type != kTypePoint) continue;
        if (pick && table) table->name(entity);
        drawPointCross(static_cast<SpTdbTOPpt*>(entity)->point);
    }
}

} // namespace

SpTdbMODEL* buildVertexPointModel(SpToper& operation, const SpTview* view)
{
    if (operation.ownedModel) return operation.ownedModel;
    operation.ownedModel = new SpTdbMODEL();
    SpTdbMODEL* current = docData.currentModel;
    PointModelBuilder builder(*operation.ownedModel);
    SpTrefHOLDER<SpTdrawPATH> path(new SpTdrawPATH(1));
    if (view) {
        for (int32_t i = 0; i < view->members.count; ++i) builder.visit(view->members.items[i], *path);
        return operation.ownedModel;
    }
    for (int32_t i = 0; current && i < current->entities.count; ++i) builder.visit(current->entities.items[i], *path);
    return operation.ownedModel;
}

SpTpickDRAWvtices::SpTpickDRAWvtices(SpToper* operation, const SpTview* shownView)
    : SpTdrawITEM(kItemPickVertices), pointModel(operation ? buildVertexPointModel(*operation, shownView) : nullptr)
{
}

void SpTpdVTICESall::drawMarkers(bool pick, SpTpickCANDIDATES* table)
{
    if (SpTdbMODEL* current = docData.currentModel) drawDirectMarkers(current->entities, pick, table, true);
    drawPointModelMarkers(pointModel, pick, table);
}

void SpTpdVTICESview::drawMarkers(bool pick, SpTpickCANDIDATES* table)
{
    if (!view) return;
    drawDirectMarkers(view->members, pick, table, false);
    drawPointModelMarkers(pointModel, pick, table);
}

namespace {

SpTdrawITEM* lastMarkers(SpTdrawITEMlist& list)
{
    for (int32_t i = list.count - 1; i >= 0; --i)
        if (list.items[i] && list.items[i]->kind == kItemPickVertices) return list.items[i];
    return nullptr;
}

// Takes the last marker item out of the list; whether there was one.
bool removeLastMarkers(SpTdrawITEMlist& list)
{
    for (int32_t i = list.count - 1; i >= 0; --i) {
        if (!list.items[i] || list.items[i]->kind != kItemPickVertices) continue;
        SpTdrawITEM* item = list.items[i];
        for (int32_t j = i; j + 1 < list.count; ++j) list.items[j] = list.items[j + 1];
        --list.count;
        SpTrCOUNT::release(item);
        return true;
    }
    return false;
}

} // namespace

SpTpickDRAWvtices* createVertexMarkerItem(SpToper* operation)
{
    if (displaySettings.displayMode == kShowDrawing && findModelDrawItem(kItemDrawing)) return new SpTpdVTICESdrawing();
    if (displaySettings.displayMode == kShowView)
        if (auto* shown = static_cast<SpTdrawVIEW*>(findModelDrawItem(kItemView)))
            return new SpTpdVTICESview(shown->target, operation);
    return new SpTpdVTICESall(operation);
}

bool showVertexMarkers()
{
    SpTdrawITEM* drawn = lastMarkers(displaySettings.overlayDrawItems);
    SpTdrawITEM* picked = lastMarkers(displaySettings.overlayPickItems);
    if (drawn && picked) return false;
    if (drawn) {
        appendDrawItem(displaySettings.overlayPickItems, drawn);
        return true;
    }
    if (picked) {
        appendDrawItem(displaySettings.overlayDrawItems, picked);
        displaySettings.flags |= kRedrawRequest;
        return true;
    }
    SpTrefHOLDER<SpTpickDRAWvtices> item(createVertexMarkerItem(operationManager.currentOperation()));
    appendDrawItem(displaySettings.overlayDrawItems, item.get());
    appendDrawItem(displaySettings.overlayPickItems, item.get());
    displaySettings.flags |= kRedrawRequest;
    return true;
}

bool removeVertexMarkers(bool keepDrawn)
{
    if (!keepDrawn) {
        removeLastMarkers(displaySettings.overlayDrawItems);
        displaySettings.flags |= kRedrawRequest;
    }
    return removeLastMarkers(displaySettings.overlayPickItems);
}

void dropVertexMarkers()
{
    displaySettings.flags |= kRedrawRequest;
    removeLastMarkers(displaySettings.overlayDrawItems);
    removeLastMarkers(displaySettings.overlayPickItems);
}

void forgetVertexPointModel(const SpTdbMODEL* model)
{
    for (SpTdrawITEMlist* list : {&displaySettings.overlayDrawItems, &displaySettings.overlayPickItems})
        for (int32_t i = list->count - 1; i >= 0; --i) {
            SpTdrawITEM* item = list->items[i];
            if (!item || item->kind != kItemPickVertices ||
                static_cast<SpTpickDRAWvtices*>(item)->pointModel != model)
                continue;
            for (int32_t j = i; j + 1 < list->count; ++j) list->items[j] = list->items[j + 1];
            --list->count;
            SpTrCOUNT::release(item);
            displaySettings.flags |= kRedrawRequest;
        }
}
