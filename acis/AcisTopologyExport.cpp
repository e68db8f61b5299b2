// Model bodies and curves as kernel bodies and wire bodies.
#include "acis/AcisTopologyExport.h"

#include "acis/AcisCurveExport.h"
#include "acis/AcisModelExport.h"
#include "acis/AcisPcurveExport.h"
#include "acis/AcisSurfaceExport.h"
#include "acis/SpTacisLIST.h"
#include "acis/SpTacisVTXtable.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTlayer.h"
#include "platform/kernel/Kernel.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

SpTacisWRITEhooks acisWriteHooks;

namespace {

// Edge convexity code every written edge carries.
constexpr auto kWrittenConvexity = static_cast<EDGE_convexity>(9);

bool isDefaultColour(const SpTcolor* c) { return !c || c == colorTable.predefinedColor(0); }

SpTcolor* occurrenceColour(const SpTdbENTITY& entity, const SpTdrawPATH* path)
{
    if (path)
        if (SpTcolor* c = entity.getPathColor(path)) return c;
    return entity.getColor();
}

VERTEX* newKernelVertex(const double* p) { return new VERTEX(new APOINT(SPAposition(p[0], p[1], p[2]))); }

bool within(const SPAposition& a, const SPAposition& b)
{
    const SPAvector d = a - b;
    return d % d <= SPAresabs * SPAresabs;
}

// A solid turned right side out for the time of its conversion.
class TurnedBody {
public:
    TurnedBody(SpTdbBODY& b, bool turn) : body(turn ? &b : nullptr)
    {
        if (body) body->swapFacesUV(toleranceSettings);
    }
    ~TurnedBody()
    {
        if (body) body->swapFacesUV(toleranceSettings);
    }
    TurnedBody(const TurnedBody&) = delete;
    TurnedBody& operator=(const TurnedBody&) = delete;

private:
    SpTdbBODY* body;
};

// One body's conversion: the kernel counterparts of its faces (their "cnvtEnt" marks, which the
// curve builders read), edges and vertices, all taken off again when it ends.
class BodyConversion {
public:
    BodyConversion(SpTacisLIST& h, SpTdbBODY& b, const SpTdrawPATH* p) : holder(h), body(b), path(p) {}
    ~BodyConversion();
    BodyConversion(const BodyConversion&) = delete;
    BodyConversion& operator=(const BodyConversion&) = delete;

    BODY* run(const SpTdbENTITY& named, bool turnOver);

private:
    void convertSurfaces(double size);
    FACE* faceToAcis(SpTdbFACE& face, int32_t faceCount);
    void addLoop(FACE*& face, LOOP*& lastLoop, SpTdbLOOP& loop, SURFACE* surface);
    LOOP* buildLoop(SpTdbLOOP& loop, SURFACE* surface);
    EDGE* edgeToAcis(SpTdbEDGE& edge, bool exactCurve);
    VERTEX* vertexToAcis(SpTdbVERTEX* vertex);
    void decorateFace(SpTdbFACE& face, FACE* kernelFace);
    void rollBack(size_t edgeCount, size_t vertexCount);
    BODY* assemble(const std::vector<std::vector<FACE*>>& shells);

    SpTacisLIST& holder;
    SpTdbBODY& body;
    const SpTdrawPATH* path;
    SpTacisVTXtable joins;
    std::vector<SpTdbFACE*> markedFaces;
    std::unordered_map<const SpTdbEDGE*, EDGE*> edges;
    std::unordered_map<const SpTdbVERTEX*, VERTEX*> vertices;
    // Insertion order, so that an abandoned face's edges and vertices can be forgotten.
    std::vector<const SpTdbEDGE*> edgeOrder;
    std::vector<const SpTdbVERTEX*> vertexOrder;
};

BodyConversion::~BodyConversion()
{
    for (SpTdbFACE* f : markedFaces) removeAttribute(f->attributes, "cnvtEnt");
    // Seam offsets left by p-curve references must not reach the next write.
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                    removeAttribute(u.item()->attributes, "acsOfst");
                    removeAttribute(u.item()->attributes, "acsOfDir");
                }
}

void BodyConversion::convertSurfaces(double size)
{
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> it(s.item()->faces); it.advance();) {
            SpTdbFACE* face = it.item();
            progressMeter.advance(0.2);
            if (!face->surface) continue;
            SURFACE* surface = nullptr;
            runApiBlock(1, [&] { surface = toAcisSurface(*face->surface, face->degenerate != 0, nullptr, size); });
            if (!surface) continue;
            addAttribute(face->attributes, "cnvtEnt", kAttriPointer, SpTattriVALUE::ofPointer(surface));
            markedFaces.push_back(face);
        }
}

VERTEX* BodyConversion::vertexToAcis(SpTdbVERTEX* vertex)
{
    if (!vertex) return nullptr;
    if (auto it = vertices.find(vertex); it != vertices.end()) return it->second;
    if (joins.pairCount() > 0)
        if (SpTdbVERTEX* representative = joins.representativeOf(vertex)) {
            if (auto it = vertices.find(representative); it != vertices.end()) return it->second;
            vertex = representative;
        }
    VERTEX* made = newKernelVertex(vertex->position);
    vertices.emplace(vertex, made);
    vertexOrder.push_back(vertex);
    return made;
}

EDGE* BodyConversion::edgeToAcis(SpTdbEDGE& edge, bool exactCurve)
{
    VERTEX* start = vertexToAcis(edge.start);
    VERTEX* end = vertexToAcis(edge.end);
    if (!start || !end || !edge.curve) return nullptr;
    SPAinterval range;
    CURVE* curve = toAcisCurve(*edge.curve, range, &edge, exactCurve);
    if (!curve) return nullptr;
    REVBIT sense = FORWARD;
    if (range.start_pt() > range.end_pt()) {
        range = SPAinterval(range.end_pt(), range.start_pt());
        sense = REVERSED;
    }
    EDGE* made = new EDGE(start, end, curve, sense, kWrittenConvexity, range);
    if (joins.pairCount() > 0) {
        joins.recordEdge(edge.start, made);
        joins.recordEdge(edge.end, made);
    }
    return made;
}

LOOP* BodyConversion::buildLoop(SpTdbLOOP& loop, SURFACE* surface)
{
    const bool exactCurve = surface->identity(2) == SPLINE_TYPE;
    COEDGE* first = nullptr;
    COEDGE* last = nullptr;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use->isVertexUse()) continue;
        SpTdbEDGE* modelEdge = use->edge();
        if (!modelEdge) return nullptr;
        EDGE* edge = nullptr;
        if (auto found = edges.find(modelEdge); found != edges.end()) {
            edge = found->second;
        } else {
            edge = edgeToAcis(*modelEdge, exactCurve);
            if (!edge) return nullptr;
            edges.emplace(modelEdge, edge);
            edgeOrder.push_back(modelEdge);
            setAcisColor(edge, occurrenceColour(*modelEdge, path));
        }
        auto* coedge = new COEDGE(edge, use->sense == 1 ? REVERSED : FORWARD, last, nullptr);
        new ATTRIB_GEN_POINTER(coedge, "SpTdbEDGEuse*", use, SplitLose, MergeKeepLost, TransIgnore, CopyIgnore);
        if (!first) first = coedge;
        last = coedge;
    }
    if (!first) return nullptr;
    last->set_next(first, 0, 1);
    first->set_previous(last, 0, 1);
    return new LOOP(first, nullptr);
}

void BodyConversion::addLoop(FACE*& face, LOOP*& lastLoop, SpTdbLOOP& loop, SURFACE* surface)
{
    LOOP* made = buildLoop(loop, surface);
    if (!made) return;
    if (face) {
        lastLoop->set_next(made, 1);
        made->set_face(face, 1);
    } else {
        face = new FACE(made, nullptr, surface, FORWARD);
    }
    lastLoop = made;
}

FACE* BodyConversion::faceToAcis(SpTdbFACE& face, int32_t faceCount)
{
    if (face.loops.isEmpty()) return nullptr;
    progressMeter.advance(0.8);
    SURFACE* surface = kernelSurfaceOf(&face);
    if (!surface) return nullptr;
    FACE* made = nullptr;
    LOOP* lastLoop = nullptr;
    const outcome result = runApiBlock(1, [&] {
        SpTpLiter<SpTdbLOOP> it(face.loops);
        it.advance();
        SpTdbLOOP* outer = it.item();
        SpTdbLOOP::markIfAllSeams(outer);
        if (outer->allSeams && surface->identity(2) == SPLINE_TYPE) {
            addLoop(made, lastLoop, *outer, surface);
        } else {
            // Closed runs between seams are loops of their own; the loop is relinked after.
            SpTrefARRAY<SpTdbLOOP> pieces(4);
            // A loop of seams alone splits into no run: the face keeps its natural boundary.
            if (splitAtSeams(outer, pieces, nullptr)) {
                for (int32_t i = 0; i < pieces.count; ++i) addLoop(made, lastLoop, *pieces[i], surface);
                relinkEdgeUses(*outer);
            } else {
                addLoop(made, lastLoop, *outer, surface);
            }
        }
        while (it.advance()) addLoop(made, lastLoop, *it.item(), surface);
    });
    if (!result.ok()) return nullptr;
    if (!made) {
        const int kind = surface->identity(2);
        if ((kind == SPHERE_TYPE || kind == TORUS_TYPE) && faceCount == 1) made = new FACE(nullptr, nullptr, surface, FORWARD);
        if (!made) return nullptr;
    }
    SpTdbBODY* owner = face.getBody();
    if (!owner || owner->kind == 2) {
        made->set_sides(1);
        made->set_cont(0);
    }
    return made;
}

void BodyConversion::decorateFace(SpTdbFACE& face, FACE* kernelFace)
{
    setAcisColor(kernelFace, occurrenceColour(face, path));
    if (face.blanked) setAcisBlanked(kernelFace);
    SpTacisLIST::recordGroupMemberEntity(face.attributes, kernelFace);
    SpTpLiter<SpTlayer> first(face.layers);
    if (first.advance() && first.item()) setAcisLayerName(kernelFace, *first.item());
}

void BodyConversion::rollBack(size_t edgeCount, size_t vertexCount)
{
    while (edgeOrder.size() > edgeCount) {
        edges.erase(edgeOrder.back());
        edgeOrder.pop_back();
    }
    while (vertexOrder.size() > vertexCount) {
        vertices.erase(vertexOrder.back());
        vertexOrder.pop_back();
    }
}

BODY* BodyConversion::assemble(const std::vector<std::vector<FACE*>>& shells)
{
    BODY* made = nullptr;
    runApiBlock(1, [&] {
        std::vector<SHELL*> kernelShells;
        for (const auto& faces : shells) {
            if (faces.empty()) continue;
            for (size_t i = 0; i + 1 < faces.size(); ++i) faces[i]->set_next(faces[i + 1], 1);
            kernelShells.push_back(new SHELL(faces.front(), nullptr, nullptr));
        }
        if (kernelShells.empty()) return;
        for (size_t i = 0; i + 1 < kernelShells.size(); ++i) kernelShells[i]->set_next(kernelShells[i + 1], 1);
        made = new BODY(new LUMP(kernelShells.front(), nullptr));
    });
    return made;
}

BODY* BodyConversion::run(const SpTdbENTITY& named, bool turnOver)
{
    const int32_t faceCount = body.countFaces();
    TurnedBody turned(body, turnOver);
    convertSurfaces(SpTdbBODY::largestExtent(&body));
    joins.collect(&body, kAcisVertexJoinTolerance);

    std::vector<std::vector<FACE*>> shells;
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();) {
        shells.emplace_back();
        for (SpTpLiter<SpTdbFACE> it(s.item()->faces); it.advance();) {
            SpTdbFACE& face = *it.item();
            const size_t edgeCount = edgeOrder.size(), vertexCount = vertexOrder.size();
            FACE* made = faceToAcis(face, faceCount);
            if (!made) {
                rollBack(edgeCount, vertexCount);
                continue;
            }
            decorateFace(face, made);
            shells.back().push_back(made);
        }
    }
    BODY* made = assemble(shells);
    if (!made) return nullptr;
    joins.joinSharedVertices([this](const SpTdbVERTEX* v) -> VERTEX* {
        auto it = vertices.find(v);
        return it == vertices.end() ? nullptr : it->second;
    });
    for (const auto& faces : shells)
        for (FACE* f : faces) runApiBlock(1, [f] { addPcurvesToFace(f); });
    removeModelPointers(made);
    setAcisName(made, named);
    return made;
}

// The kernel curve of a segment or curve, as a copy placed by the matrix when one is given.
CURVE* placedCurve(SpTgeomBSPLcrv& curve, const SpTviewMATRIX* matrix, SPAinterval& range, SPAposition& start,
                   SPAposition& end)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> copy;
    SpTgeomBSPLcrv* used = &curve;
    if (matrix) {
        copy.reset(new SpTgeomBSPLcrv(curve));
        copy->transform(*matrix, 1);
        used = copy.get();
    }
    double p[3];
    used->getStartPoint(p);
    start = SPAposition(p[0], p[1], p[2]);
    used->getEndPoint(p);
    end = SPAposition(p[0], p[1], p[2]);
    return toAcisCurve(*used, range, nullptr, false);
}

// A wire of kernel coedges along the curves; null when none converts.
WIRE* curvesToAcisWire(const std::vector<std::pair<SpTgeomBSPLcrv*, const SpTcolor*>>& pieces,
                       const SpTviewMATRIX* matrix, std::vector<EDGE*>& madeEdges)
{
    COEDGE* first = nullptr;
    COEDGE* last = nullptr;
    VERTEX* firstVertex = nullptr;
    SPAposition firstStart, previousEnd;
    VERTEX* previousVertex = nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        SPAinterval range;
        SPAposition start, end;
        CURVE* curve = pieces[i].first ? placedCurve(*pieces[i].first, matrix, range, start, end) : nullptr;
        if (!curve) continue;
        VERTEX* startVertex = previousVertex && within(start, previousEnd) ? previousVertex
                                                                             : new VERTEX(new APOINT(start));
        if (!firstVertex) {
            firstVertex = startVertex;
            firstStart = start;
        }
        const bool lastPiece = i + 1 == pieces.size();
        VERTEX* endVertex = lastPiece && within(end, firstStart) ? firstVertex : new VERTEX(new APOINT(end));
        auto* edge = new EDGE(startVertex, endVertex, curve, FORWARD, kWrittenConvexity, range);
        setAcisColor(edge, pieces[i].second);
        madeEdges.push_back(edge);
        auto* coedge = new COEDGE(edge, FORWARD, last, nullptr);
        if (!first) first = coedge;
        last = coedge;
        previousVertex = endVertex;
        previousEnd = end;
    }
    if (!first) return nullptr;
    auto* wire = new WIRE(first, nullptr);
    if (last->edge()->end() == first->edge()->start()) {
        first->set_previous(last, 0, 1);
        last->set_next(first, 0, 1);
    } else {
        first->set_previous(first, 0, 1);
        last->set_next(last, 0, 1);
    }
    return wire;
}

} // namespace

bool isSolidInsideOut(SpTdbBODY& body)
{
    return body.kind == 1 && acisWriteHooks.isBodyInsideOut && acisWriteHooks.isBodyInsideOut(body, toleranceSettings);
}

BODY* convertBodyToAcis(SpTacisLIST& holder, SpTdbBODY& body, const SpTdrawPATH* path, const SpTdbENTITY* named,
                        std::optional<bool> turnOver)
{
    BodyConversion conversion(holder, body, path);
    return conversion.run(named ? *named : body, turnOver ? *turnOver : isSolidInsideOut(body));
}

BODY* convertCurveToWireBody(SpTacisLIST& holder, SpTdbTOPent& curve, const SpTdrawPATH* path,
                             SpTcolor* inheritedColour, const SpTgenLIST<SpTlayer*>* inheritedLayers,
                             const SpTviewMATRIX* matrix)
{
    (void)holder;
    SpTcolor* colour = occurrenceColour(curve, path);
    if (isDefaultColour(colour)) colour = inheritedColour;
    std::vector<std::pair<SpTgeomBSPLcrv*, const SpTcolor*>> pieces;
    int32_t lineStyle = 1;
    if (curve.type == kTypeCompCrv) {
        auto& composite = static_cast<SpTdbCOMPOSITE&>(curve);
        lineStyle = composite.lineFont;
        for (int32_t i = 0; i < composite.segments.count; ++i) {
            SpTdbBSPLcrv* segment = composite.segments[i];
            if (!segment) continue;
            const SpTcolor* own = segment->getColor();
            pieces.emplace_back(segment->curve, isDefaultColour(own) ? colour : own);
        }
    } else if (curve.type == kTypeCurve) {
        auto& single = static_cast<SpTdbTOPbsplCRV&>(curve);
        lineStyle = single.lineFont;
        pieces.emplace_back(single.curve, colour);
    } else {
        return nullptr;
    }
    BODY* made = nullptr;
    runApiBlock(1, [&] {
        std::vector<EDGE*> madeEdges;
        WIRE* wire = curvesToAcisWire(pieces, matrix, madeEdges);
        if (!wire) return;
        for (EDGE* edge : madeEdges) {
            setAcisLayers(edge, curve, inheritedLayers);
            setAcisLineStyle(edge, lineStyle);
            if (curve.blanked) setAcisBlanked(edge);
        }
        // A composite's group mark names its wire, a single curve's its edge.
        SpTacisLIST::recordGroupMemberEntity(curve.attributes,
                                             curve.type == kTypeCompCrv ? static_cast<ENTITY*>(wire) : madeEdges.front());
        made = new BODY(new LUMP(new SHELL(wire, nullptr, nullptr), nullptr));
        wire->set_cont(0);
    });
    if (made && !isDefaultColour(colour)) setAcisColor(made, colour);
    return made;
}

void removeModelPointers(ENTITY* entity)
{
    ENTITY_LIST coedges;
    if (api_get_coedges(entity, coedges).ok())
        for (int i = 0; i < coedges.count(); ++i)
            runApiBlock(1, [&] { api_remove_generic_named_attribute(coedges[i], "SpTdbEDGEuse*"); });
    ENTITY_LIST vertices;
    if (api_get_vertices(entity, vertices).ok())
        for (int i = 0; i < vertices.count(); ++i)
            runApiBlock(1, [&] { api_remove_generic_named_attribute(vertices[i], "SpTdbVERTEX*"); });
}
