// The per-face export tessellation: the build on the pool, the face emitters, the refinement of
// the emitted triangles and the release.
#include "tessellation/ExportTessellation.h"

#include "algorithms/FaceTaskView.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/EdgeSplits.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/MeshClosing.h"
#include "tessellation/PartNumbers.h"
#include "tessellation/PolygonTriangles.h"
#include "tessellation/PoolChunks.h"
#include "tessellation/PoolLocks.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/StripCrossings.h"
#include "tessellation/TessellationSettings.h"
#include "tessellation/TriangleRefinement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kBodyContext = "oemtss";
constexpr const char* kFaceMesh = "oempts";

// What the two mesher callbacks of one face write into.
struct ExportTarget {
    SpTtessCONTEXT* context;
    SpTtessVERTEXarray* array;
    SpTedgeSPLITS* chordSplits;
    SpTmeshSPLITS* meshSplits;
};

template <class Visit>
void forEachFace(SpTdbBODY* body, Visit visit)
{
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (f.item()) visit(f.item());
}

template <class Visit>
void forEachEdgeOf(SpTdbFACE* face, Visit visit)
{
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            if (!u.item()->isVertexUse() && u.item()->edge()) visit(u.item()->edge());
}

bool notMeshed(const SpTdbFACE* face) { return face->brokenMark || face->degenerate; }

// Below this many starting grid points the threads cost more than they save: a few small faces,
// each waiting on a neighbour, wait again on a thread that must first wake.
constexpr int32_t kPoolGridPoints = 1000;
// Faces from which an export tessellation is freed on threads. The build's threads free the faces'
// grids and the edges' and vertices' points, which leaves the free the meshes and the edge samples:
// the threads' wake-ups, the list of parts they need and their frees into each other's heaps cost
// as much as they take over up to a few thousand faces (torus faces at 0.01: 576 free in 0.68-0.81
// ms here against 1.14-1.47 ms on threads, 2,304 in 3.6-5.0 against 4.1-6.1 ms; at 0.001: 576 in
// 1.2-1.7 against 1.7-2.3 ms, 2,304 in 6.5-8.8 against 6.6-8.4 ms).
constexpr int32_t kPoolFreeFaces = 2500;

// The points of the surface samplings the faces start from (each sampling is made here, on the
// calling thread, and found in the surface's cache by the face tasks).
int32_t startingGridPoints(SpTdbBODY* body, double size)
{
    int32_t n = 0;
    forEachFace(body, [&](SpTdbFACE* f) {
        if (notMeshed(f) || !f->surface) return;
        uint8_t reused = 0;
        if (const SpTmeshINFO* sampling = getSurfaceMeshInfo(f->surface, &reused, size)) n += sampling->pointCount();
    });
    return n;
}

int32_t gridPointCount(SpTdbFACE* face)
{
    int32_t n = 0;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            if (SpTdispPOINTarray* points = gridPointsOf(u.item())) n += points->count;
    return n;
}

bool hasCollapsedSide(const SpTsrfBDRYstat* status)
{
    if (!status) return false;
    for (int side = 0; side < 4; ++side)
        if (status->sideStatus[side] == kSideCollapsed) return true;
    return false;
}

SpTrefineCONTEXT refineContext(SpTfaceMESHER& mesher, SpTtessCONTEXT& context, SpTtolerances& tol, bool collapsed,
                               SpTedgeSPLITS* chordSplits, SpTmeshSPLITS* meshSplits)
{
    SpTrefineCONTEXT rc;
    rc.face = mesher.face;
    rc.surface = mesher.surface;
    rc.faceReversed = mesher.sense == 1;
    rc.sampling = mesher.sampling;
    const SpTsrfBDRYstat* status = boundaryStatus(*mesher.surface, tol);
    rc.planar = status && status->planar;
    rc.collapsed = collapsed;
    rc.context = &context;
    rc.tol = &tol;
    rc.bodySize = SpTdbBODY::largestExtent(mesher.face->getBody());
    rc.chordSplits = chordSplits;
    rc.meshSplits = meshSplits;
    rc.points = &mesher.evaluated;
    rc.budget = mesher.refineBudget;
    return rc;
}

// Refines the triangles from first on at the tessellation accuracy, with the surface's working
// accuracy lowered so that the searches resolve a fifth of it.
void refineNewTriangles(SpTfaceMESHER& mesher, SpTtessCONTEXT& context, SpTtessVERTEXarray& array,
                        SpTtolerances& tol, int32_t first, bool collapsed, SpTedgeSPLITS* chordSplits,
                        SpTmeshSPLITS* meshSplits)
{
    const double accuracy = context.refinementAccuracy();
    if (accuracy <= 0.0) return;
    const double r = tol.currentAccuracy(), E = mesher.surface->largestExtent();
    SpTtolBRACKET bracket(tol);
    bracket.pushAccuracy(r * E > 0.2 * accuracy && E > 0.0 ? 0.2 * accuracy / E : r);
    SpTrefineCONTEXT rc = refineContext(mesher, context, tol, collapsed, chordSplits, meshSplits);
    const int32_t end = array.usedCount();
    for (int32_t a = first; a + 2 < end; a += 3) refineFaceTriangle(rc, a, array, -1.0, 0);
}

// The record of a mesher vertex: its surface point and normal, or its boundary point's exact
// position, which makes neighbouring faces meet.
SpTtessVERTEX vertexRecord(SpTfaceMESHER& mesher, const SpTuvVERTEX& v, double samePlace)
{
    SpTtessVERTEX r;
    r.uv[0] = v.uv[0];
    r.uv[1] = v.uv[1];
    mesher.evaluated.pointNormalAt(*mesher.surface, v.uv[0], v.uv[1], r.point, r.normal);
    if (mesher.sense == 1)
        for (double& n : r.normal) n = -n;
    auto* source = static_cast<SpTdispBDRYpt*>(v.source);
    if (!source || (source->flags & kCellCorner)) return r;
    r.boundaryPoint = source;
    getBoundaryNodePoint(*source, r.point);
    // The two sides of a seam (or two faces) hold their own points at one place, found apart on
    // the curve down to the last bits: they take their group leader's position then.
    const SpTdispBDRYpt* leader = source->leader;
    double shared[3];
    if (leader && leader != source && getBoundaryNodePoint(*leader, shared) &&
        distanceSquared(shared, r.point, 3) <= samePlace * samePlace)
        std::copy(shared, shared + 3, r.point);
    return r;
}

// One boundary cell's kernel output: its corners' records and model places, each kernel vertex
// once, and its triangles as corner numbers.
struct CellFans {
    std::vector<SpTtessVERTEX> records;
    std::vector<SpTpolygonCORNER> corners;
    std::vector<int32_t> triangles;
    std::vector<size_t> ends;
    std::unordered_map<const SpTuvVERTEX*, int32_t> numbers;

    int32_t corner(SpTfaceMESHER& mesher, const SpTuvVERTEX& v, double samePlace)
    {
        const auto [at, added] = numbers.try_emplace(&v, int32_t(records.size()));
        if (!added) return at->second;
        const SpTtessVERTEX& r = records.emplace_back(vertexRecord(mesher, v, samePlace));
        SpTpolygonCORNER& c = corners.emplace_back();
        std::copy(r.uv, r.uv + 2, c.uv);
        std::copy(r.point, r.point + 3, c.xyz);
        placeCornerOnModel(r.boundaryPoint, c);
        return at->second;
    }
};

void appendTriangle(SpTtessVERTEXarray& array, const SpTtessVERTEX& a, const SpTtessVERTEX& b,
                    const SpTtessVERTEX& c)
{
    *array.append() = a;
    *array.append() = b;
    *array.append() = c;
}

void boundaryCallback(SpTfaceMESHER& mesher, SpTtolerances& tol, void* target)
{
    auto* t = static_cast<ExportTarget*>(target);
    emitBoundaryTriangles(mesher, *t->context, *t->array, tol, t->chordSplits, t->meshSplits);
}

void gridCallback(SpTfaceMESHER& mesher, SpTtolerances& tol, void* target)
{
    auto* t = static_cast<ExportTarget*>(target);
    emitInsideCellTriangles(mesher, *t->context, *t->array, tol, t->chordSplits, t->meshSplits);
}

// The mesher's ring copies of boundary points die with it: records that the closing pass reads
// later take copies from the body's context (one per point).
void keepBoundaryPoints(SpTtessVERTEXarray& array, SpTtessCONTEXT& context)
{
    std::unordered_map<const SpTdispBDRYpt*, SpTdispBDRYpt*> kept;
    for (int32_t i = 0; i < array.usedCount(); ++i) {
        SpTtessVERTEX& r = *array.at(i);
        if (!r.boundaryPoint) continue;
        SpTdispBDRYpt*& copy = kept[r.boundaryPoint];
        if (!copy) {
            copy = context.newPoint(true);
            *copy = *r.boundaryPoint;
            copy->next = nullptr;
            copy->leader = nullptr;
        }
        r.boundaryPoint = copy;
    }
}

// A record taken from a model edge that another face made: its point is the edge's, shared by
// both meshes, but its parameters and normal were that face's (a chamfer's normal at a corner of
// the cylinder beside it). This face's come from the edge's use on it.
struct Adoption {
    SpTdbFACE* face;
    SpTtolerances* tol;
    double own; // a record of this face lies this near its surface point
};

void adoptEdgeRecord(SpTtessVERTEX& r, void* context)
{
    const auto* a = static_cast<const Adoption*>(context);
    SpTgeomBSPLsrf& surface = *a->face->surface;
    double S[3];
    surface.evalDerivsAt(r.uv, 0, S, nullptr, false);
    if (distanceSquared(S, r.point, 3) <= a->own * a->own) return;
    SpTdbEDGE* edge = nullptr;
    const double t = boundaryPointEdgeParam(r.boundaryPoint, &edge);
    SpTdbEDGEuse* use = edge ? edge->findUseOnFace(a->face) : nullptr;
    double uv[2], foot[3], distance = 0.0;
    if (!use || findFaceUvOfEdgePoint(t, use, uv, foot, &distance, *a->tol) != 1) return;
    int degenerate = 0;
    surface.evalPointNormalRobust(uv[0], uv[1], S, r.normal, &degenerate);
    if (a->face->reversedSense == 1)
        for (double& n : r.normal) n = -n;
    r.uv[0] = uv[0];
    r.uv[1] = uv[1];
}

// Closes the face's mesh against the points its neighbours put on shared edges; the boundary
// points are then forgotten (the writers read only points and normals). With the body's splits
// they are the context's copies, still there: the model vertices the records stand at go to
// `vertices` for the weld when asked for.
void finishFaceMesh(SpTtessVERTEXarray& array, const SpTedgeSPLITS& chordSplits, SpTmeshSPLITS* meshSplits,
                    double accuracy, SpTdbFACE* face = nullptr, SpTtolerances* tol = nullptr,
                    std::vector<const SpTdbVERTEX*>* vertices = nullptr)
{
    Adoption adoption{face, tol, accuracy};
    SpTadoptHOOK adopt;
    if (face && face->surface && tol) adopt = {adoptEdgeRecord, &adoption};
    closeSplitEdges(array, chordSplits, meshSplits, face, adopt);
    dropDegenerateTriangles(array);
    if (vertices) *vertices = recordVertices(array);
    for (int32_t i = 0; i < array.usedCount(); ++i) array.at(i)->boundaryPoint = nullptr;
}

// The vertices of a body's faces and, per vertex, its faces still to close. A vertex's point is
// read by the meshing of its faces alone (their rings and their edges' points, made before): the
// closing that brings the count to naught frees it, on the pool's threads instead of the owner
// after the build.
class VertexClosing {
public:
    // Faces in their closing numbers' order, each before any task runs.
    void addFace(SpTdbFACE* face)
    {
        std::vector<int32_t> own;
        const auto add = [&](SpTdbVERTEX* v) {
            if (!v) return;
            bool added = false;
            own.push_back(numbers.add(v, int32_t(vertices.size()), added));
            if (added) vertices.push_back(v);
        };
        for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                SpTdbEDGEuse* use = u.item();
                if (use->isVertexUse()) add(use->vertex());
                else if (SpTdbEDGE* edge = use->edge()) add(edge->start), add(edge->end);
            }
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        ofFaces.insert(ofFaces.end(), own.begin(), own.end());
        firstOfFace.push_back(int32_t(ofFaces.size()));
    }
    // After the last face, before any task runs.
    void countFaces()
    {
        open.reset(new std::atomic<int32_t>[vertices.size()]);
        for (size_t v = 0; v < vertices.size(); ++v) open[v].store(0, std::memory_order_relaxed);
        for (const int32_t v : ofFaces) open[size_t(v)].fetch_add(1, std::memory_order_relaxed);
    }
    // Once for each face number, after that face's closing.
    void faceClosed(int32_t number)
    {
        for (int32_t k = firstOfFace[size_t(number)]; k < firstOfFace[size_t(number) + 1]; ++k) {
            const size_t v = size_t(ofFaces[size_t(k)]);
            if (open[v].fetch_sub(1, std::memory_order_acq_rel) == 1) clearVertexOwn(vertices[v]);
        }
    }

private:
    SpTpartNUMBERS numbers;
    std::vector<SpTdbVERTEX*> vertices;
    // The vertices of face n, each once: ofFaces from firstOfFace[n] to firstOfFace[n + 1].
    std::vector<int32_t> firstOfFace{0}, ofFaces;
    std::unique_ptr<std::atomic<int32_t>[]> open;
};

// The closing of a body's faces, each as soon as the edges it reads are gathered, on the thread
// that gathered the last of them: the faces in the order the splits were given them, and each
// closed face's array at its number, in that order for the weld.
struct BodyClosing {
    std::vector<SpTdbFACE*> faces;
    std::vector<SpTtessVERTEXarray*> arrays;
    SpTmeshSPLITS* splits;
    const SpTtolerances* tol;
    // Made with the plan, once the face count is known; each closed array's corners go in here.
    std::optional<SpTweldCORNERS> corners;
    VertexClosing vertices;
    // The edges' display points are the writer's too (its edge lines).
    bool keepEdgeLines = false;
    // The body's export accuracy (0: none).
    double accuracy = 0.0;
};

// An edge's display points are read by the meshing of its faces alone, all of which are done once
// one of them is closed: the closing of the face of the edge's first use frees them (one face, so
// that no two threads free one edge), on the pool's threads instead of the owner after the build.
void freeDisplayPointsOfEdgesFirstUsedBy(SpTdbFACE* face)
{
    forEachEdgeOf(face, [face](SpTdbEDGE* edge) {
        SpTdbEDGEuse *first = nullptr, *partner = nullptr;
        edge->getUses(first, partner);
        if (first && first->getFace() == face) clearEdgeOwn(edge);
    });
}

void closeFace(BodyClosing& closing, int32_t number)
{
    SpTdbFACE* face = closing.faces[size_t(number)];
    SpTtessVERTEXarray* array = getExportMesh(face);
    std::vector<const SpTdbVERTEX*> vertices;
    if (array) {
        // The searches push onto their tolerances: each task works on its own.
        SpTtolerances own(*closing.tol);
        finishFaceMesh(*array, *closing.splits->ofFace(face), closing.splits, closing.accuracy, face, &own, &vertices);
        closing.splits->releaseFace(face);
        closing.arrays[size_t(number)] = array;
    }
    closing.corners->add(size_t(number), array, vertices, face);
    if (!closing.keepEdgeLines) freeDisplayPointsOfEdgesFirstUsedBy(face);
    closing.vertices.faceClosed(number);
}

// After a face is meshed (or found not to be): the edges it completes are gathered and the faces
// they complete closed, here.
void closeWhatTheFaceCompletes(BodyClosing& closing, const SpTdbFACE* face)
{
    std::vector<int32_t> ready;
    closing.splits->faceMeshed(face, ready);
    for (const int32_t number : ready) closeFace(closing, number);
}

// What the face tasks of a body's build share, found on the body while they run: one attribute
// for the body instead of an argument list made, attached and freed for each face.
constexpr const char* kFaceRun = "oemrun";

struct BodyFaceRun {
    SpTworkPOOL* pool;
    const SpTtolerances* tol;
    double size;
    SpTmeshSPLITS* splits;
    SpTrefineBUDGET* budget;
    BodyClosing* closing;
};

// Shows the run on the body for as long as the scheduler runs its faces, also when a task's
// failure ends the run early.
class FaceRunOnBody {
public:
    FaceRunOnBody(SpTdbBODY* body, const BodyFaceRun& run) : body(body)
    {
        addAttribute(body->attributes, kFaceRun, kAttriPointer,
                     SpTattriVALUE::ofPointer(const_cast<BodyFaceRun*>(&run)));
    }
    ~FaceRunOnBody() { removeAttribute(body->attributes, kFaceRun); }
    FaceRunOnBody(const FaceRunOnBody&) = delete;
    FaceRunOnBody& operator=(const FaceRunOnBody&) = delete;

private:
    SpTdbBODY* body;
};

void attachFaceMesh(SpTdbFACE* face, SpTtessVERTEXarray* array)
{
    removeAttribute(face->attributes, kFaceMesh);
    addAttribute(face->attributes, kFaceMesh, kAttriPointer, SpTattriVALUE::ofPointer(array));
}

} // namespace

bool isPoleTriangle(const SpTdispBDRYpt* p, const SpTdispBDRYpt* q, const SpTdispBDRYpt* r)
{
    auto samePole = [](const SpTdispBDRYpt* a, const SpTdispBDRYpt* b) {
        if (!a || !b) return false;
        if ((a->isGridPoint() && !boundaryPointVertexUse(a)) || (b->isGridPoint() && !boundaryPointVertexUse(b)))
            return false;
        SpTdbEDGEuse *ua = boundaryPointVertexUse(a), *ub = boundaryPointVertexUse(b);
        SpTdbVERTEX *va = boundaryPointVertex(a), *vb = boundaryPointVertex(b);
        if (ua && ua == ub) return true;
        if (ua && vb && ua->vertex() == vb) return true;
        if (ub && va && ub->vertex() == va) return true;
        return va && va == vb;
    };
    return samePole(p, q) || samePole(q, r) || samePole(r, p);
}

bool emitBoundaryTriangles(SpTfaceMESHER& mesher, SpTtessCONTEXT& context, SpTtessVERTEXarray& array,
                           SpTtolerances& tol, SpTedgeSPLITS* chordSplits, SpTmeshSPLITS* meshSplits)
{
    if (!mesher.surface) return false;
    const bool collapsed = hasCollapsedSide(boundaryStatus(*mesher.surface, tol));
    const double samePlace = samePlaceOf(mesher.face, tol);
    // The cell's corners, each kernel vertex once, and its polygons' fans counter-clockwise in uv,
    // each polygon's run of them ending at its end.
    CellFans cell;
    while (mesher.kernel.nextUvPolygon()) {
        int32_t first = -1, previous = -1, count = 0;
        while (SpTuvVERTEX* v = mesher.kernel.nextUvPolygonVertex()) {
            const int32_t k = cell.corner(mesher, *v, samePlace);
            if (count++ == 0) first = k;
            else if (count == 2) previous = k;
            else if (!collapsed || !isPoleTriangle(cell.records[size_t(first)].boundaryPoint,
                                                   cell.records[size_t(previous)].boundaryPoint,
                                                   cell.records[size_t(k)].boundaryPoint)) {
                cell.triangles.insert(cell.triangles.end(), {first, previous, k});
                previous = k;
            }
        }
        cell.ends.push_back(cell.triangles.size());
    }
    if (!mesher.planar) turnEdgeTriangles(cell.corners, cell.triangles);
    size_t from = 0;
    for (const size_t end : cell.ends) {
        const int32_t start = array.usedCount();
        for (size_t t = from; t < end; t += 3) {
            const SpTtessVERTEX &a = cell.records[size_t(cell.triangles[t])], &b = cell.records[size_t(cell.triangles[t + 1])],
                                &c = cell.records[size_t(cell.triangles[t + 2])];
            if (mesher.sense == 1)
                appendTriangle(array, a, c, b);
            else
                appendTriangle(array, a, b, c);
        }
        from = end;
        if (array.usedCount() - start < 3) {
            array.truncate(start);
            continue;
        }
        refineNewTriangles(mesher, context, array, tol, start, collapsed, chordSplits, meshSplits);
    }
    return false;
}

void emitInsideCellTriangles(SpTfaceMESHER& mesher, SpTtessCONTEXT& context, SpTtessVERTEXarray& array,
                             SpTtolerances& tol, SpTedgeSPLITS* chordSplits, SpTmeshSPLITS* meshSplits)
{
    SpTfaceGRID* grid = mesher.grid;
    if (!grid || grid->vCount() < 2 || !mesher.surface) return;
    const double *u = grid->params(0), *v = grid->params(1);
    const double samePlace = samePlaceOf(mesher.face, tol);
    std::vector<SpTtessVERTEX> strip;
    std::vector<SpTdispBDRYpt*> onLine[2];
    for (int32_t row = 0; row + 1 < grid->vCount(); ++row) {
        gridVerticesOnLine(*grid, row, onLine[0]);
        gridVerticesOnLine(*grid, row + 1, onLine[1]);
        SpTstripWALKER walker(grid, row);
        while (walker.nextStripRun()) {
            const int32_t start = array.usedCount();
            strip.clear();
            int32_t column = 0;
            int upper = 0;
            while (walker.nextStripVertex(&column, &upper)) {
                SpTuvVERTEX at;
                at.uv[0] = u[column];
                at.uv[1] = v[row + upper];
                at.source = onLine[upper][size_t(column)];
                strip.push_back(vertexRecord(mesher, at, samePlace));
            }
            // Upper and lower lines alternate: (A0, B0, A1), (A1, B0, B1), ... counter-clockwise,
            // the middle two swapped for a reversed face.
            for (size_t k = 2; k < strip.size(); ++k) {
                const bool swap = (k % 2 == 1) != (mesher.sense == 1);
                appendTriangle(array, strip[swap ? k - 1 : k - 2], strip[swap ? k - 2 : k - 1], strip[k]);
            }
            if (array.usedCount() - start < 3) {
                array.truncate(start);
                continue;
            }
            refineNewTriangles(mesher, context, array, tol, start, false, chordSplits, meshSplits);
        }
    }
}

SpTtessVERTEXarray* getExportMesh(const SpTdbFACE* face)
{
    return face ? static_cast<SpTtessVERTEXarray*>(findAttribute(face->attributes, kFaceMesh).p) : nullptr;
}

void buildExportMesh(SpTdbFACE* face, SpTtolerances& tol, double, SpTworkPOOL* pool, SpTmeshSPLITS* meshSplits,
                     SpTrefineBUDGET* budget)
{
    if (!face || notMeshed(face)) return;
    SpTdbBODY* body = face->getBody();
    auto* context = body ? static_cast<SpTtessCONTEXT*>(findAttribute(body->attributes, kBodyContext).p) : nullptr;
    SpTfaceGRID* grid = faceGridOf(face);
    const int32_t nu = grid ? grid->uCount() : 2, nv = grid ? grid->vCount() : 2;
    // A face of a body run spends the body's budget; its own is made only without one (made, it
    // fails the write at once when the face's grid is too large to refine).
    std::optional<SpTrefineBUDGET> own;
    if (!budget)
        own.emplace(2 * int64_t(nu - 1) * (nv - 1) + gridPointCount(face), SpTdbBODY::largestExtent(body),
                    context ? context->refinementAccuracy() : tessellationSettings.tessellationAccuracy);
    auto* array = new SpTtessVERTEXarray(SpTtessVERTEXarray::blockSizeFor(gridPointCount(face), nu, nv));
    attachFaceMesh(face, array);
    {
        // Tasks advance the meter under the data lock: the meter is not safe for two threads.
        SpTdataLOCK lock(pool);
        progressMeter.advance(1);
    }
    if (!context) return;
    SpTedgeSPLITS ownSplits;
    SpTedgeSPLITS* chordSplits = meshSplits ? meshSplits->ofFace(face) : nullptr;
    ExportTarget target{context, array, chordSplits ? chordSplits : &ownSplits, meshSplits};
    // A neighbour meshed before takes the points this adds from the closing's gathering.
    if (grid && grid->sampling()) refineStripCrossings(face, *grid->sampling(), *context, tol);
    {
        SpTfaceMESHER mesher;
        mesher.initFaceMesher(face, boundaryCallback, gridCallback, &target, tol, true);
        mesher.refineBudget = budget ? budget : &*own;
        mesher.meshBoundaryCells(false, tol);
        if (meshSplits) keepBoundaryPoints(*array, *context);
    }
    dropDegenerateTriangles(*array);
    // With the body's splits the closing waits until the faces across the edges are meshed too.
    if (meshSplits) meshSplits->noteEdgePoints(face, *array);
    else finishFaceMesh(*array, ownSplits, nullptr, std::max(0.0, context->refinementAccuracy()));
}

void exportFaceTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    SpTdbBODY* body = face->getBody();
    const auto* run = body ? static_cast<const BodyFaceRun*>(findAttribute(body->attributes, kFaceRun).p) : nullptr;
    if (!run) {
        finishFaceTask(nullptr, face);
        return;
    }
    SpTtolerances own(*run->tol);
    buildExportMesh(face, own, run->size, run->pool, run->splits, run->budget);
    // The neighbours may start before this thread goes on to what the face completes.
    finishFaceTask(run->pool, face);
    if (run->closing) closeWhatTheFaceCompletes(*run->closing, face);
    // The face's grid and its uses' grid points were read by its own meshing alone: freed here, on
    // the pool's threads, instead of by the owner after the build.
    clearFaceOwn(face);
}

namespace {

// The meshes of each closed shell of the body.
std::vector<std::vector<SpTtessVERTEXarray*>> closedShellArrays(SpTdbBODY* body)
{
    std::vector<std::vector<SpTtessVERTEXarray*>> shells;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();) {
        if (!s.item() || !s.item()->isClosed()) continue;
        std::vector<SpTtessVERTEXarray*>& arrays = shells.emplace_back();
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (SpTtessVERTEXarray* array = getExportMesh(f.item())) arrays.push_back(array);
    }
    return shells;
}

// At the corners' exact places: a writer of ten digits writes two places apart that single
// precision takes for one.
bool closedShellMayBeOpen(SpTdbBODY* body)
{
    for (const std::vector<SpTtessVERTEXarray*>& shell : closedShellArrays(body))
        if (meshMayBeOpen(shell, true)) return true;
    return false;
}

// Faces whose rings keep every point of their edges meet without the gathering of the points a
// neighbour skipped; the weld and the closing then finish each closed shell as the full build does.
// False, with the meshes left for the caller to free, when a closed shell stays open that way.
bool buildPlainMeshes(SpTdbBODY* body, SpTtessCONTEXT& context, SpTtolerances& tol, double size, SpTworkPOOL& pool,
                      SpTrefineBUDGET& budget, int64_t* closingFound)
{
    SpTgridPASS grids(body, context, tol, size);
    if (body->getSingleFace()) {
        grids.finish();
        forEachFace(body, [&](SpTdbFACE* f) {
            buildExportMesh(f, tol, size, nullptr, nullptr, &budget);
            clearFaceOwn(f);
        });
    } else {
        SpTgridREADYfaces faces(body, grids);
        faces.markAllPending();
        const BodyFaceRun run{&pool, &tol, size, nullptr, &budget, nullptr};
        const FaceRunOnBody shown(body, run);
        if (!pool.isEnabled()) pool.setEnabled(true);
        pool.runFaceTasks(faces, exportFaceTask, nullptr, 0);
        grids.finish();
        pool.setEnabled(false);
    }
    forEachFace(body, [](SpTdbFACE* f) { f->taskState = 0; });
    // Most bodies' shells close as meshed: the weld's sort is spent only on one that does not.
    if (closedShellMayBeOpen(body)) {
        std::vector<SpTtessVERTEXarray*> arrays;
        forEachFace(body, [&](SpTdbFACE* f) {
            if (SpTtessVERTEXarray* array = getExportMesh(f)) arrays.push_back(array);
        });
        pool.setEnabled(true);
        weldCoincidentCorners(arrays, cornerWeldDistance(body), &pool);
        pool.setEnabled(false);
        for (const std::vector<SpTtessVERTEXarray*>& shell : closedShellArrays(body))
            if (closeOpenSides(shell, closingFound).count > 0) return false;
    }
    closeBodyShellMeshes(body, closingFound);
    return true;
}

// With no accuracy set the meshes are the display's, whose grids follow each surface's own extent:
// on a thin piece of a large curved face (a small cap of a sphere, a slice of a torus) the chords
// lie under the face by a fair share of the piece's thickness, 1 to 4.5 % of its volume. Where the
// chords' estimated volume passes kVolumeShare of the body's, the body is meshed again at the
// accuracy that brings that under kVolumeTarget (refined chords lie a quarter to the whole of it
// under the face); other bodies keep the display's triangles.
constexpr double kVolumeShare = 0.008;
constexpr double kVolumeTarget = 0.008;

// The accuracy a body's closed shells need for their volume; 0 when the meshes do as they are.
double accuracyForVolume(const std::vector<std::vector<SpTtessVERTEXarray*>>& shells, double size)
{
    double volume = 0.0;
    SpTshellSAG sag;
    for (const std::vector<SpTtessVERTEXarray*>& shell : shells) {
        volume += shellVolume(shell).volume;
        const SpTshellSAG own = shellSag(shell);
        sag.volume += own.volume;
        sag.curvedArea += own.curvedArea;
        sag.largest = std::max(sag.largest, own.largest);
    }
    if (!(volume > 0.0) || !(sag.curvedArea > 0.0) || std::fabs(sag.volume) <= kVolumeShare * volume) return 0.0;
    // A millionth of the size: searches below it would report their own stops as gaps.
    const double accuracy = std::max(kVolumeTarget * volume / sag.curvedArea, 1e-6 * size);
    return accuracy < sag.largest ? accuracy : 0.0;
}

// The build at one accuracy (0: the display's grids, unrefined). False when a quiet budget ran
// out: the meshes are then whatever the refinement reached.
bool buildAtAccuracy(SpTdbBODY* body, double size, SpTtolerances& tol, const SpTexportBUILD& build, double accuracy,
                     bool quiet)
{
    // A body freed after its last build holds nothing: a check that only reads costs less than the
    // free's walk (0.09 against 0.11-0.15 ms on a clean torus of 256 faces).
    if (holdsExportTessellation(body)) freeExportTessellation(body);
    const int32_t gridPoints = startingGridPoints(body, size);
    SpTworkPOOL pool(build.threads && tessellationSettings.useThreads && gridPoints >= kPoolGridPoints);
    // The tasks here run on any thread: the owner takes some while it waits, which starts each
    // pass at once and ends the weld's short ones without a wake-up.
    pool.setOwnerHelps(true);
    // The body's grid cells, two triangles each, stand for the triangles it starts from.
    SpTrefineBUDGET budget(2 * int64_t(gridPoints), size, accuracy, quiet);
    auto* context = new SpTtessCONTEXT(40, &pool);
    context->gridAccuracy = std::max(0.0, accuracy);
    addAttribute(body->attributes, kBodyContext, kAttriPointer, SpTattriVALUE::ofPointer(context));
    if (build.plain && !(accuracy > 0.0)) {
        if (buildPlainMeshes(body, *context, tol, size, pool, budget, build.closingFound)) {
            context->detachPool();
            return true;
        }
        // The full build, which gathers the points neighbours skip, closes what this left open.
        context->detachPool();
        SpTexportBUILD full = build;
        full.plain = false;
        return buildAtAccuracy(body, size, tol, full, accuracy, quiet);
    }
    SpTmeshSPLITS splits;
    BodyClosing closing{{}, {}, &splits, &tol, {}, {}, build.keepEdgeLines, std::max(0.0, accuracy)};
    // The splits' records and the closing's plan read the topology alone: made while the threads
    // build the grids.
    SpTgridPASS grids(body, *context, tol, size);
    forEachFace(body, [&](SpTdbFACE* f) {
        splits.addFace(f);
        closing.faces.push_back(f);
        closing.vertices.addFace(f);
        forEachEdgeOf(f, [&](SpTdbEDGE* e) { splits.addEdge(e); });
    });
    closing.arrays.assign(closing.faces.size(), nullptr);
    closing.vertices.countFaces();
    // The body's extent is filled here, once: the face tasks read it cached. The weld takes one
    // place within a ten-millionth of the body's size: above the hair that two routes to one point
    // (an edge end reached from the edge and from the surface) leave between them, and below the
    // corners a fine accuracy puts on small features (a threaded screw at 0.001 has corners a few
    // millionths of its size apart, which a wider weld folds over).
    closing.corners.emplace(closing.faces.size(), cornerWeldDistance(body));
    if (body->getSingleFace()) {
        grids.finish();
        forEachFace(body, [&](SpTdbFACE* f) {
            buildExportMesh(f, tol, size, nullptr, &splits, &budget);
            closeWhatTheFaceCompletes(closing, f);
            clearFaceOwn(f);
        });
    } else {
        // The faces start while the last grids are still made, each once what it reads is.
        SpTgridREADYfaces faces(body, grids);
        faces.markAllPending();
        const BodyFaceRun run{&pool, &tol, size, &splits, &budget, &closing};
        const FaceRunOnBody shown(body, run);
        // Not switched while the grids' tasks read the switch (a pool left off has none running).
        if (!pool.isEnabled()) pool.setEnabled(true);
        pool.runFaceTasks(faces, exportFaceTask, nullptr, 0);
        grids.finish();
        pool.setEnabled(false);
    }
    // From here on every pass runs on the pool, each in runs of several items.
    pool.setEnabled(true);
    // Whatever the faces did not complete (none, unless a face was not given to its task).
    std::vector<int32_t> rest;
    splits.gatherTheRest(&pool, rest);
    forEachChunk(&pool, rest.size(), chunkLength(&pool, rest.size(), 1), [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) closeFace(closing, rest[r]);
    });
    std::vector<SpTtessVERTEXarray*> arrays;
    for (SpTtessVERTEXarray* array : closing.arrays)
        if (array) arrays.push_back(array);
    weldCoincidentCorners(arrays, *closing.corners, &pool);
    pool.setEnabled(false);
    // The welded corners are the written ones: a side one face left open against its neighbour
    // is closed at them, whatever path of the meshing let it through.
    closeBodyShellMeshes(body, build.closingFound);
    forEachFace(body, [](SpTdbFACE* f) { f->taskState = 0; });
    // The pool ends with this call; the context stays with the body.
    context->detachPool();
    return !budget.ranOut();
}

} // namespace

void buildExportTessellation(SpTdbBODY* body, double size, SpTtolerances& tol, const SpTexportBUILD& build)
{
    if (!body) return;
    const double setting = tessellationSettings.tessellationAccuracy;
    buildAtAccuracy(body, size, tol, build, setting, false);
    if (setting > 0.0) return;
    const double accuracy = accuracyForVolume(closedShellArrays(body), size);
    if (!(accuracy > 0.0)) return;
    // The user set no accuracy: the refinement's gap lines and warnings would speak of one.
    const SpTquietREFINEMENT quiet;
    if (buildAtAccuracy(body, size, tol, build, accuracy, true)) return;
    buildAtAccuracy(body, size, tol, build, 0.0, false);
}

namespace {

// A body of many faces frees on threads; a smaller one costs less freed here than threads cost to
// call.
bool freesOnThreads(SpTdbBODY* body)
{
    return tessellationSettings.useThreads && body->countFaces() >= kPoolFreeFaces;
}

} // namespace

bool holdsExportTessellation(SpTdbBODY* body)
{
    SpTresultHELD held;
    held.face = [](const SpTdbFACE* f) { return findAttributeNode(f->attributes, kFaceMesh) != nullptr; };
    held.edge = holdsEdgeSamples;
    return holdsTessellation(body, held);
}

void freeExportTessellation(SpTdbBODY* body)
{
    if (!body) return;
    SpTworkPOOL pool(freesOnThreads(body));
    pool.setOwnerHelps(true);
    SpTresultEXTRAS extras;
    extras.face = [](SpTdbFACE* f) {
        delete getExportMesh(f);
        removeAttribute(f->attributes, kFaceMesh);
    };
    extras.edge = freeEdgeSamples;
    // The driver's result and the context on "oemtss" go with it.
    clearBodyTessellation(body, &pool, extras);
}
