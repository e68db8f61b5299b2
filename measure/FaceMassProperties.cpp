// The face integration driver: planar faces along their loops; curved faces along their loops'
// p-curves where these close in the parameter plane, others by the face mesher's cells and
// boundary triangles recorded (under one lock unless the face scheduler keeps neighbouring
// faces apart), then integrated without it.
#include "measure/FaceMassProperties.h"
#include "measure/ExtremeCandidates.h"
#include "measure/MassIntegration.h"
#include "measure/PlanarFaceIntegration.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/FaceIntegration.h"
#include "algorithms/LoopIntegration.h"
#include "algorithms/PcurveProjection.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "measure/SpTtwodEVALobj.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/TopologyHooks.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/GridCells.h"
#include "tessellation/SpTfaceGRID.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace {

// Building a ring relinks the curve points of its edges, which the face across them shares:
// faces integrated side by side without the face scheduler take this lock.
std::mutex ringLock;

// Where a ring point lies on its loop: the use whose chain it is on and, when known, the parameter.
struct RingPlace {
    SpTdbEDGEuse* use = nullptr;
    double t = 0.0;
    bool onUse = false;
};

struct Triangle {
    integrationVertex v[3];
    SpTdbEDGEuse* uses[3] = {nullptr, nullptr, nullptr};
    double xyz[3][3];
};

struct MeshRecord {
    SpTdbFACE* face = nullptr;
    // Flat mode sums the triangles' 3-D corners; the curved one integrates over their uv.
    bool flat = false;
    std::unordered_map<const SpTdispBDRYpt*, RingPlace> places;
    std::vector<Triangle> triangles;
    std::vector<std::array<double, 4>> cells; // u0, u1, v0, v1
};

void placeRingPoints(SpTfaceMESHER& mesher, MeshRecord& record, SpTtolerances& tol)
{
    for (int32_t k = 0; k < mesher.loopCount(); ++k) {
        SpTdispBDRYpt* ring = mesher.ringOf(k);
        SpTdbEDGEuse* use = nullptr;
        // Counted once: the count walks the whole ring.
        const int32_t length = mesher.ringLength(k);
        int32_t n = 0;
        for (SpTdispBDRYpt* p = ring; p && n < length; p = p->next, ++n) {
            RingPlace place;
            if (p->ringUse) {
                use = p->ringUse; // a loop vertex: the chain's start (or the previous chain's end)
            } else if (p->isGridPoint() && p->owner == use) {
                place.t = p->useParam;
                place.onUse = true;
            } else if (p->kind() == kCurvePoint && use && !use->isVertexUse()) {
                // The ring builder found it on this use's chain.
                place.onUse = !std::isnan(p->useParam);
                if (place.onUse) place.t = p->useParam;
            } else if (p->isGridPoint() && use && !use->isVertexUse()) {
                // The partner face's grid points: from their edge parameter, as the mesher finds
                // them when this use is their use's partner.
                double uv[2];
                int piece = 0;
                const auto* owner = static_cast<SpTdbEDGEuse*>(p->owner);
                const int code = owner && owner->getPartner() == use
                                     ? mesher.partnerUVs.find(*p, uv, &place.t, tol)
                                     : findPcurveUvOfEdgePoint(p->edgeParam, use, uv, tol, &place.t, &piece);
                place.onUse = code == 1;
            }
            place.use = use;
            record.places[p] = place;
        }
    }
}

// The use the side from a to b runs along, or null: b must follow a on its ring (points passed
// on the way lie at a or b), both on one use or b at the use's end.
SpTdbEDGEuse* sideUse(const SpTuvVERTEX& a, const SpTuvVERTEX& b, SpTfaceMESHER& mesher, MeshRecord& record,
                      SpTtolerances& tol)
{
    auto* A = static_cast<const SpTdispBDRYpt*>(a.source);
    auto* B = static_cast<const SpTdispBDRYpt*>(b.source);
    auto pa = record.places.find(A), pb = record.places.find(B);
    if (pa == record.places.end() || pb == record.places.end() || !pa->second.use) return nullptr;
    if (pb->second.use != pa->second.use && !B->ringUse) return nullptr;
    if (A->next != B) {
        bool touchesVertex = false;
        if (!mesher.sampling ||
            !ringStaysNear(*A, B, a.uv, b.uv, *mesher.sampling, mesher.face, tol, &touchesVertex, &mesher.partnerUVs))
            return nullptr;
    }
    return pa->second.use;
}

integrationVertex vertexOf(const SpTuvVERTEX& x, const MeshRecord& record)
{
    integrationVertex v;
    v.u = x.uv[0];
    v.v = x.uv[1];
    auto* P = static_cast<const SpTdispBDRYpt*>(x.source);
    auto found = record.places.find(P);
    if (found != record.places.end() && found->second.onUse) {
        v.t = found->second.t;
        v.flags = kOnUse;
    }
    return v;
}

void recordBoundary(SpTfaceMESHER& mesher, SpTtolerances& tol, void* context)
{
    auto& record = *static_cast<MeshRecord*>(context);
    std::vector<SpTuvVERTEX*> polygon;
    while (mesher.kernel.nextUvPolygon()) {
        polygon.clear();
        while (SpTuvVERTEX* v = mesher.kernel.nextUvPolygonVertex()) polygon.push_back(v);
        for (size_t k = 2; k < polygon.size(); ++k) {
            const SpTuvVERTEX* corner[3] = {polygon[0], polygon[k - 1], polygon[k]};
            Triangle t;
            for (int i = 0; i < 3; ++i) {
                t.v[i] = vertexOf(*corner[i], record);
                t.uses[i] = sideUse(*corner[i], *corner[(i + 1) % 3], mesher, record, tol);
                if (record.flat) mesher.vertexPoint(*corner[i], t.xyz[i]);
            }
            // A side on a use ending at the next vertex reads its end from the chain, not from
            // the parameter the vertex has on its own use.
            for (int i = 0; i < 3; ++i) {
                const integrationVertex& next = t.v[(i + 1) % 3];
                if (t.uses[i] && (next.flags & kOnUse) &&
                    record.places[static_cast<const SpTdispBDRYpt*>(corner[(i + 1) % 3]->source)].use != t.uses[i])
                    t.uses[i] = nullptr;
            }
            record.triangles.push_back(t);
        }
    }
}

void recordCells(SpTfaceMESHER& mesher, SpTtolerances&, void* context)
{
    auto& record = *static_cast<MeshRecord*>(context);
    forEachGridCell(mesher.grid,
                    [&](double u0, double u1, double v0, double v1) { record.cells.push_back({u0, u1, v0, v1}); });
}

// A face the face scheduler runs (task state 1) has no neighbour running: its rings need no lock,
// which would otherwise hold every other face's meshing back for the length of this one's.
bool runByFaceScheduler(const SpTdbFACE& face)
{
    return std::atomic_ref<int64_t>(const_cast<int64_t&>(face.taskState)).load(std::memory_order_acquire) == 1;
}

void meshFace(SpTdbFACE& face, MeshRecord& record, SpTtolerances& tol)
{
    std::unique_lock<std::mutex> guard(ringLock, std::defer_lock);
    if (!runByFaceScheduler(face)) guard.lock();
    SpTfaceMESHER mesher;
    mesher.initFaceMesher(&face, recordBoundary, recordCells, &record, tol);
    placeRingPoints(mesher, record, tol);
    mesher.meshBoundaryCells(false, tol);
}

std::unique_ptr<SpTtwodEVALobj> makeEvaluator(int quantity, SpTdbFACE& face, SpTgeomBSPLsrf* surface, double x,
                                              double* out)
{
    switch (quantity) {
    case 0: return std::make_unique<SpTsrfAREAeval>(surface, x, out);
    case 1: return std::make_unique<SpTintegVOLUMEeval>(surface, x, face.reversedSense != 0, out);
    case 2: return std::make_unique<SpTsrfCENTROIDeval>(surface, x, out);
    case 4: return std::make_unique<SpTintegCENTROIDeval>(surface, x, face.reversedSense != 0, out);
    case 7: return std::make_unique<SpTintegINERTIAeval>(surface, x, face.reversedSense != 0, out);
    default: return nullptr;
    }
}

void addFlat(SpTtwodEVALobj& evaluator, const double* P0, const double* P1, const double* P2)
{
    const double a[3] = {P1[0] - P0[0], P1[1] - P0[1], P1[2] - P0[2]};
    const double b[3] = {P2[0] - P0[0], P2[1] - P0[1], P2[2] - P0[2]};
    evaluator.addTriangle(a, b, P0);
}

void integrateFlat(MeshRecord& record, SpTtwodEVALobj& evaluator, SpTgeomBSPLsrf& surface,
                   const SpTviewMATRIX* matrix)
{
    for (Triangle& t : record.triangles) {
        if (matrix)
            for (auto& p : t.xyz) matrix->transformPoint(p);
        addFlat(evaluator, t.xyz[0], t.xyz[1], t.xyz[2]);
    }
    for (const auto& c : record.cells) {
        double P[4][3];
        const double uv[4][2] = {{c[0], c[2]}, {c[1], c[2]}, {c[0], c[3]}, {c[1], c[3]}};
        for (int k = 0; k < 4; ++k) {
            surface.evalDerivs(uv[k][0], uv[k][1], 0, P[k], nullptr, false);
            if (matrix) matrix->transformPoint(P[k]);
        }
        addFlat(evaluator, P[0], P[1], P[2]);
        addFlat(evaluator, P[3], P[2], P[1]);
    }
}

void integrateCurved(MeshRecord& record, SpTtwodEVALobj& evaluator, SpTdbFACE& face, SpTtolerances& tol)
{
    SpTintegrandSET set;
    set.count = evaluator.count;
    set.evaluate = SpTtwodEVALobj::evaluate;
    set.context = &evaluator;
    set.surface = evaluator.surface;
    faceIntegrator integrator(set, evaluator.tolerance, evaluator.uPoints, evaluator.vPoints, tol);
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            if (u.item()->isStraightPcurveChain()) integrator.straightUses.insert(u.item());
    for (const auto& c : record.cells) {
        const double uRange[2] = {c[0], c[1]}, vRange[2] = {c[2], c[3]};
        integrator.integrateRectangle(uRange, vRange);
    }
    double part[faceIntegrator::kMaxValues];
    for (const Triangle& t : record.triangles) {
        integrator.depth = 0;
        integrator.integrateFaceTriangle(t.v, t.uses, DBL_MAX, part);
        for (int k = 0; k < set.count; ++k) integrator.sums[k] += part[k];
    }
    for (int k = 0; k < set.count; ++k) evaluator.sums[k] += integrator.sums[k];
}

// The accuracy of a face integrated along its loops, relative to the caller's scale (the cell
// tolerance over the current accuracy): fine enough that a face measures the same whichever
// command asks and a body's figure is the sum of its faces'.
constexpr double kLoopAccuracy = 1e-9;

// Whether the surface points of the use's p-curves lie farther than limit from its edge curve
// (sampled). The edge point at the same share of the use's range bounds a sample's distance from
// above: p-curves made along their edges need no search.
bool pcurveStrays(SpTdbEDGEuse& use, SpTgeomBSPLsrf& surface, double limit, SpTtolerances& tol)
{
    constexpr int kSamples = 8;
    SpTgeomBSPLcrv& edge = *use.edge()->curve;
    const double mesh = surface.largestExtent();
    const double t0 = use.pcurveStartParam(), span = use.pcurveEndParam() - t0;
    const double e0 = edge.rangeStart(), e1 = edge.rangeEnd();
    for (SpTpLiter<SpTgeomBSPLcrv> c(use.pcurves); c.advance();) {
        SpTgeomBSPLcrv& pc = *c.item();
        for (int k = 0; k <= kSamples; ++k) {
            double uv[4], P[12], C[3], t = 0.0, foot[3], distance = -1.0;
            const double s = pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * k / kSamples;
            pc.evalDerivs(s, 0, uv, false, false);
            surface.evalDerivs(uv[0], uv[1], 0, P, nullptr, false);
            const double share = span > 0.0 ? std::clamp((s - t0) / span, 0.0, 1.0) : 0.0;
            edge.evalDerivs(use.sense == 1 ? e1 - share * (e1 - e0) : e0 + share * (e1 - e0), 0, C, false, false);
            if (std::hypot(P[0] - C[0], P[1] - C[1], P[2] - C[2]) <= limit) continue;
            closestPoint(edge, P, &t, foot, &distance, tol, mesh);
            if (distance > limit) return true;
        }
    }
    return false;
}

// P-curves that stray from their edges (a file's, off by more than its tolerance) bound another
// region than the edges do, and other readers take the edges': such a face is integrated along
// every edge projected onto the surface, unless an edge lies off the surface, where the p-curves
// say more of the face than its projection would.
class EdgeProjections {
public:
    // Edges within this share of the surface's size lie on it.
    static constexpr double kOnSurface = 1e-3;

    EdgeProjections(SpTdbFACE& face, SpTtolerances& tol)
    {
        SpTgeomBSPLsrf& surface = *face.surface;
        const double size = surface.largestExtent();
        // Well below what the area's digits would show.
        const double limit = 1e-6 * size;
        bool stray = false;
        forEachEdgeUse(face, [&](SpTdbEDGEuse& use) { stray = stray || pcurveStrays(use, surface, limit, tol); });
        if (!stray) return;
        bool complete = true;
        forEachEdgeUse(face, [&](SpTdbEDGEuse& use) {
            if (!complete) return;
            SpTrefHOLDER<SpTgeomBSPLcrv> copy = SpTrefHOLDER<SpTgeomBSPLcrv>::adopt(new SpTgeomBSPLcrv(*use.edge()->curve));
            if (use.sense == 1) copy->reverse();
            SpTrefARRAY<SpTgeomBSPLcrv> pieces;
            double error = -1.0;
            computePcurveOnSurface(*copy, surface, 0.1 * limit, size, pieces, tol, &error, false, nullptr, true);
            complete = complete && pieces.count > 0 && error >= 0.0 && error <= kOnSurface * size;
            std::vector<SpTgeomBSPLcrv*>& own = map[&use];
            for (int32_t i = 0; i < pieces.count; ++i) {
                held.emplace_back(pieces[i]);
                own.push_back(pieces[i]);
            }
        });
        if (!complete) map.clear();
    }
    EdgeProjections(const EdgeProjections&) = delete;
    EdgeProjections& operator=(const EdgeProjections&) = delete;
    const PcurveSubstitutes* substitutes() const { return map.empty() ? nullptr : &map; }

private:
    template <class F>
    static void forEachEdgeUse(SpTdbFACE& face, F&& f)
    {
        for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                if (!u.item()->isVertexUse() && u.item()->edge() && u.item()->edge()->curve) f(*u.item());
    }

    std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>> held;
    PcurveSubstitutes map;
};

// What a face's edge projections are made from, the tolerance context, the surface and each use's
// edge curve, sense and p-curves, word for word in two independent 64-bit hashes and a count: a
// copy of the words would double the geometry of every face measured. An edit in place makes
// another key.
class ProjectionKey {
public:
    ProjectionKey(SpTdbFACE& face, const SpTtolerances& tol)
    {
        for (double x : {tol.angleTolerance, tol.samePointTolerance, tol.sameKnotTolerance, tol.computationalAccuracy,
                         tol.sameWeightTolerance, tol.zTolerance, tol.planarityTolerance, tol.edgeMatchAccuracy,
                         tol.currentScale(), tol.currentParameterScale(), tol.currentAccuracy(),
                         tol.currentDirectionLength(0), tol.currentDirectionLength(1)})
            add(x);
        add(tol.currentSurface());
        const SpTgeomBSPLsrf& S = *face.surface;
        add(&S);
        for (int d = 0; d < 2; ++d) addKnots(S.knotVec(d));
        addWords({S.nonRational, S.dim});
        addAll(S.net, size_t(S.n(0) + 1) * size_t(S.n(1) + 1) * size_t(S.dim));
        for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();) {
            add(l.item());
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                SpTdbEDGEuse* use = u.item();
                add(use);
                addWords({use->sense});
                SpTdbEDGE* edge = use->isVertexUse() ? nullptr : use->edge();
                add(edge);
                addCurve(edge ? edge->curve : nullptr);
                for (SpTpLiter<SpTgeomBSPLcrv> p(use->pcurves); p.advance();) addCurve(p.item());
                add(nullptr);
            }
        }
    }
    bool operator==(const ProjectionKey& other) const
    {
        return count == other.count && first == other.first && second == other.second;
    }

private:
    void addWord(uint64_t w)
    {
        // FNV-1a over the word, and a splitmix64 chain.
        first = (first ^ w) * 0x100000001b3ULL;
        uint64_t z = second + w + 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        second = z ^ (z >> 31);
        ++count;
    }
    void add(double x) { addWord(std::bit_cast<uint64_t>(x)); }
    void add(const void* p) { addWord(reinterpret_cast<uintptr_t>(p)); }
    void addWords(std::initializer_list<int64_t> values)
    {
        for (int64_t v : values) addWord(static_cast<uint64_t>(v));
    }
    void addAll(const double* x, size_t count)
    {
        for (size_t i = 0; i < count; ++i) add(x[i]);
    }
    void addKnots(const SpTknotVEC& k)
    {
        addWords({k.n, k.degree});
        addAll(k.knots, size_t(k.knotCount()));
    }
    void addCurve(const SpTgeomBSPLcrv* c)
    {
        add(c);
        if (!c) return;
        addKnots(c->knotVector);
        addWords({c->nonRational, c->is2D, c->dim});
        addAll(c->points, size_t(c->n() + 1) * size_t(c->dim));
    }

    uint64_t first = 0xcbf29ce484222325ULL;
    uint64_t second = 0;
    uint64_t count = 0;
};

// A face's projections kept from one integration to the next (area, volume, the body's and the
// face's own measures alike), made again when the key no longer fits.
struct KeptProjections : SpTfaceKEPT {
    std::shared_ptr<const ProjectionKey> key;
    std::shared_ptr<const EdgeProjections> projections;
};

// Faces integrated side by side read and replace their kept projections under this lock; the
// projections themselves are made outside it and never change once kept.
std::mutex keptLock;

std::shared_ptr<const EdgeProjections> projectionsOf(SpTdbFACE& face, SpTtolerances& tol)
{
    // Derived surfaces (offsets) evaluate from more than their net: they are not kept.
    if (typeid(*face.surface) != typeid(SpTgeomBSPLsrf)) return std::make_shared<const EdgeProjections>(face, tol);
    auto key = std::make_shared<const ProjectionKey>(face, tol);
    {
        const std::lock_guard<std::mutex> guard(keptLock);
        const auto* kept = dynamic_cast<const KeptProjections*>(face.kept.get());
        if (kept && kept->key && *kept->key == *key) return kept->projections;
    }
    auto made = std::make_shared<const EdgeProjections>(face, tol);
    const std::lock_guard<std::mutex> guard(keptLock);
    auto kept = std::make_unique<KeptProjections>();
    kept->key = std::move(key);
    kept->projections = made;
    face.kept = std::move(kept);
    return made;
}

bool integrateOnLoops(SpTtwodEVALobj& evaluator, SpTdbFACE& face, SpTtolerances& tol)
{
    SpTintegrandSET set;
    set.count = evaluator.count;
    set.evaluate = SpTtwodEVALobj::evaluate;
    set.context = &evaluator;
    set.surface = evaluator.surface;
    const double scale = evaluator.tolerance / std::max(tol.currentAccuracy(), 1e-300);
    const std::shared_ptr<const EdgeProjections> projections = projectionsOf(face, tol);
    const double accuracy = kLoopAccuracy * scale;
    // Edges that do not project into one closed path leave the face to its p-curves.
    if (projections->substitutes() &&
        integrateAlongLoops(set, face, accuracy, evaluator.sums, tol, projections->substitutes()))
        return true;
    return integrateAlongLoops(set, face, accuracy, evaluator.sums, tol);
}

// A face measured on its own gets its grid and edge points for the call.
class FacePreparation {
public:
    FacePreparation(SpTdbFACE& f, SpTtolerances& tol) : face(f)
    {
        if (faceGridOf(&face)) return;
        context = std::make_unique<SpTtessCONTEXT>(40, nullptr);
        prepareTessellation(&face, *context, tol);
        buildGridRowStrips(&face, 0, false);
    }
    ~FacePreparation()
    {
        if (context) clearMesh(&face);
    }
    FacePreparation(const FacePreparation&) = delete;
    FacePreparation& operator=(const FacePreparation&) = delete;

private:
    SpTdbFACE& face;
    std::unique_ptr<SpTtessCONTEXT> context;
};

void integrateFaceHook(SpTdbFACE& face, const SpTviewMATRIX* matrix, int quantity, double accuracy, double* sums,
                       SpTtolerances& tol)
{
    integrateFaceQuantity(face, accuracy, matrix, quantity, sums, tol);
}

} // namespace

int faceQuantitySumCount(int quantity)
{
    switch (quantity) {
    case 0:
    case 1: return 1;
    case 2:
    case 4: return 4;
    case 7: return 7;
    default: return 0;
    }
}

void integrateFaceQuantity(SpTdbFACE& face, double x, const SpTviewMATRIX* matrix, int quantity, double* out,
                           SpTtolerances& tol)
{
    const int count = faceQuantitySumCount(quantity);
    if (count == 0) return;
    std::fill(out, out + count, 0.0);
    if (face.degenerate || face.brokenMark || !face.surface) return;
    const bool flat = x == DBL_MAX;
    // A plane needs no mesh: its integrals follow from the boundary. Flat mode keeps the mesh
    // triangles, whose sums it stands for.
    if (!flat && integratePlanarFace(face, matrix, quantity, out)) return;
    SpTrefHOLDER<SpTgeomBSPLsrf> copy;
    SpTgeomBSPLsrf* surface = face.surface;
    if (matrix && !flat) {
        copy.reset(cloneBsplSurface(*face.surface));
        if (!copy) return;
        copy->transform(*matrix);
        surface = copy.get();
    }
    std::unique_ptr<SpTtwodEVALobj> evaluator = makeEvaluator(quantity, face, surface, x, out);
    if (!flat && integrateOnLoops(*evaluator, face, tol)) return;
    FacePreparation prepared(face, tol);
    MeshRecord record;
    record.face = &face;
    record.flat = flat;
    meshFace(face, record, tol);
    if (flat)
        integrateFlat(record, *evaluator, *face.surface, matrix);
    else
        integrateCurved(record, *evaluator, face, tol);
}

double faceSurfaceArea(SpTdbFACE& face, const SpTviewMATRIX* matrix, SpTtolerances& tol)
{
    if (!face.surface) return 0.0;
    const double e = face.surface->largestExtent();
    double area = 0.0;
    integrateFaceQuantity(face, tol.currentAccuracy() * e * e, matrix, 0, &area, tol);
    return area;
}

namespace {

// The distinct knots of the direction's range, ends included.
std::vector<double> spanBreaks(const SpTknotVEC& knots)
{
    std::vector<double> breaks;
    for (int i = knots.degree; i <= knots.n + 1; ++i)
        if (breaks.empty() || knots.knots[i] > breaks.back()) breaks.push_back(knots.knots[i]);
    return breaks;
}

} // namespace

double surfaceEntityArea(SpTgeomBSPLsrf& given, const SpTviewMATRIX* matrix, SpTtolerances& tol)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> copy;
    SpTgeomBSPLsrf* surface = &given;
    if (matrix) {
        copy.reset(cloneBsplSurface(given));
        if (!copy) return 0.0;
        copy->transform(*matrix);
        surface = copy.get();
    }
    const double e = surface->largestExtent();
    // Finer than 1e-7 would only slow the integration; coarser than 1e-3 would show in the digits.
    const double accuracy = std::clamp(tol.currentAccuracy(), 1e-7, 1e-3);
    double area = 0.0;
    SpTsrfAREAeval evaluator(surface, accuracy * e * e, &area);
    SpTintegrandSET set;
    set.count = 1;
    set.evaluate = SpTtwodEVALobj::evaluate;
    set.context = &evaluator;
    set.surface = surface;
    faceIntegrator integrator(set, evaluator.tolerance, evaluator.uPoints, evaluator.vPoints, tol);
    // Span by span: the integrand is smooth within each.
    const std::vector<double> u = spanBreaks(surface->knotVec(0)), v = spanBreaks(surface->knotVec(1));
    for (size_t i = 0; i + 1 < u.size(); ++i)
        for (size_t j = 0; j + 1 < v.size(); ++j) {
            const double uRange[2] = {u[i], u[i + 1]}, vRange[2] = {v[j], v[j + 1]};
            integrator.integrateRectangle(uRange, vRange);
        }
    return integrator.sums[0];
}

bool faceAreaCentroid(SpTdbFACE& face, const SpTdrawPATH* path, double* out, SpTtolerances& tol)
{
    if (!face.surface) return false;
    const SpTboxREC* box = face.surface->getBoundingBox();
    if (!box) return false;
    double R[3];
    for (int k = 0; k < 3; ++k) R[k] = 0.5 * (box->minCorner[k] + box->maxCorner[k]);
    const double e = face.surface->largestExtent();
    if (!(e > 0.0)) return false;
    // Moments about the box centre, in units of the surface's size: the moments then keep to the
    // area's scale and one tolerance serves all four sums (at the model's scale the moments, e
    // times the area, were held to the area's tolerance and halved their pieces to no end).
    SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(-R[0], -R[1], -R[2]);
    SpTrefHOLDER<SpTviewMATRIX> pathMatrix = SpTrefHOLDER<SpTviewMATRIX>::adopt(makePathTransform(path));
    const SpTviewMATRIX placed = pathMatrix ? shift.premultiplied(*pathMatrix) : shift;
    const SpTviewMATRIX working = SpTviewMATRIX(1.0 / e, 1.0 / e, 1.0 / e).premultiplied(placed);
    double sums[4];
    integrateFaceQuantity(face, tol.currentAccuracy(), &working, 2, sums, tol);
    if (!(sums[3] > 0.0)) return false;
    for (int k = 0; k < 3; ++k) out[k] = sums[k] / sums[3] * e + R[k];
    out[3] = sums[3] * e * e;
    return true;
}

void connectMeasureHooks()
{
    brepHooks.integrateFace = integrateFaceHook;
    brepHooks.integrateShellFaces = integrateShellFaces;
    brepHooks.faceAreaCentroid = faceAreaCentroid;
    connectExtremeCollectors();
}
