// Polygon meshes as XT bodies of planar faces.
#include "xt/XtMeshWriter.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "algorithms/MeshFanMap.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/XtBodyWriter.h"
#include "xt/XtNodeBuilder.h"

namespace {

using Fin = SpTxtOUT<SpTxtHEDGE>;
using XtEdge = SpTxtOUT<SpTxtEDGE>;
using XtVertex = SpTxtOUT<SpTxtVERTEX>;
using XtFace = SpTxtOUT<SpTxtFACE>;
using XtShell = SpTxtOUT<SpTxtSHELL>;
using XtBody = SpTxtOUT<SpTxtBODY>;

// Faces, edges, vertices and fins of one polygon's shell, in the builder's current body.
class FacetShell {
public:
    // The builder's beginBody must have run before faces are added, since the nodes made here go
    // into its current body.
    FacetShell(XtNodeBuilder& b, const SpTcolor* c) : builder(b), colour(c) {}

    XtVertex* vertexAt(const double* p) { return builder.vertexAt(p); }

    // A new edge on the line from a towards b.
    XtEdge* lineEdge(const double* a, const double* b)
    {
        auto* edge = builder.make<XtEdge>();
        builder.addEdge(edge, edge->links);
        auto* line = builder.make<SpTxtOUT<SpTxtLINE>>();
        std::copy_n(a, 3, line->pvec);
        const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        // A side of no length has no direction, so both kinds of facet check their side lengths
        // before they ask for an edge.
        normalizeVector(line->direction, d, 3);
        builder.addCurve(line, line->links);
        line->links.owner = edge;
        edge->curve.setNode(line);
        return edge;
    }

    // Each fin is also recorded in order of creation; finishBody later hands the whole list to
    // linkXtFinsAtVertices, so a fin made around this method would miss its vertex chain.
    Fin* fin(XtEdge* edge, XtVertex* vertex, int32_t sense)
    {
        auto* f = builder.make<Fin>();
        f->edge.setNode(edge);
        f->vertex.setNode(vertex);
        f->sense = sense;
        fins.push_back(f);
        return f;
    }

    // An edge used by this facet alone: the loop fin runs along it to the head, its partner fin
    // (in no loop) back to the tail.
    Fin* loneEdge(const double* a, const double* b, XtVertex* tail, XtVertex* head)
    {
        XtEdge* edge = lineEdge(a, b);
        Fin* inLoop = fin(edge, head, 0);
        // The partner belongs to no loop but is recorded like the other fin, so that the tail
        // vertex gets it in its chain.
        Fin* partner = fin(edge, tail, 1);
        inLoop->other.setNode(partner);
        partner->other.setNode(inLoop);
        edge->halfedge.setNode(inLoop);
        return inLoop;
    }

    // The face of the ring on the facet's plane (origin corner 0, x towards corner 1).
    void face(const std::vector<Fin*>& ring, const double* corner0, const double* corner1, const double* normal)
    {
        if (!shell) shell = builder.numbered<SpTxtSHELL>();
        auto* f = builder.numbered<SpTxtFACE>();
        auto* plane = builder.make<SpTxtOUT<SpTxtPLANE>>();
        builder.addSurface(plane, plane->links);
        plane->links.owner = f;
        std::copy_n(corner0, 3, plane->plane.origin);
        std::copy_n(normal, 3, plane->plane.normal);
        const double x[3] = {corner1[0] - corner0[0], corner1[1] - corner0[1], corner1[2] - corner0[2]};
        // The side from corner 0 to corner 1 need not lie exactly in the plane, so its part along
        // the normal is removed: normal (0, 0, 1) and side (2, 0, 0.1) give (1, 0, 0) once
        // normalized. If nothing usable is left, any direction perpendicular to the normal serves.
        perpendicularComponent(normal, x, plane->plane.xDirection);
        if (normalizeVector(plane->plane.xDirection, plane->plane.xDirection, 3) != 1)
            perpendicularUnitVector(normal, plane->plane.xDirection);
        f->surface.setNode(plane);
        f->sense = 0;
        auto* loop = builder.numbered<SpTxtLOOP>();
        loop->links.holder = f;
        loop->halfedge.setNode(ring.front());
        for (size_t i = 0; i < ring.size(); ++i) {
            ring[i]->forward.setNode(ring[(i + 1) % ring.size()]);
            // Adding the size before subtracting 1 keeps the unsigned index from wrapping below
            // zero: with three fins, fin 0 gets (0 + 3 - 1) % 3 = 2 as its predecessor.
            ring[i]->backward.setNode(ring[(i + ring.size() - 1) % ring.size()]);
            ring[i]->links.holder = loop;
        }
        f->loop.setNode(loop);
        builder.addColour(f->attributesFeatures, f, colour);
        f->links.holder = shell;
        // Faces form a chain linked both ways; the first hangs from the shell and each later one
        // from the face before it.
        if (last) {
            last->next.setNode(f);
            f->links.previous = last;
        } else {
            shell->face.setNode(f);
        }
        last = f;
    }

    // A facet record's own face: its corners' vertices and edges shared with nothing else.
    bool recordFace(const SpTfacetREC& record)
    {
        const int32_t n = facetCornerCount(record);
        const double* corners[4] = {record.corner[0], record.corner[1], record.corner[2], record.corner[3]};
        double normal[3];
        // All tests come before the first node is made, so a refused record leaves no stray
        // vertices or edges in the body.
        if (!facetHasNormal(record) || normalizeVector(normal, record.normal, 3) != 1 || !facetSidesHaveLength(corners, n))
            return false;
        XtVertex* vertices[4] = {};
        for (int32_t i = 0; i < n; ++i) vertices[i] = vertexAt(corners[i]);
        std::vector<Fin*> ring;
        for (int32_t i = 0; i < n; ++i) {
            // The last side returns to corner 0: a triangle gives the sides 0-1, 1-2 and 2-0.
            const int32_t j = (i + 1) % n;
            ring.push_back(loneEdge(corners[i], corners[j], vertices[i], vertices[j]));
        }
        face(ring, corners[0], corners[1], normal);
        return true;
    }

    XtNodeBuilder& builder;
    const SpTcolor* colour;
    // Stays null until the first face is made, which is how finishBody knows that a body came out
    // empty.
    XtShell* shell = nullptr;
    XtFace* last = nullptr;
    std::vector<Fin*> fins;
};

// The faces of an indexed mesh: edges shared by the two facets that registered them, one vertex
// per fan of facets around a mesh point.
class MeshShell {
public:
    // Members are initialized in the order they are declared, and the vector sizes are read from
    // fans and edges, so those two must stay declared ahead of the vectors that use them.
    MeshShell(const SpTpolyMESH& m, FacetShell& s)
        : mesh(m), fans(m), shell(s), edges(size_t(fans.edgeCount()), nullptr), firstFins(edges.size(), nullptr),
          edgeStarts(edges.size(), -1), vertices(size_t(fans.fanTotal()), nullptr), leftOut(fans.unusableCount())
    {
    }

    void build()
    {
        // Unusable facets are in leftOut from the start, so just a usable one that yields no face
        // adds to it: one of each gives 2.
        for (int32_t f = 0; f < fans.facetCount(); ++f)
            if (fans.usable(f) && !facetFace(f)) ++leftOut;
    }

    const SpTpolyMESH& mesh;
    const MeshFanMap fans;
    FacetShell& shell;
    std::vector<XtEdge*> edges;
    std::vector<Fin*> firstFins;
    // The mesh point from which the first facet ran along each edge, or -1 while the edge is not
    // made; sharedFin compares later facets with it.
    std::vector<int32_t> edgeStarts;
    // Indexed by fan slot and not by mesh point: a point where two separate fans touch gets two
    // vertices at the same position.
    std::vector<XtVertex*> vertices;
    int32_t leftOut = 0;

private:
    XtVertex* fanVertex(int32_t point, int32_t facet)
    {
        // The reference lets the first facet of a fan fill the slot and the others find the vertex
        // there. The slot must not be negative, which facetFace checks before it makes anything.
        XtVertex*& v = vertices[size_t(fans.fanSlot(point, facet))];
        if (!v) v = shell.vertexAt(mesh.vertex(point));
        return v;
    }

    bool facetFace(int32_t f)
    {
        const int32_t n = fans.runLength(f);
        const int32_t* run = mesh.indices.items + fans.runStart(f);
        const double* corners[64];
        for (int32_t k = 0; k < n; ++k) corners[k] = mesh.vertex(run[k]);
        double normal[3];
        bool ok = facetCornerNormal(corners, n, normal) && facetSidesHaveLength(corners, n);
        for (int32_t k = 0; ok && k < n; ++k) ok = fans.fanSlot(run[k], f) >= 0;
        if (!ok) return false;
        std::vector<Fin*> ring;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t a = run[k], b = run[(k + 1) % n];
            const int32_t e = fans.edgeAt(f, k);
            // A side that is not shared gets an edge of its own but still takes the fan's
            // vertices, so the facet stays joined to its neighbours at those corners.
            if (!fans.sharesEdge(f, e)) {
                ring.push_back(shell.loneEdge(corners[k], corners[(k + 1) % n], fanVertex(a, f), fanVertex(b, f)));
                continue;
            }
            ring.push_back(sharedFin(e, f, a, b, corners[k], corners[(k + 1) % n]));
        }
        shell.face(ring, corners[0], corners[1], normal);
        return true;
    }

    // The fin of a facet on an edge it shares: its sense from its own direction along the edge,
    // whichever facet made it.
    Fin* sharedFin(int32_t e, int32_t f, int32_t a, int32_t b, const double* pa, const double* pb)
    {
        XtVertex* head = fanVertex(b, f);
        if (!edges[size_t(e)]) {
            // The first facet to arrive sets the direction of the line, and its fin therefore has
            // sense 0.
            edges[size_t(e)] = shell.lineEdge(pa, pb);
            edgeStarts[size_t(e)] = a;
            Fin* first = shell.fin(edges[size_t(e)], head, 0);
            edges[size_t(e)]->halfedge.setNode(first);
            firstFins[size_t(e)] = first;
            return first;
        }
        Fin* first = firstFins[size_t(e)];
        // If the first facet ran from point 5 to point 8, a neighbour running from 8 to 5 gets
        // sense 1, while one that also starts at 5 gets 0.
        Fin* fin = shell.fin(edges[size_t(e)], head, edgeStarts[size_t(e)] == a ? 0 : 1);
        fin->other.setNode(first);
        // The first fin has room for one partner, so an edge may bring two facets here; a further
        // one would take over this link.
        first->other.setNode(fin);
        return fin;
    }
};

// The override replaces a name that begins with "Polygon", unless the override itself begins with
// "IGroup": "Polygon7" with override "Wheel" becomes "Wheel", but with "IGroup2" it stays
// "Polygon7". A null name is compared as empty text, so it is never replaced and null is returned.
const char16_t* bodyName(SpTdbPOLYGON& polygon, const char16_t* nameOverride)
{
    const char16_t* name = polygon.getName();
    const std::u16string_view own(name ? name : u"");
    if (nameOverride && own.starts_with(u"Polygon") && !std::u16string_view(nameOverride).starts_with(u"IGroup"))
        return nameOverride;
    return name;
}

const SpTcolor* facetColour(SpTdbPOLYGON& polygon, const SpTcolor* colour)
{
    const SpTcolor* own = polygon.getColor();
    return isDefaultXtColour(own) ? colour : own;
}

// The body around the shell built, or null (the body dropped) when no face was made.
XtBody* finishBody(XtBody* body, FacetShell& faces, bool solid, const char16_t* name,
                   XtNodeBuilder& builder, const SpTviewMATRIX* matrix)
{
    if (!faces.shell) {
        // Out of the chain of bodies again: the one before it is current once more.
        SpTxtBODY* previous = body->previousBody;
        // The previous body is read before the release, after which this body may be gone; its
        // forward link is cut so that it does not lead to the dropped body.
        if (previous) previous->nextBody = nullptr;
        builder.context.currentBody = previous;
        SpTrCOUNT::release(body);
        return nullptr;
    }
    body->bodyType = solid ? 1 : 3;
    faces.shell->links.owner = body;
    body->shell.setNode(faces.shell);
    placeXtFirstShell(builder, *body, *faces.shell, solid);
    // Runs once all faces are made, because the chains at the vertices need the full list of fins.
    linkXtFinsAtVertices(faces.fins);
    builder.addName(body->attributesFeatures, body, name);
    builder.finishBody();
    if (matrix) transformXtBody(*body, *matrix);
    return body;
}

} // namespace

// The body is opened first, the shell is filled from the mesh or the facet list, and finishBody
// closes or drops the body. The result is null when no facet gave a face, and the warning about
// facets left out is given in either case.
SpTxtOUT<SpTxtBODY>* polygonToXt(SpTdbPOLYGON& polygon, XtNodeBuilder& builder, const SpTviewMATRIX* matrix,
                                 const SpTcolor* colour, const char16_t* nameOverride)
{
    auto* body = new XtBody();
    builder.beginBody(body);
    FacetShell faces(builder, facetColour(polygon, colour));
    int32_t leftOut = 0;
    bool solid = false;
    if (polygon.holdsIndexedMesh()) {
        MeshShell mesh(polygon.indexedMesh(), faces);
        mesh.build();
        leftOut = mesh.leftOut;
        // A closed mesh missing a facet is open.
        solid = leftOut == 0 && !polygon.hasOpenEdges();
    } else {
        // List records share no edges with each other, so solid stays false here even if the
        // facets happen to enclose a volume.
        SpTlistFACETiter walker(&polygon.facetList());
        while (const SpTfacetREC* record = nextListFacet(walker))
            if (!faces.recordFace(*record)) ++leftOut;
    }
    warnLeftOutFacets(leftOut);
    return finishBody(body, faces, solid, bodyName(polygon, nameOverride), builder, matrix);
}

// The polygon lends the facet its name and colour, with no inherited colour to fall back on. A
// facet that gives no face is reported as one left out, and finishBody then returns null.
SpTxtOUT<SpTxtBODY>* facetToXtBody(const SpTfacetREC& facet, SpTdbPOLYGON& polygon, XtNodeBuilder& builder,
                                   const SpTviewMATRIX* matrix)
{
    auto* body = new XtBody();
    builder.beginBody(body);
    FacetShell faces(builder, facetColour(polygon, nullptr));
    if (!faces.recordFace(facet)) warnLeftOutFacets(1);
    return finishBody(body, faces, false, polygon.getName(), builder, matrix);
}
