// Line hits: a coarse pass over triangles (the surface's sampling grid, or the face mesher's cells
// and boundary polygons) gives start parameters; each is refined as the closest point of the line's
// trace on the surface flattened along the line, where a hit lies at distance zero.
#include "tessellation/LineIntersection.h"

#include "algorithms/SpTfaceDOMAIN.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SharedCaches.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTfacetREC.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/GridCells.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/TessellationSettings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The parameter interval of the line inside the box is not empty.
bool lineMeetsBox(const SpTboxREC* box, const double* origin, const double* direction)
{
    // A missing box or an empty one, marked by DBL_MAX in its first minimum, meets no line, so
    // both callers leave without a hit.
    if (!box || box->minCorner[0] == DBL_MAX) return false;
    // The interval starts unbounded on both sides because the line runs both ways: places behind
    // the origin count too.
    double lo = -DBL_MAX, hi = DBL_MAX;
    for (int k = 0; k < 3; ++k) {
        // A line that runs along this pair of box planes never crosses them, so the division is
        // skipped and the origin's own coordinate decides.
        if (std::fabs(direction[k]) < 1e-300) {
            if (origin[k] < box->minCorner[k] || origin[k] > box->maxCorner[k]) return false;
            continue;
        }
        double a = (box->minCorner[k] - origin[k]) / direction[k], b = (box->maxCorner[k] - origin[k]) / direction[k];
        // A negative direction meets the far plane first. For the side 0..1, origin 3 and
        // direction -1, a = 3 and b = 2 are swapped to the interval 2..3.
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    // Equality counts, so a flat box crossed at one single parameter, or one touched at a corner,
    // still passes.
    return lo <= hi;
}

// The scales a surface's hits are measured at.
struct HitTolerances {
    double length = 0.0;
    double parameter = 0.0;
    // The coarse pass accepts a triangle within 100 lengths of the line, since triangles only
    // approximate the surface. The strict test at one length follows in FlatRefiner::refine.
    double limit() const { return 100.0 * length; }
};

// The products are taken before the bracket goes out of scope, so they are read after both of its
// pushes.
HitTolerances hitTolerances(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    bracket.pushParameterScale(surface.maxParamSpan());
    return {tol.currentAccuracy() * tol.currentScale(), tol.currentAccuracy() * tol.currentParameterScale()};
}

// The start parameters of the coarse pass, merged within the parameter tolerance.
struct Candidates {
    // Origin and direction are borrowed from the caller and must outlive this object;
    // refineCandidates reads them again for the trace.
    const double* origin;
    const double* direction;
    HitTolerances limits;
    // Flat list of pairs, u then v, hence the steps of two wherever it is read.
    std::vector<double> uv;

    void triangle(const double* a, const double* b, const double* c, const double* ua, const double* ub, const double* uc)
    {
        SpTfacetREC facet;
        initTriangleFacet(facet, a, b, c);
        double point[3];
        // Written as a negated less-than so that a NaN result is turned away as well.
        if (!(intersectLineFacet(facet, origin, direction, point) < limits.limit())) return;
        double w[3];
        facetBarycentric(facet, point, w);
        // The weights of the 3-D point carry over to the corners' parameters: weights 0.5, 0.25,
        // 0.25 on corner u values 0, 4, 8 give u = 0 + 1 + 2 = 3.
        const double cand[2] = {w[0] * ua[0] + w[1] * ub[0] + w[2] * uc[0], w[0] * ua[1] + w[1] * ub[1] + w[2] * uc[1]};
        const double t2 = limits.parameter * limits.parameter;
        // A line through an edge shared by two triangles gives nearly the same parameters twice.
        // The first pair is kept and later ones within the tolerance are dropped, which saves a
        // refinement each.
        for (size_t i = 0; i < uv.size(); i += 2) {
            const double du = uv[i] - cand[0], dv = uv[i + 1] - cand[1];
            if (du * du + dv * dv < t2) return;
        }
        uv.insert(uv.end(), cand, cand + 2);
    }

    // The cell [u0, u1] x [v0, v1] as two triangles.
    void cell(SpTgeomBSPLsrf& s, double u0, double u1, double v0, double v1)
    {
        // Corners 1 and 2 are the ends of the diagonal that both triangles below share. Points and
        // parameters must go to triangle() in the same corner order, or the weights would mix the
        // wrong parameters.
        const double q[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
        double p[4][3];
        for (int k = 0; k < 4; ++k) s.evalDerivs(q[k][0], q[k][1], 0, p[k], nullptr, false);
        triangle(p[0], p[1], p[2], q[0], q[1], q[2]);
        triangle(p[1], p[3], p[2], q[1], q[3], q[2]);
    }
};

// The trace of the line on the flattened surface and the refinement of each candidate there.
class FlatRefiner {
public:
    FlatRefiner(SpTgeomBSPLsrf& surface, const double* origin, const double* direction)
    {
        SpTviewMATRIX toFrame;
        // This call also fills toFrame, so it has to come before the origin is transformed: trace
        // and flattened surface must lie in the same frame.
        flat = SpTrefHOLDER<SpTgeomBSPLsrf>(flattenSurfaceAlong(surface, direction, toFrame));
        std::copy(origin, origin + 3, trace);
        toFrame.transformPoint(trace);
        // In the frame a nonzero direction is the z axis, so all points of the line share one x
        // and y. Dropping z leaves the single point that stands for the whole line.
        trace[2] = 0.0;
    }

    // True with uv refined when the flattened surface reaches the trace within the length tolerance.
    bool refine(double* uv, double length, SpTtolerances& tol, double size, SpTfaceDOMAIN* domain)
    {
        if (!flat.get()) return false;
        // If the refinement leaves foot unset, the squares below overflow to infinity and the
        // candidate counts as a miss.
        double foot[3] = {DBL_MAX, DBL_MAX, 0.0}, distance = DBL_MAX;
        refineClosestPointOnSurface(*flat.get(), trace, uv, foot, &distance, tol, size, nullptr, false, nullptr, nullptr,
                                    domain);
        // Both points lie in the plane z = 0, so x and y alone give the distance across the line.
        // The closest point always exists somewhere; this test tells a real hit from a mere
        // nearest place.
        const double dx = foot[0] - trace[0], dy = foot[1] - trace[1];
        return dx * dx + dy * dy < length * length;
    }

private:
    SpTrefHOLDER<SpTgeomBSPLsrf> flat;
    double trace[3] = {0, 0, 0};
};

// The refined hits kept once per 3-D point: refinements from nearby starts end on the same hit.
struct DistinctHits {
    SpTgeomBSPLsrf& surface;
    double length;
    std::vector<double>& hits;
    std::vector<double> points;

    void add(const double* uv)
    {
        double p[3];
        // Evaluated on the original surface, not the flattened one: the front and back hits on a
        // sphere share one trace and differ only in 3-D.
        surface.evalDerivs(uv[0], uv[1], 0, p, nullptr, false);
        // Parameters are not compared, so the two sides of a closed surface's seam count as one
        // hit. Only hits added through this object are checked, not what the caller's list held
        // before.
        for (size_t i = 0; i < points.size(); i += 3) {
            const double dx = points[i] - p[0], dy = points[i + 1] - p[1], dz = points[i + 2] - p[2];
            if (dx * dx + dy * dy + dz * dz < length * length) return;
        }
        points.insert(points.end(), p, p + 3);
        hits.insert(hits.end(), uv, uv + 2);
    }
};

// Each candidate from the last refined on the flattened surface (inside the domain when given),
// the hits that reach the line kept once each.
void refineCandidates(SpTgeomBSPLsrf& surface, const Candidates& candidates, std::vector<double>& hits,
                      SpTtolerances& tol, double size, SpTfaceDOMAIN* domain)
{
    // Leaving here spares the copy and flattening of the surface.
    if (candidates.uv.empty()) return;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    bracket.pushParameterScale(surface.maxParamSpan());
    FlatRefiner refiner(surface, candidates.origin, candidates.direction);
    DistinctHits distinct{surface, candidates.limits.length, hits, {}};
    // With three candidates k runs 6, 4, 2 and reads the pairs at 4, 2 and 0. Testing k >= 2 ends
    // the loop before the unsigned index could wrap.
    for (size_t k = candidates.uv.size(); k >= 2; k -= 2) {
        double uv[2] = {candidates.uv[k - 2], candidates.uv[k - 1]};
        if (refiner.refine(uv, distinct.length, tol, size, domain)) distinct.add(uv);
    }
}

// A face meshed on its own gets its grid and edge points for the call.
class FaceMeshing {
public:
    FaceMeshing(SpTdbFACE& f, SpTtolerances& tol) : face(f)
    {
        // A face that already has a grid is used as it is. The context then stays null, which
        // tells the destructor to leave that mesh alone.
        if (faceGridOf(&face)) return;
        context = std::make_unique<SpTtessCONTEXT>(40, nullptr);
        prepareTessellation(&face, *context, tol);
        buildGridRowStrips(&face, 0, false);
    }
    ~FaceMeshing()
    {
        if (context) clearMesh(&face);
    }
    FaceMeshing(const FaceMeshing&) = delete;
    FaceMeshing& operator=(const FaceMeshing&) = delete;

private:
    SpTdbFACE& face;
    std::unique_ptr<SpTtessCONTEXT> context;
};

// Mesher callback; self is the Candidates given to initFaceMesher. Each polygon is cut into a fan
// around its first vertex: five vertices 0 to 4 give the triangles 0-1-2, 0-2-3 and 0-3-4.
void boundaryTriangles(SpTfaceMESHER& m, SpTtolerances&, void* self)
{
    auto* c = static_cast<Candidates*>(self);
    while (m.kernel.nextUvPolygon()) {
        SpTuvVERTEX* first = m.kernel.nextUvPolygonVertex();
        SpTuvVERTEX* previous = m.kernel.nextUvPolygonVertex();
        if (!first || !previous) continue;
        double p0[3], p1[3], p2[3];
        m.surface->evalDerivs(first->uv[0], first->uv[1], 0, p0, nullptr, false);
        m.surface->evalDerivs(previous->uv[0], previous->uv[1], 0, p1, nullptr, false);
        while (SpTuvVERTEX* v = m.kernel.nextUvPolygonVertex()) {
            m.surface->evalDerivs(v->uv[0], v->uv[1], 0, p2, nullptr, false);
            c->triangle(p0, p1, p2, first->uv, previous->uv, v->uv);
            previous = v;
            // The corner just evaluated is the next triangle's second corner, so its point is
            // carried over rather than evaluated again.
            std::copy(p2, p2 + 3, p1);
        }
    }
}

// Mesher callback for the cells wholly handled by the grid walk; self is the same Candidates as in
// boundaryTriangles.
void insideTriangles(SpTfaceMESHER& m, SpTtolerances&, void* self)
{
    auto* c = static_cast<Candidates*>(self);
    forEachGridCell(m.grid, [&](double u0, double u1, double v0, double v1) { c->cell(*m.surface, u0, u1, v0, v1); });
}

} // namespace

SpTgeomBSPLsrf* flattenSurfaceAlong(SpTgeomBSPLsrf& surface, const double* direction, SpTviewMATRIX& toFrame)
{
    SpTgeomBSPLsrf* copy = cloneBsplSurface(surface);
    // Without a usable box the frame's origin stays at zero; the axes do not depend on it.
    const SpTboxREC* box = surface.getBoundingBox();
    double frame[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The origin, then the x, y and z axes.
    double* x = frame + 3;
    double* y = frame + 6;
    double* z = frame + 9;
    const double n = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A zero direction leaves all three axes zero, the singular frame for which toFrame becomes
    // the identity.
    for (int k = 0; k < 3; ++k) z[k] = n > 0.0 ? direction[k] / n : 0.0;
    // x: across z, from the axis z leans least towards.
    int least = 0;
    // The axis with the smallest share in z keeps the cross product well away from zero. For z =
    // (0, 0, 1) the first axis is taken, giving x = (0, -1, 0) and y = (1, 0, 0), a right-handed
    // frame.
    for (int k = 1; k < 3; ++k)
        if (std::fabs(z[k]) < std::fabs(z[least])) least = k;
    double e[3] = {0, 0, 0};
    e[least] = 1.0;
    x[0] = e[1] * z[2] - e[2] * z[1];
    x[1] = e[2] * z[0] - e[0] * z[2];
    x[2] = e[0] * z[1] - e[1] * z[0];
    const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (int k = 0; k < 3; ++k) x[k] = xl > 0.0 ? x[k] / xl : 0.0;
    // Already of unit length, since z and x are perpendicular unit vectors.
    y[0] = z[1] * x[2] - z[2] * x[1];
    y[1] = z[2] * x[0] - z[0] * x[2];
    y[2] = z[0] * x[1] - z[1] * x[0];
    if (box && box->minCorner[0] != DBL_MAX)
        for (int k = 0; k < 3; ++k) frame[k] = 0.5 * (box->minCorner[k] + box->maxCorner[k]);
    toFrame = SpTviewMATRIX(frame, true);
    copy->transform(toFrame);
    // n() is the last index, so both bounds are inclusive. Surface points are weighted means of
    // control points, so zeroing z flattens the whole surface while x, y and the parameters stay:
    // a (u, v) found here holds on the original.
    for (int j = 0; j <= copy->n(1); ++j)
        for (int i = 0; i <= copy->n(0); ++i) copy->netPoint(i, j)[2] = 0.0;
    // The net was written in place, so anything cached from its earlier state has to go before the
    // copy is used.
    copy->clearCaches();
    return copy;
}

void intersectLineSurface(SpTgeomBSPLsrf& surface, const double* origin, const double* direction,
                          std::vector<double>& hits, SpTtolerances& tol, double size)
{
    if (!lineMeetsBox(surface.getBoundingBox(), origin, direction)) return;
    Candidates candidates{origin, direction, hitTolerances(surface, tol), {}};
    uint8_t reused = 0;
    SpTmeshINFO* info = getSurfaceMeshInfo(&surface, &reused, size);
    if (!info) return;
    const double* points = nullptr;
    {
        // The lock covers only the fetch of the shared sample points; the loops below read them
        // without it.
        std::lock_guard<std::recursive_mutex> guard(sharedCacheLock(&surface));
        points = info->surfacePoints(surface);
    }
    const int nu = info->sampleCount[0], nv = info->lineCount[1];
    const double* us = info->sampleParams[0];
    const double* vs = info->lineParams[1];
    if (!points || !us || !vs) return;
    // Samples lie row by row, nu to a row: with nu = 5, i = 2 and j = 3 the point is number 17, at
    // offset 51.
    auto P = [&](int i, int j) { return points + 3 * (static_cast<size_t>(j) * nu + i); };
    for (int j = 0; j + 1 < nv; ++j)
        for (int i = 0; i + 1 < nu; ++i) {
            // Here corner 1 is a step in v and corner 2 a step in u, the reverse of
            // Candidates::cell; the triangles below list their points in this order.
            const double q[4][2] = {{us[i], vs[j]}, {us[i], vs[j + 1]}, {us[i + 1], vs[j]}, {us[i + 1], vs[j + 1]}};
            candidates.triangle(P(i, j), P(i, j + 1), P(i + 1, j), q[0], q[1], q[2]);
            candidates.triangle(P(i, j + 1), P(i + 1, j + 1), P(i + 1, j), q[1], q[3], q[2]);
        }
    refineCandidates(surface, candidates, hits, tol, size, nullptr);
}

void intersectLineFace(SpTdbFACE& face, const double* origin, const double* direction, std::vector<double>& hits,
                       SpTtolerances& tol)
{
    if (!face.surface || face.loops.isEmpty()) return;
    SpTgeomBSPLsrf& surface = *face.surface;
    if (!lineMeetsBox(surface.getBoundingBox(), origin, direction)) return;
    Candidates candidates{origin, direction, hitTolerances(surface, tol), {}};
    {
        // The block ends the mesher first, then clears a mesh made for this call. The candidates
        // outlive both because they hold copied parameters, not mesh vertices.
        FaceMeshing meshing(face, tol);
        SpTfaceMESHER mesher;
        mesher.initFaceMesher(&face, boundaryTriangles, insideTriangles, &candidates, tol);
        mesher.meshBoundaryCells(false, tol);
    }
    if (candidates.uv.empty()) return;
    std::vector<SpTcrvCRVintsec*> loops;
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        if (SpTcrvCRVintsec* boxes = l.item()->getPcurveBoxes()) loops.push_back(boxes);
    SpTfaceDOMAIN domain;
    // The domain borrows the vector's storage, so loops must not grow from here on and must
    // outlive the refinement.
    domain.loops = loops.data();
    domain.loopCount = static_cast<int>(loops.size());
    const double size = SpTdbBODY::largestExtent(face.getBody());
    refineCandidates(surface, candidates, hits, tol, size > 0.0 ? size : surface.largestExtent(), &domain);
}

void intersectLineBody(SpTdbBODY& body, const double* origin, const double* direction, std::vector<double>& hits,
                       std::vector<SpTdbFACE*>& faces, SpTtolerances& tol)
{
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) {
            // A list per face keeps each face's hits apart so they can be reversed. Merging stops
            // at the face too: a hit on an edge between two faces may be listed for both.
            std::vector<double> own;
            intersectLineFace(*f.item(), origin, direction, own, tol);
            for (size_t k = own.size(); k >= 2; k -= 2) {
                hits.insert(hits.end(), {own[k - 2], own[k - 1]});
                // One face per pair: when the lists start in step, faces[i] belongs to hits[2i]
                // and hits[2i + 1].
                faces.push_back(f.item());
            }
        }
}
