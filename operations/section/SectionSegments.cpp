// Plane cuts of bodies (through the face mesher's triangles, with the boundary topology of their
// corners), of polygons (facet by facet) and the walk over the model's occurrences.
#include "operations/section/SectionSegments.h"

#include "algorithms/FaceTaskView.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbSHELL.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/GridCells.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace {

constexpr const char* kClipBody = "clipbody";

// Signed distances this close to the plane count as on it (float ends follow anyway).
constexpr double kOnPlane = 1e-7;

double side(const double* plane, const double* p)
{
    const double s = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    return std::fabs(s) < kOnPlane ? 0.0 : s;
}

void setEnd(SpTsectionEND& end, const double* p, const double* uv)
{
    end.x = float(p[0]);
    end.y = float(p[1]);
    end.z = float(p[2]);
    end.u = uv ? float(uv[0]) : 0.0f;
    end.v = uv ? float(uv[1]) : 0.0f;
    end.vertex = nullptr;
    end.edge = nullptr;
    end.kind = 0;
}

// Where an end came from: a corner k, or the crossing of side k (corner k to corner k + 1) at t.
struct EndOrigin {
    int corner = 0;
    bool crossing = false;
    double t = 0.0;
};

// The ends of one triangle and where each came from; false unless exactly two.
bool cutCorners(const double* plane, const double* const P[3], const double* const uv[3], SpTsectionSEGMENT& out,
                EndOrigin origin[2])
{
    double s[3];
    for (int k = 0; k < 3; ++k) s[k] = side(plane, P[k]);
    int found = 0;
    for (int k = 0; k < 3; ++k) {
        const int m = (k + 1) % 3;
        if (s[k] == 0.0) {
            if (found == 2) return false;
            setEnd(out.ends[found], P[k], uv[k]);
            origin[found++] = {k, false, 0.0};
        } else if (s[k] * s[m] < 0.0) {
            if (found == 2) return false;
            const double t = std::fabs(s[k]) / (std::fabs(s[m]) + std::fabs(s[k]));
            double p[3], q[2];
            for (int i = 0; i < 3; ++i) p[i] = (1.0 - t) * P[k][i] + t * P[m][i];
            for (int i = 0; i < 2; ++i) q[i] = (1.0 - t) * uv[k][i] + t * uv[m][i];
            setEnd(out.ends[found], p, q);
            origin[found++] = {k, true, t};
        }
    }
    return found == 2;
}

// ---- face cut through the mesher ----------------------------------------------------------

struct FaceCut {
    const double* plane;
    SpTclipSEGset* set;
};

const SpTdispBDRYpt* boundaryNode(const SpTuvVERTEX& v)
{
    auto* p = static_cast<const SpTdispBDRYpt*>(v.source);
    return p && p->kind() != kCellCorner && p->kind() != 0 ? p : nullptr;
}

// The topology of an end at a corner node: its vertex (kind 2) or its edge and parameter (4).
void cornerTopology(const SpTdispBDRYpt* node, SpTsectionEND& end, float& param)
{
    if (!node) return;
    if (SpTdbVERTEX* vertex = boundaryPointVertex(node)) {
        end.kind = 2;
        end.vertex = vertex;
        return;
    }
    SpTdbEDGE* edge = nullptr;
    const double t = boundaryPointEdgeParam(node, &edge);
    if (edge && t != DBL_MAX) {
        end.kind = 4;
        end.edge = edge;
        param = float(t);
    } else if (SpTdbEDGEuse* use = boundaryPointVertexUse(node)) {
        // A collapsed side: the point is the use's vertex.
        (void)use;
        end.kind = 2;
    }
}

// A crossing between two nodes that follow each other on one ring lies on their common edge.
void crossingTopology(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b, double t, SpTsectionEND& end, float& param)
{
    if (!a || !b || (a->next != b && b->next != a)) return;
    SpTdbVERTEX* va = boundaryPointVertex(a);
    SpTdbVERTEX* vb = boundaryPointVertex(b);
    if (va && va == vb) {
        end.kind = 2;
        end.vertex = va;
        return;
    }
    SpTdbEDGE* ea = nullptr;
    SpTdbEDGE* eb = nullptr;
    double ta = boundaryPointEdgeParam(a, &ea), tb = boundaryPointEdgeParam(b, &eb);
    SpTdbEDGE* edge = ea ? ea : eb;
    if (!edge) return;
    // A vertex node at an end of the edge stands at the curve's first or last parameter.
    const auto atVertex = [edge](SpTdbVERTEX* v, double& t, SpTdbEDGE*& e) {
        if (!v || !edge->curve) return false;
        if (v == edge->start) t = edge->curve->rangeStart();
        else if (v == edge->end) t = edge->curve->rangeEnd();
        else return false;
        e = edge;
        return true;
    };
    if (!ea) atVertex(va, ta, ea);
    if (!eb) atVertex(vb, tb, eb);
    if (ea != edge || eb != edge || ta == DBL_MAX || tb == DBL_MAX) return;
    end.kind = 4;
    end.edge = edge;
    param = float((1.0 - t) * ta + t * tb);
}

void cutMesherTriangle(SpTfaceMESHER& mesher, FaceCut& cut, SpTuvVERTEX* const corner[3])
{
    double xyz[3][3];
    const double* P[3];
    const double* uv[3];
    for (int k = 0; k < 3; ++k) {
        mesher.vertexPoint(*corner[k], xyz[k]);
        P[k] = xyz[k];
        uv[k] = corner[k]->uv;
    }
    SpTsectionSEGMENT& slot = cut.set->takeSlot();
    EndOrigin origin[2];
    if (!cutCorners(cut.plane, P, uv, slot, origin)) {
        cut.set->giveBack();
        return;
    }
    float* params = &cut.set->edgeParams[cut.set->edgeParams.size() - 2];
    for (int e = 0; e < 2; ++e) {
        const int k = origin[e].corner;
        if (!origin[e].crossing)
            cornerTopology(boundaryNode(*corner[k]), slot.ends[e], params[e]);
        else
            crossingTopology(boundaryNode(*corner[k]), boundaryNode(*corner[(k + 1) % 3]), origin[e].t, slot.ends[e],
                             params[e]);
    }
}

void cutBoundaryPolygons(SpTfaceMESHER& mesher, SpTtolerances&, void* context)
{
    auto& cut = *static_cast<FaceCut*>(context);
    while (mesher.kernel.nextUvPolygon()) {
        SpTuvVERTEX* first = mesher.kernel.nextUvPolygonVertex();
        SpTuvVERTEX* previous = first ? mesher.kernel.nextUvPolygonVertex() : nullptr;
        if (!previous) continue;
        while (SpTuvVERTEX* v = mesher.kernel.nextUvPolygonVertex()) {
            SpTuvVERTEX* const corner[3] = {first, previous, v};
            cutMesherTriangle(mesher, cut, corner);
            previous = v;
        }
    }
}

void cutGridStrips(SpTfaceMESHER& mesher, SpTtolerances&, void* context)
{
    auto& cut = *static_cast<FaceCut*>(context);
    if (!mesher.surface) return;
    forEachGridCell(mesher.grid, [&](double u0, double u1, double v0, double v1) {
        const double q[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        double p[4][3];
        for (int k = 0; k < 4; ++k) mesher.surface->evalDerivs(q[k][0], q[k][1], 0, p[k], nullptr, false);
        const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : tris) {
            const double* P[3] = {p[t[0]], p[t[1]], p[t[2]]};
            const double* uv[3] = {q[t[0]], q[t[1]], q[t[2]]};
            if (!cutTriangle(cut.plane, P, uv, cut.set->takeSlot())) cut.set->giveBack();
        }
    });
}

void cutFace(SpTdbFACE& face, const double* plane, SpTclipSEGset& set, SpTtolerances& tol)
{
    FaceCut cut{plane, &set};
    SpTfaceMESHER mesher;
    mesher.initFaceMesher(&face, cutBoundaryPolygons, cutGridStrips, &cut, tol);
    mesher.meshBoundaryCells(false, tol);
}

// ---- faces on the pool --------------------------------------------------------------------

// What every face task shares: each face cuts into its own set (the slot map is read only), so
// the sets come out in face order whichever thread cut them.
struct FaceTaskShared {
    SpTworkPOOL* pool;
    const double* plane;
    const std::unordered_map<SpTdbFACE*, size_t>* slots;
    std::vector<SpTclipSEGset>* sets;
    const SpTtolerances* tol;
};

// One face on a pool thread, with its own copy of the tolerance settings. The face is marked done
// and the scheduler woken even when the cut throws, so that its neighbours are not held back.
void cutFaceTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    const std::vector<void*> args = takeFaceTaskArguments(face);
    const auto* shared = args.empty() ? nullptr : static_cast<const FaceTaskShared*>(args[0]);
    struct Finish {
        SpTworkPOOL* pool;
        SpTdbFACE* face;
        ~Finish() { finishFaceTask(pool, face); }
    } finish{shared ? shared->pool : nullptr, face};
    if (!shared || !faceGridOf(face)) return;
    SpTtolerances own(*shared->tol);
    cutFace(*face, shared->plane, (*shared->sets)[shared->slots->at(face)], own);
}

// The marked faces cut on the pool's threads, faces across an edge never at once (the mesher's
// boundary rings relink the points of their shared edges).
void cutFacesOnPool(SpTdbBODY& body, const std::vector<SpTdbFACE*>& marked, const double* plane,
                    std::vector<SpTclipSEGset>& faceSets, SpTworkPOOL& pool, SpTtolerances& tol)
{
    std::unordered_map<SpTdbFACE*, size_t> slots;
    for (size_t k = 0; k < marked.size(); ++k) slots[marked[k]] = k;
    FaceTaskShared shared{&pool, plane, &slots, &faceSets, &tol};
    SpTbodyFACEtasks faces(&body);
    faces.markAllPending();
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (!slots.count(f.item())) faces.setTaskState(f.item(), 0);
    // A task that threw leaves faces pending: no state outlives the run.
    struct Reset {
        const std::vector<SpTdbFACE*>& faces;
        ~Reset()
        {
            for (SpTdbFACE* f : faces) f->taskState = 0;
        }
    } reset{marked};
    void* args[1] = {&shared};
    pool.runFaceTasks(faces, cutFaceTask, args, 1);
}

bool faceIsCut(SpTdbFACE& face, const double* plane, const SpTdrawPATH* path)
{
    if (face.degenerate || face.brokenMark || !face.surface || face.loops.isEmpty()) return false;
    if (face.isBlankedOnPath(path)) return false;
    return planeStraddlesBox(plane, face.getSurfaceBox());
}

// ---- the model walk ---------------------------------------------------------------------

struct ModelCut {
    SpTdbMODEL& model;
    const double* plane;
    std::vector<SpTclipSEGset>& sets;
    SpTtolerances& tol;
    std::vector<SpTrefHOLDER<SpTdbTOPent>>* clipSurfaces;
    SpTdrawPATH path;
};

const SpTdrawPATH* pathOrNull(const SpTdrawPATH& path) { return path.empty() ? nullptr : &path; }

// The sets from first on belong to this occurrence of the entity.
void finishSets(ModelCut& cut, size_t first, SpTdbTOPent* entity, SpTviewMATRIX* transform)
{
    for (size_t k = first; k < cut.sets.size(); ++k) {
        cut.sets[k].path = std::make_unique<SpTdrawPATH>(&cut.path);
        cut.sets[k].path->push(entity);
        cut.sets[k].transform.reset(transform);
    }
}

// The single-face body the free surface is cut through: the one kept on it, or a new one on its
// own copy of the surface, out of the model's entity array.
SpTrefHOLDER<SpTdbBODY> clipBodyOf(SpTdbTOPbsplSRF& surface, ModelCut& cut)
{
    const SpTattriVALUE kept = findAttribute(surface.attributes, kClipBody);
    if (kept.present()) return SpTrefHOLDER<SpTdbBODY>(static_cast<SpTdbBODY*>(kept.counted()));
    if (!surface.surface) return {};
    SpTdbFACE* face = makeFaceFromSurface(cloneBsplSurface(*surface.surface), cut.tol, &cut.model.names, nullptr);
    if (!face) return {};
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &cut.model, nullptr));
    cut.model.releaseEntitySlot(body.get());
    if (cut.clipSurfaces) {
        addAttribute(surface.attributes, kClipBody, kAttriCounted, SpTattriVALUE::ofCounted(body.get()));
        cut.clipSurfaces->emplace_back(&surface);
    }
    return body;
}

void cutEntity(SpTdbTOPent* entity, ModelCut& cut)
{
    if (!entity || entity->isBlankedOnPath(pathOrNull(cut.path))) return;
    const int32_t type = entity->type;
    if (type == kTypeAssembly) {
        SpTrefLIST<SpTdbTOPent>* members = entity->definitionMembers();
        if (!members) return;
        cut.path.push(entity);
        for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) cutEntity(it.item(), cut);
        cut.path.pop();
        return;
    }
    if (type != kTypeBody && type != kTypePolygon && type != kTypeSurface) return;
    // Held here and by each set: a new matrix counts no references yet.
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(pathOrNull(cut.path)));
    double local[4];
    transformPlane(cut.plane, transform.get(), local);
    const size_t first = cut.sets.size();
    if (type == kTypeBody) {
        cutBodyFaces(*static_cast<SpTdbBODY*>(entity), local, pathOrNull(cut.path), cut.sets, cut.tol);
    } else if (type == kTypePolygon) {
        cutFacets(*static_cast<SpTdbPOLYGON*>(entity), local, cut.sets);
    } else {
        SpTrefHOLDER<SpTdbBODY> body = clipBodyOf(*static_cast<SpTdbTOPbsplSRF*>(entity), cut);
        if (body) cutBodyFaces(*body, local, pathOrNull(cut.path), cut.sets, cut.tol);
    }
    // The path ends at the cut entity: the surface, not its body.
    finishSets(cut, first, entity, transform.get());
}

} // namespace

SpTsectionSEGMENT& SpTclipSEGset::takeSlot()
{
    edgeParams.push_back(0.0f);
    edgeParams.push_back(0.0f);
    segments.emplace_back();
    return segments.back();
}

void SpTclipSEGset::giveBack()
{
    if (segments.empty()) return;
    segments.pop_back();
    edgeParams.resize(edgeParams.size() - 2);
}

void transformPlane(const double* world, const SpTviewMATRIX* transform, double* local)
{
    if (!transform) {
        for (int i = 0; i < 4; ++i) local[i] = world[i];
        return;
    }
    for (int i = 0; i < 4; ++i) {
        local[i] = 0.0;
        for (int j = 0; j < 4; ++j) local[i] += transform->m[i][j] * world[j];
    }
}

bool planeStraddlesBox(const double* plane, const SpTboxREC* box)
{
    if (!box || box->isEmpty()) return false;
    double reference = 0.0;
    for (int c = 0; c < 8; ++c) {
        const double p[3] = {(c & 1) ? box->maxCorner[0] : box->minCorner[0],
                             (c & 2) ? box->maxCorner[1] : box->minCorner[1],
                             (c & 4) ? box->maxCorner[2] : box->minCorner[2]};
        const double s = side(plane, p);
        if (c == 0)
            reference = s;
        else if (!(s * reference > 0.0))
            return true;
    }
    return false;
}

bool cutTriangle(const double* plane, const double* const P[3], const double* const uv[3], SpTsectionSEGMENT& out)
{
    EndOrigin origin[2];
    return cutCorners(plane, P, uv, out, origin);
}

int32_t cutBodyFaces(SpTdbBODY& body, const double* localPlane, const SpTdrawPATH* path,
                     std::vector<SpTclipSEGset>& sets, SpTtolerances& tol)
{
    std::vector<SpTdbFACE*> marked;
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (faceIsCut(*f.item(), localPlane, path)) marked.push_back(f.item());
    if (marked.empty()) return 0;
    SpTworkPOOL pool(true);
    // A body the display has meshed keeps its mesh; otherwise the cut's own is dropped after.
    bool meshed = false;
    for (SpTdbFACE* f : marked) meshed = meshed || faceGridOf(f) != nullptr;
    std::unique_ptr<SpTtessCONTEXT> context;
    if (!meshed) {
        context = std::make_unique<SpTtessCONTEXT>(40, &pool);
        tessellateBodyFaces(&body, *context, tol, SpTdbBODY::largestExtent(&body), &marked);
    }
    // One face alone runs on this thread.
    pool.setEnabled(body.countFaces() > 1 && marked.size() > 1);
    std::vector<SpTclipSEGset> faceSets(marked.size());
    if (pool.isThreaded()) {
        cutFacesOnPool(body, marked, localPlane, faceSets, pool, tol);
    } else {
        for (size_t k = 0; k < marked.size(); ++k)
            if (faceGridOf(marked[k])) cutFace(*marked[k], localPlane, faceSets[k], tol);
    }
    pool.close();
    int32_t added = 0;
    for (size_t k = 0; k < marked.size(); ++k) {
        if (faceSets[k].segments.empty()) continue;
        faceSets[k].source = marked[k];
        sets.push_back(std::move(faceSets[k]));
        ++added;
    }
    if (context)
        for (SpTdbFACE* f : marked) clearMesh(f);
    return added;
}

bool cutFacets(SpTdbPOLYGON& polygon, const double* localPlane, std::vector<SpTclipSEGset>& sets)
{
    bool freeBox = false;
    SpTboxREC* box = polygon.getBoundingBox(freeBox, false, nullptr);
    const bool crossed = planeStraddlesBox(localPlane, box);
    if (freeBox) delete box;
    if (!crossed) return false;
    SpTclipSEGset set;
    set.kind = 1;
    set.source = &polygon;
    static const double zero[2] = {0.0, 0.0};
    const double* uv[3] = {zero, zero, zero};
    SpTpolyFACETwalker walker = polygon.beginFacets();
    while (const SpTfacetREC* f = nextPolygonFacet(walker)) {
        // A four-corner facet is cut as its two triangles over the diagonal from corner 0.
        const int corners = facetCornerCount(*f);
        for (int k = 2; k < corners; ++k) {
            const double* P[3] = {f->corner[0], f->corner[k - 1], f->corner[k]};
            if (!cutTriangle(localPlane, P, uv, set.takeSlot())) set.giveBack();
        }
    }
    if (set.segments.empty()) return false;
    sets.push_back(std::move(set));
    return true;
}

std::vector<SpTclipSEGset> computeSectionSegments(SpTdbMODEL& model, const double* plane, SpTtolerances& tol,
                                                  std::vector<SpTrefHOLDER<SpTdbTOPent>>* clipSurfaces)
{
    std::vector<SpTclipSEGset> sets;
    ModelCut cut{model, plane, sets, tol, clipSurfaces, SpTdrawPATH()};
    // Top entities only: an instance's members are reached once, through the instance.
    for (int32_t i = 0; i < model.entities.count; ++i) cutEntity(model.entities.items[i], cut);
    return sets;
}

void releaseClipBodies(std::vector<SpTrefHOLDER<SpTdbTOPent>>& clipSurfaces)
{
    for (SpTrefHOLDER<SpTdbTOPent>& surface : clipSurfaces) removeAttribute(surface->attributes, kClipBody);
    clipSurfaces.clear();
}
