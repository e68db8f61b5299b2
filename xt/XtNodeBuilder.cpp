// The XT writer's node construction: chains of a body, the model's geometry as XT curves and
// surfaces, and the attributes a part carries.
#include "xt/XtNodeBuilder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AnalyticPlacement.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "iges/SpTigesLEVELtable.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTlayer.h"

namespace {

enum DefinitionSlot : int32_t { colourSlot = 0, nameSlot = 1, translucencySlot = 2, layerNameSlot = 3, layerNumberSlot = 4 };

// A recognised form farther than this share of the surface's size from it is not written.
constexpr double formDeviationShare = 1e-4;

void unit(double* v)
{
    normalizeVector(v, v, 3);
}

// The direction from the centre towards the point, square to the axis; false when too short.
bool radialDirection(const double* centre, const double* axis, const double* point, double least, double* out)
{
    double d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
    double a[3] = {axis[0], axis[1], axis[2]};
    unit(a);
    perpendicularComponent(a, d, out);
    double length = 0;
    return normalizeVectorLength(out, out, &length, 3) == 1 && length > least;
}

// The control point of the net's first row and column (the first part of the net when whole)
// lying farthest off the axis, as a direction square to it; false when all of them sit on it.
bool farthestRadial(const SpTgeomBSPLsrf& surface, const double* centre, const double* axis, double least, bool whole,
                    double* out)
{
    double best = least, a[3] = {axis[0], axis[1], axis[2]};
    unit(a);
    bool found = false;
    for (int i = 0; i <= surface.n(0); ++i)
        for (int j = 0; j <= surface.n(1); ++j) {
            if (!whole && i > 0 && j > 0) continue;
            double p[3], r[3];
            surface.getControlPoint(i, j, p);
            const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
            perpendicularComponent(a, d, r);
            const double length = vectorLength(r, 3);
            if (length <= best) continue;
            best = length;
            std::copy_n(r, 3, out);
            found = true;
        }
    return found && normalizeVector(out, out, 3) == 1;
}

// The x axis of a rotational surface: from the first control point, where the surface's seam
// starts; from the seam's row when that point sits on the axis (a pole or an apex), so that the
// file's seam runs where the model's does and the edges split there meet it at their vertices
// (a corner of the net, off the seam, would turn it by 45 degrees); else from the whole net.
void referenceAxis(const SpTgeomBSPLsrf& surface, const double* centre, const double* axis, double size, double* out)
{
    double p[3];
    surface.getControlPoint(0, 0, p);
    if (radialDirection(centre, axis, p, 1e-3 * size, out)) return;
    if (farthestRadial(surface, centre, axis, 1e-3 * size, false, out)) return;
    if (!farthestRadial(surface, centre, axis, -1.0, true, out)) perpendicularUnitVector(axis, out);
}

// The distinct values of a knot vector and their multiplicities (exact comparison).
void knotRuns(const double* knots, int32_t count, SpTbasicARRAY<double>& values, SpTbasicARRAY<int32_t>& mult)
{
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0 && knots[i] == knots[i - 1]) {
            ++mult.items[mult.count - 1];
            continue;
        }
        values.append(knots[i]);
        mult.append(1);
    }
}

struct DefinitionLayout {
    const char* identifier;
    int32_t typeId;
    int32_t fieldType;
    bool actions;
    uint16_t owners;
};

// Colour, name, translucency, layer name, layer number; owners as bits of the owner positions.
constexpr DefinitionLayout definitionLayouts[5] = {
    {"SDL/TYSA_COLOUR", 8001, 2, true, (1 << 2) | (1 << 4) | (1 << 6)},
    {"SDL/TYSA_NAME", 8017, 3, false, 0x1fff},
    {"SDL/TYSA_TRANSLUCENCY", 8015, 2, true, (1 << 2) | (1 << 4)},
    {"ATTRIB_XGENERIC_LAYER_NAME", 9000, 3, true, 0xd7},
    {"ATTRIB_XPARASOLID_LAYER", 9000, 1, true, 0xd6},
};

} // namespace

XtNodeBuilder::XtNodeBuilder(SpTxtFILEcontext& c, SpTtolerances& t) : context(c), tol(t)
{
    version = std::clamp(translatorOptions.xtWriteVersion, 11, 15);
}

void XtNodeBuilder::beginBody(SpTxtOUT<SpTxtBODY>* body)
{
    context.setCurrentBody(body);
    curves.clear();
    surfaces.clear();
    points.clear();
    edges.clear();
    vertices.clear();
}

void XtNodeBuilder::linkChain(Chain& chain, SpTxtPTR* head, SpTxtENTITY** rawHead)
{
    const size_t n = chain.size();
    for (size_t i = 0; i < n; ++i) {
        XtOutLinks& l = *chain[i].second;
        l.next = i > 0 ? chain[i - 1].first : nullptr;
        l.previous = i + 1 < n ? chain[i + 1].first : nullptr;
    }
    SpTxtENTITY* newest = n ? chain.back().first : nullptr;
    if (head) head->setNode(newest);
    if (rawHead) *rawHead = newest;
}

void XtNodeBuilder::finishBody()
{
    auto* body = context.currentBody;
    if (!body) return;
    linkChain(curves, &body->curve, nullptr);
    linkChain(surfaces, &body->surface, nullptr);
    linkChain(points, &body->point, nullptr);
    linkChain(edges, nullptr, &body->edgeChain);
    linkChain(vertices, nullptr, &body->vertexChain);
    // Edges and vertices write their next through the reader's field.
    for (auto& [node, l] : edges) static_cast<SpTxtEDGE*>(node)->next.setNode(l->next);
    for (auto& [node, l] : vertices) static_cast<SpTxtVERTEX*>(node)->next.setNode(l->next);
}

void XtNodeBuilder::addCurve(SpTxtCURVE* node, XtOutLinks& l)
{
    l.nodeId = context.nextBodyId();
    curves.emplace_back(node, &l);
    lastLinks = &l;
}

void XtNodeBuilder::addSurface(SpTxtSURFACE* node, XtOutLinks& l)
{
    l.nodeId = context.nextBodyId();
    surfaces.emplace_back(node, &l);
    lastLinks = &l;
}

void XtNodeBuilder::addPoint(SpTxtENTITY* node, XtOutLinks& l)
{
    l.nodeId = context.nextBodyId();
    points.emplace_back(node, &l);
}

void XtNodeBuilder::addEdge(SpTxtENTITY* node, XtOutLinks& l)
{
    l.nodeId = context.nextBodyId();
    l.owner = context.currentBody;
    edges.emplace_back(node, &l);
}

void XtNodeBuilder::addVertex(SpTxtENTITY* node, XtOutLinks& l)
{
    l.nodeId = context.nextBodyId();
    l.owner = context.currentBody;
    vertices.emplace_back(node, &l);
}

SpTxtOUT<SpTxtVERTEX>* XtNodeBuilder::vertexAt(const double* p)
{
    auto* v = make<SpTxtOUT<SpTxtVERTEX>>();
    addVertex(v, v->links);
    auto* point = make<SpTxtOUT<SpTxtPOINT>>();
    addPoint(point, point->links);
    point->links.owner = v;
    std::copy_n(p, 3, point->pvec);
    v->point.setNode(point);
    return v;
}

// ---- Curves ---------------------------------------------------------------------------------

SpTxtCURVE* XtNodeBuilder::curveNode(SpTgeomBSPLcrv& curve)
{
    if (!translatorOptions.writeAsSplines)
        if (SpTxtCURVE* node = analyticCurveNode(curve)) return node;
    return bcurveNode(curve, false);
}

SpTxtCURVE* XtNodeBuilder::analyticCurveNode(SpTgeomBSPLcrv& curve)
{
    SpTrefHOLDER<SpTanalyCRV> form(recogniseAnalyticCurve(curve, tol, false));
    if (!form) return nullptr;
    // The start point, then the unit tangent there.
    double frame[6];
    if (curve.evalUnitTangent(curve.rangeStart(), frame, false) != 1) return nullptr;
    const double* start = frame;
    const double* tangent = frame + 3;
    if (form->type == kAnalyLine) {
        const auto& line = static_cast<const SpTline&>(*form);
        auto* node = make<SpTxtOUT<SpTxtLINE>>();
        std::copy_n(line.midpoint, 3, node->pvec);
        std::copy_n(line.direction, 3, node->direction);
        unit(node->direction);
        // The line runs the way the curve does.
        if (dotProduct(node->direction, tangent, 3) < 0)
            for (double& c : node->direction) c = -c;
        addCurve(node, node->links);
        return node;
    }
    if (form->type != kAnalyCircle && form->type != kAnalyEllipse) return nullptr;
    const bool circle = form->type == kAnalyCircle;
    const double* centre = circle ? static_cast<const SpTcircle&>(*form).centre : static_cast<const SpTellipse&>(*form).centre;
    double normal[3], xAxis[3];
    std::copy_n(circle ? static_cast<const SpTcircle&>(*form).normal : static_cast<const SpTellipse&>(*form).normal, 3, normal);
    unit(normal);
    // The normal about which the curve turns anticlockwise from its start.
    double radial[3] = {start[0] - centre[0], start[1] - centre[1], start[2] - centre[2]}, turn[3];
    crossProduct(turn, normal, radial);
    if (dotProduct(turn, tangent, 3) < 0)
        for (double& c : normal) c = -c;
    if (circle) {
        auto* node = make<SpTxtOUT<SpTxtCIRCLE>>();
        if (!radialDirection(centre, normal, start, 0, xAxis)) perpendicularUnitVector(normal, xAxis);
        std::copy_n(centre, 3, node->centre);
        std::copy_n(normal, 3, node->normal);
        std::copy_n(xAxis, 3, node->xAxis);
        node->radius = static_cast<const SpTcircle&>(*form).radius;
        addCurve(node, node->links);
        return node;
    }
    const auto& ellipse = static_cast<const SpTellipse&>(*form);
    auto* node = make<SpTxtOUT<SpTxtELLIPSE>>();
    std::copy_n(ellipse.centre, 3, node->centre);
    std::copy_n(normal, 3, node->normal);
    perpendicularComponent(normal, ellipse.majorDirection, xAxis);
    if (normalizeVector(xAxis, xAxis, 3) != 1) perpendicularUnitVector(normal, xAxis);
    std::copy_n(xAxis, 3, node->xAxis);
    node->majorRadius = ellipse.majorRadius;
    node->minorRadius = ellipse.minorRadius;
    addCurve(node, node->links);
    return node;
}

SpTxtOUT<SpTxtNURBScrv>* XtNodeBuilder::nurbsCurveData(SpTgeomBSPLcrv& curve, bool twoD, bool closed)
{
    auto* data = make<SpTxtOUT<SpTxtNURBScrv>>();
    const bool addZ = curve.is2D && !twoD;
    data->degree = curve.degree();
    data->nVertices = curve.n() + 1;
    data->vertexDim = curve.dim + (addZ ? 1 : 0);
    data->knotType = 1;
    data->periodic = 0;
    data->closed = closed ? 1 : 0;
    data->rational = curve.nonRational ? 0 : 1;
    data->curveForm = 1;
    auto* vertices = make<SpTxtOUT<SpTxtBvertices>>();
    for (int i = 0; i <= curve.n(); ++i) {
        const double* p = curve.controlPoint(i);
        if (!addZ) {
            for (int k = 0; k < curve.dim; ++k) vertices->vertices.append(p[k]);
            continue;
        }
        // x, y, then z = 0, then the weight of a rational curve.
        vertices->vertices.append(p[0]);
        vertices->vertices.append(p[1]);
        vertices->vertices.append(0.0);
        if (!curve.nonRational) vertices->vertices.append(p[2]);
    }
    auto* mult = make<SpTxtOUT<SpTxtKNOTmult>>();
    auto* knots = make<SpTxtOUT<SpTxtKNOTset>>();
    knotRuns(curve.knots(), curve.n() + curve.degree() + 2, knots->knots, mult->mult);
    data->nKnots = knots->knots.count;
    data->bsplineVertices.setNode(vertices);
    data->knotMult.setNode(mult);
    data->knots.setNode(knots);
    return data;
}

SpTxtOUT<SpTxtBcrv>* XtNodeBuilder::bcurveNode(SpTgeomBSPLcrv& curve, bool closed)
{
    auto* node = make<SpTxtOUT<SpTxtBcrv>>();
    node->nurbs.setNode(nurbsCurveData(curve, false, closed));
    addCurve(node, node->links);
    return node;
}

SpTxtOUT<SpTxtBcrv>* XtNodeBuilder::planarBcurveNode(SpTgeomBSPLcrv& curve)
{
    auto* node = make<SpTxtOUT<SpTxtBcrv>>();
    node->nurbs.setNode(nurbsCurveData(curve, true, curve.isClosed()));
    return node;
}

// ---- Surfaces -------------------------------------------------------------------------------

SpTxtSURFACE* XtNodeBuilder::surfaceNode(SpTgeomBSPLsrf& surface, SpTanalySRF** analytic)
{
    if (analytic) *analytic = nullptr;
    if (auto* offset = dynamic_cast<SpTbsplOFFSET*>(&surface); offset && surface.kind() == kSrfOffset)
        return offsetSurfaceNode(*offset);
    if (!translatorOptions.writeAsSplines) {
        SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(surface, tol, 0));
        if (form)
            if (SpTxtSURFACE* node = analyticSurfaceNode(surface, *form)) {
                if (analytic) {
                    *analytic = form.get();
                    SpTrCOUNT::addRef(*analytic);
                }
                return node;
            }
    }
    return bsurfaceNode(surface);
}

int32_t xtSurfaceSense(const SpTanalySRF& form) { return formNormalAgainstSurface(form) ? 1 : 0; }

bool isDefaultXtColour(const SpTcolor* colour) { return !colour || colour == colorTable.predefinedColor(0); }

SpTxtSURFACE* XtNodeBuilder::analyticSurfaceNode(SpTgeomBSPLsrf& surface, const SpTanalySRF& form)
{
    const double size = std::max(surface.largestExtent(), tol.computationalAccuracy);
    SpTrefHOLDER<SpTxtSURFACE> node;
    XtOutLinks* links = nullptr;
    switch (form.type) {
    case kAnalyPlane: {
        const auto& f = static_cast<const SpTplane&>(form);
        // Only a plane whose patch runs square to itself is written as one.
        if (!f.orthoFlag) return nullptr;
        auto* n = new SpTxtOUT<SpTxtPLANE>();
        node.reset(n);
        links = &n->links;
        std::copy_n(f.origin, 3, n->plane.origin);
        std::copy_n(f.normal, 3, n->plane.normal);
        unit(n->plane.normal);
        perpendicularComponent(n->plane.normal, f.xDirection, n->plane.xDirection);
        if (normalizeVector(n->plane.xDirection, n->plane.xDirection, 3) != 1)
            perpendicularUnitVector(n->plane.normal, n->plane.xDirection);
        break;
    }
    case kAnalyCirCylinder: {
        const auto& f = static_cast<const SpTcirCYLINDER&>(form);
        auto* n = new SpTxtOUT<SpTxtCYLINDER>();
        node.reset(n);
        links = &n->links;
        std::copy_n(f.axisPoint, 3, n->pvec);
        std::copy_n(f.axis, 3, n->axis);
        unit(n->axis);
        n->radius = std::fabs(f.radius);
        referenceAxis(surface, n->pvec, n->axis, n->radius, n->xAxis);
        break;
    }
    case kAnalyCirCone: {
        const auto& f = static_cast<const SpTcirCONE&>(form);
        auto* n = new SpTxtOUT<SpTxtCONE>();
        node.reset(n);
        links = &n->links;
        std::copy_n(f.baseCentre, 3, n->pvec);
        // The file's cone widens along its axis; the form's axis points to the apex.
        for (int i = 0; i < 3; ++i) n->axis[i] = -f.axis[i];
        unit(n->axis);
        n->radius = f.baseRadius;
        n->sinHalfAngle = std::sin(std::fabs(f.halfAngle));
        n->cosHalfAngle = std::cos(std::fabs(f.halfAngle));
        referenceAxis(surface, n->pvec, n->axis, size, n->xAxis);
        break;
    }
    case kAnalySphere: {
        const auto& f = static_cast<const SpTsphere&>(form);
        auto* n = new SpTxtOUT<SpTxtSPHERE>();
        node.reset(n);
        links = &n->links;
        std::copy_n(f.centre, 3, n->centre);
        std::copy_n(f.axis, 3, n->axis);
        unit(n->axis);
        n->radius = std::fabs(f.radius);
        referenceAxis(surface, n->centre, n->axis, n->radius, n->xAxis);
        break;
    }
    case kAnalyTorus: {
        const auto& f = static_cast<const SpTtorus&>(form);
        if (f.majorRadius <= 0) return nullptr;
        auto* n = new SpTxtOUT<SpTxtTORUS>();
        node.reset(n);
        links = &n->links;
        std::copy_n(f.centre, 3, n->centre);
        std::copy_n(f.axis, 3, n->axis);
        unit(n->axis);
        n->majorRadius = f.majorRadius;
        n->minorRadius = std::fabs(f.minorRadius);
        referenceAxis(surface, n->centre, n->axis, std::max(n->majorRadius, n->minorRadius), n->xAxis);
        break;
    }
    default: return nullptr;
    }
    // The orientation bytes give the sense. A form that strays from the surface, whose bytes
    // contradict the surface's normal, or that cannot be checked at all is not written.
    const int32_t sense = xtSurfaceSense(form);
    bool checked = false;
    const double samples[3][2] = {{0.5, 0.5}, {0.3, 0.7}, {0.7, 0.3}};
    for (const auto& s : samples) {
        const double u = surface.rangeStart(0) + s[0] * (surface.rangeEnd(0) - surface.rangeStart(0));
        const double v = surface.rangeStart(1) + s[1] * (surface.rangeEnd(1) - surface.rangeStart(1));
        double p[3], normal[3], uv[2], foot[3], xtNormal[3], distance = DBL_MAX;
        int degenerate = 0;
        if (surface.evalPointNormal(u, v, p, normal, &degenerate, nullptr) != 1) continue;
        if (!node->invertPoint(p, uv, foot, xtNormal, &distance, tol, size, nullptr)) continue;
        if (std::sqrt(distanceSquared(p, foot, 3)) > formDeviationShare * size) return nullptr;
        const double d = dotProduct(normal, xtNormal, 3);
        if (std::fabs(d) < 0.5) continue;
        if ((d < 0) != (sense == 1)) return nullptr;
        checked = true;
        break;
    }
    if (!checked) return nullptr;
    node->sense = sense;
    context.appendNode(node.get());
    addSurface(node.get(), *links);
    return node.get();
}

SpTxtOUT<SpTxtNURBSsrf>* XtNodeBuilder::nurbsSurfaceData(SpTgeomBSPLsrf& surface)
{
    auto* data = make<SpTxtOUT<SpTxtNURBSsrf>>();
    data->uDegree = surface.degree(0);
    data->vDegree = surface.degree(1);
    data->nUVertices = surface.n(0) + 1;
    data->nVVertices = surface.n(1) + 1;
    data->uKnotType = 1;
    data->vKnotType = 1;
    data->rational = surface.nonRational ? 0 : 1;
    // The net's direction 0 compares its first and last v rows: closed in v.
    data->uClosed = surface.isClosedInDirection(1, 1e-6) ? 1 : 0;
    data->vClosed = surface.isClosedInDirection(0, 1e-6) ? 1 : 0;
    // Periodic only where more than three rows close smoothly.
    data->uPeriodic = data->uClosed && surface.n(0) > 2 && surface.isPeriodicAlong(0, 1e-6) ? 1 : 0;
    data->vPeriodic = data->vClosed && surface.n(1) > 2 && surface.isPeriodicAlong(1, 1e-6) ? 1 : 0;
    data->surfaceForm = 1;
    data->vertexDim = surface.dim;
    auto* vertices = make<SpTxtOUT<SpTxtBvertices>>();
    // v runs fastest in the file.
    for (int i = 0; i <= surface.n(0); ++i)
        for (int j = 0; j <= surface.n(1); ++j) {
            const double* stored = surface.netPoint(i, j);
            for (int k = 0; k < surface.dim; ++k) vertices->vertices.append(stored[k]);
        }
    auto* uMult = make<SpTxtOUT<SpTxtKNOTmult>>();
    auto* uKnots = make<SpTxtOUT<SpTxtKNOTset>>();
    auto* vMult = make<SpTxtOUT<SpTxtKNOTmult>>();
    auto* vKnots = make<SpTxtOUT<SpTxtKNOTset>>();
    knotRuns(surface.uKnots.knots, surface.n(0) + surface.degree(0) + 2, uKnots->knots, uMult->mult);
    knotRuns(surface.vKnots.knots, surface.n(1) + surface.degree(1) + 2, vKnots->knots, vMult->mult);
    data->nUKnots = uKnots->knots.count;
    data->nVKnots = vKnots->knots.count;
    data->bsplineVertices.setNode(vertices);
    data->uKnotMult.setNode(uMult);
    data->vKnotMult.setNode(vMult);
    data->uKnots.setNode(uKnots);
    data->vKnots.setNode(vKnots);
    return data;
}

SpTxtOUT<SpTxtBsurf>* XtNodeBuilder::bsurfaceNode(SpTgeomBSPLsrf& surface)
{
    auto* node = make<SpTxtOUT<SpTxtBsurf>>();
    node->nurbs.setNode(nurbsSurfaceData(surface));
    addSurface(node, node->links);
    return node;
}

SpTxtOUT<SpTxtOFFSET>* XtNodeBuilder::offsetSurfaceNode(SpTbsplOFFSET& surface)
{
    // The offset's own net is its base surface's: a B-surface of it, owned by the body and shared
    // with the offset node through a geometric owner.
    SpTxtOUT<SpTxtBsurf>* base = bsurfaceNode(surface);
    base->links.owner = context.currentBody;
    auto* node = make<SpTxtOUT<SpTxtOFFSET>>();
    node->surface.setNode(base);
    node->offset = surface.offsetDistance;
    auto* owner = make<SpTxtGEOMowner>();
    owner->owner = node;
    owner->geometry = base;
    base->links.geometricOwner = owner;
    addSurface(node, node->links);
    return node;
}

// ---- Attributes -----------------------------------------------------------------------------

SpTxtATTRdefOUT* XtNodeBuilder::definition(int32_t slot)
{
    if (auto* cached = context.cachedDefinitions[slot]) return static_cast<SpTxtATTRdefOUT*>(cached);
    const DefinitionLayout& layout = definitionLayouts[slot];
    auto* def = make<SpTxtATTRdefOUT>();
    def->links.version = version;
    auto* id = make<SpTxtOUT<SpTxtATTdefID>>();
    id->string.assignText(layout.identifier);
    def->identifier.setNode(id);
    def->typeId = layout.typeId;
    def->fieldType = layout.fieldType;
    if (layout.actions) {
        def->actions[4] = 3;
        def->actions[5] = 5;
    }
    for (int i = 0; i < 14; ++i) def->legalOwners[i] = (layout.owners >> i) & 1;
    context.cachedDefinitions[slot] = def;
    return def;
}

// Enters the attribute in the attribute list of the body (of the assembly while no body is
// current): blocks of 20, a definition met again in the last block is not entered twice.
void XtNodeBuilder::registerAttribute(SpTxtENTITY* attribute, SpTxtATTRdef* def)
{
    SpTxtENTITY* part = context.currentBody;
    SpTxtENTITY** slot = context.currentBody ? &context.currentBody->attributeList : nullptr;
    if (!part && context.currentAssembly) {
        part = context.currentAssembly;
        slot = &context.currentAssembly->attributeList;
    }
    if (!part) return;
    auto* list = static_cast<SpTxtLIST*>(*slot);
    if (!list) {
        list = make<SpTxtLIST>();
        list->links.version = version;
        list->links.owner = part;
        *slot = list;
    }
    auto* block = static_cast<SpTxtOUT<SpTxtPTRlstBLOCK>*>(list->lastBlock);
    if (!block || block->entries.count >= SpTxtPTRlstBLOCK::fixedEntries) {
        auto* fresh = make<SpTxtOUT<SpTxtPTRlstBLOCK>>();
        fresh->fixedBlock = 1;
        if (block) block->nextBlock.setNode(fresh);
        else list->firstBlock = fresh;
        list->lastBlock = fresh;
        block = fresh;
    }
    for (int32_t i = 0; i < block->entries.count; ++i)
        if (static_cast<SpTxtATTRIB*>(block->entries.items[i].node())->definition.node() == def) return;
    SpTxtPTR entry;
    entry.setNode(attribute);
    block->entries.append(entry);
    ++list->entryCount;
}

SpTxtOUT<SpTxtATTRIB>* XtNodeBuilder::attribute(int32_t slot, SpTxtPTR& chain, SpTxtENTITY* owner, SpTxtENTITY* value)
{
    SpTxtATTRdefOUT* def = definition(slot);
    auto* attribute = numbered<SpTxtATTRIB>();
    attribute->definition.setNode(def);
    attribute->links.owner = owner;
    SpTxtPTR field;
    field.setNode(value);
    attribute->fields.append(field);
    // At the head of the owner's chain.
    if (auto* old = chain.as<SpTxtOUT<SpTxtATTRIB>>()) {
        attribute->next.setNode(old);
        old->links.previous = attribute;
    }
    chain.setNode(attribute);
    registerAttribute(attribute, def);
    // Names stay out of their definition's chain.
    if (slot == nameSlot) return attribute;
    if (auto* last = static_cast<SpTxtOUT<SpTxtATTRIB>*>(def->bodyLink)) {
        attribute->links.previousOfType = last;
        last->links.nextOfType = attribute;
    }
    def->bodyLink = attribute;
    return attribute;
}

void XtNodeBuilder::addColour(SpTxtPTR& chain, SpTxtENTITY* owner, const SpTcolor* colour)
{
    if (isDefaultXtColour(colour)) return;
    auto* rgb = make<SpTxtOUT<SpTxtREALvalues>>();
    rgb->values.append(double(colour->red));
    rgb->values.append(double(colour->green));
    rgb->values.append(double(colour->blue));
    attribute(colourSlot, chain, owner, rgb);
    if (colour->alpha >= 0.975f) return;
    auto* translucency = make<SpTxtOUT<SpTxtREALvalues>>();
    translucency->values.append(1.0 - double(colour->alpha));
    attribute(translucencySlot, chain, owner, translucency);
}

void XtNodeBuilder::addName(SpTxtPTR& chain, SpTxtENTITY* owner, const char16_t* name)
{
    if (!name || !*name) return;
    char narrow[512];
    toNarrow(name, narrow, int32_t(sizeof narrow));
    const int32_t n = int32_t(strnlen(narrow, sizeof narrow));
    if (n == 0) return;
    auto* text = make<SpTxtOUT<SpTxtCHARvalues>>();
    for (int32_t i = 0; i < n; ++i) text->values.append(narrow[i]);
    attribute(nameSlot, chain, owner, text);
}

void XtNodeBuilder::addLayers(SpTxtPTR& chain, SpTxtENTITY* owner, const SpTgenLIST<SpTlayer*>& layers)
{
    for (SpTpLiter<SpTlayer> it(layers); it.advance();) {
        const char* name = it.item()->getNameNarrow();
        if (!name || !*name) continue;
        auto* text = make<SpTxtOUT<SpTxtCHARvalues>>();
        for (const char* c = name; *c; ++c) text->values.append(*c);
        attribute(layerNameSlot, chain, owner, text);
    }
    for (SpTpLiter<SpTlayer> it(layers); it.advance();) {
        const int32_t level = findIntAttribute(it.item()->attributes, kIgesLevelAttr, 0);
        if (level < 1) continue;
        auto* number = make<SpTxtOUT<SpTxtINTvalues>>();
        number->values.append(level);
        attribute(layerNumberSlot, chain, owner, number);
    }
}
