// Intersection curves traced again once their faces exist: the curve that stood in for one is
// replaced by the march between the two faces' model surfaces from its start limit to its end.
#include <cmath>

#include "algorithms/SurfaceClosestPoint.h"
#include "algorithms/SurfaceIntersectionTracing.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"

namespace {

// Replaces an edge's curve with one marched between the surfaces of the two faces that meet there.
// The XT surfaces of the intersection are first matched to model patches through the edge's uses,
// then both limits are projected onto the patches to give start and end points with directions.
// The march fills four parallel lists between them, and a curve fitted to those is oriented and
// set on the edge. Until that last step the edge is untouched, so an early return leaves it with
// the curve it had.
constexpr int32_t faceCode = 14;
// Limits nearer than this many tolerances are joined straight, without a march.
constexpr double marchDistance = 250.0;

// The XT face a model face was made from (its "XtEnt"), or null.
const SpTxtFACE* xtFaceOf(const SpTdbFACE* face, const SpTxtFILEcontext& context)
{
    if (!face) return nullptr;
    const SpTattriVALUE mark = findAttribute(face->attributes, "XtEnt");
    const SpTxtENTITY* node = mark.present() ? context.nodeAt(mark.i) : nullptr;
    return node && node->typeCode == faceCode ? static_cast<const SpTxtFACE*>(node) : nullptr;
}

// The face's patch with the surface's natural normal: the face conversion exchanged u and v of a
// face running against its surface, and the march needs the normals the curve's direction comes from.
SpTrefHOLDER<SpTgeomBSPLsrf> naturalPatchOf(const SpTdbFACE& face, const SpTxtFACE& xtFace, const SpTxtSURFACE& surface)
{
    if (!face.surface) return {};
    // Equal senses mean that the patch was not exchanged, so the face's own surface is shared.
    // Otherwise a copy is swapped, since exchanging u and v reverses the normal and the face must
    // keep its patch as it is.
    if ((surface.sense == 1) == (xtFace.sense == 1)) return SpTrefHOLDER<SpTgeomBSPLsrf>(face.surface);
    SpTrefHOLDER<SpTgeomBSPLsrf> copy(cloneBsplSurface(*face.surface));
    if (copy) copy->swapUV(false);
    return copy;
}

// False when the normals are parallel: the surfaces touch there and define no crossing direction.
bool unitCross(const double* a, const double* b, double* out)
{
    crossProduct(out, a, b);
    return normalizeVector(out, out, 3) == kVecOk;
}

} // namespace

// Fills found[k] with a patch for surface[k]. The order matters because the direction of the curve
// is the first normal crossed with the second. An entry stays empty when no patch can be had, and
// the caller must test both.
void SpTxtINTSECT::findModelSurfaces(const SpTdbEDGE& edge, const SpTxtFILEcontext& context,
                                     SpTrefHOLDER<SpTgeomBSPLsrf>* found)
{
    const SpTxtENTITY* wanted[2] = {surface[0].node(), surface[1].node()};
    SpTdbEDGEuse* uses[2] = {edge.firstUse, edge.firstUse ? edge.firstUse->getPartner() : nullptr};
    for (SpTdbEDGEuse* use : uses) {
        if (!use || (found[0] && found[1])) continue;
        const SpTdbFACE* face = use->getFace();
        const SpTxtFACE* xtFace = xtFaceOf(face, context);
        if (!xtFace) continue;
        const auto* on = xtFace->surface.as<SpTxtSURFACE>();
        // Matched by node identity: two separate nodes describing the same geometry do not match.
        for (int k = 0; k < 2; ++k)
            if (on && on == wanted[k] && !found[k]) found[k] = naturalPatchOf(*face, *xtFace, *on);
    }
    if (wanted[0] == wanted[1]) {
        if (!found[0]) found[0] = found[1];
        if (!found[1]) found[1] = found[0];
    }
    for (int k = 0; k < 2; ++k) {
        auto* node = surface[k].as<SpTxtSURFACE>();
        // No face of the edge lies on this surface, so a patch is made from the XT surface itself.
        if (!found[k] && node) found[k].reset(node->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    }
}

// Projects the limit's first point onto both patches for its parameters and takes the cross
// product of the normals there as direction. The point itself stays at the limit and is not moved
// to either foot. False if it is not finite, a projection fails, or the normals are parallel.
bool SpTxtLIMIT::startOnModelSurfaces(double* point, SpTgeomBSPLsrf& s1, double* uv1, SpTgeomBSPLsrf& s2, double* uv2,
                                      double* direction, SpTtolerances& tol) const
{
    for (int i = 0; i < 3; ++i) {
        point[i] = hvec[0][i];
        if (!std::isfinite(point[i])) return false;
    }
    double normals[2][3];
    SpTgeomBSPLsrf* on[2] = {&s1, &s2};
    double* uv[2] = {uv1, uv2};
    for (int k = 0; k < 2; ++k) {
        double foot[3], distance = 0, p[3];
        if (closestPoint(*on[k], point, uv[k], foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false) != 1)
            return false;
        int degenerate = 0;
        on[k]->evalPointNormalRobust(uv[k][0], uv[k][1], p, normals[k], &degenerate);
    }
    return unitCross(normals[0], normals[1], direction);
}

void SpTxtINTSECT::recomputeOnModel(SpTdbEDGE& edge, const SpTxtFILEcontext& context)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> found[2];
    findModelSurfaces(edge, context, found);
    const auto* first = start.as<SpTxtLIMIT>();
    const auto* last = end.as<SpTxtLIMIT>();
    if (!found[0] || !found[1] || !first || !last || !interpolateCurveThroughPoints) return;
    double tol = 0;
    {
        SpTtolBRACKET bracket(toleranceSettings);
        // The smaller patch sets the scale, so the tolerance suits both.
        bracket.pushScale(std::min(found[0]->largestExtent(), found[1]->largestExtent()));
        tol = toleranceSettings.linearAccuracy();
    }
    SpTtupleARRAY points(3), tangents(3), params1(2), params2(2);
    double p[3], t[3], uv1[2], uv2[2], endPoint[3], endTangent[3], endUv1[2], endUv2[2];
    // The end limit is resolved before marching, so a limit that cannot be placed ends the work
    // early.
    if (!first->startOnModelSurfaces(p, *found[0], uv1, *found[1], uv2, t, toleranceSettings) ||
        !last->startOnModelSurfaces(endPoint, *found[0], endUv1, *found[1], endUv2, endTangent, toleranceSettings))
        return;
    points.appendTuple(p);
    tangents.appendTuple(t);
    params1.appendTuple(uv1);
    params2.appendTuple(uv2);
    // One limit node serving as both start and end means a closed curve.
    const bool closed = first == last;
    double gap[3];
    for (int i = 0; i < 3; ++i) gap[i] = endPoint[i] - p[i];
    bool ok = true;
    // A closed curve has no gap between its limits and would pass for a very short one, so it is
    // tested first. With a tolerance of 1e-6, open limits within 2.5e-4 are joined by their two
    // points and tangents alone.
    if (closed || dotProduct(gap, gap, 3) > marchDistance * marchDistance * tol * tol) {
        const SpTorientedSRF s1{found[0].get(), 0}, s2{found[1].get(), 0};
        ok = traceSurfaceIntersection(s1, s2, points, tangents, params1, params2, endPoint, closed, toleranceSettings,
                                      0.0, true, -1.0);
    }
    if (!ok) return;
    // The end is added here in all cases, completing the lists after a march as well as after a
    // straight join.
    points.appendTuple(endPoint);
    tangents.appendTuple(endTangent);
    params1.appendTuple(endUv1);
    params2.appendTuple(endUv2);
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(
        interpolateCurveThroughPoints(points.tuple(0), tangents.tuple(0), points.tuples(), tol, nullptr));
    if (!curve) return;
    // The march follows the crossed normals; a reversed node runs the other way, and this has to
    // be settled before the trim by the edge's vertices.
    if (reversed()) curve->reverse();
    // With an 'H' limit the curve starts where the limit lies, which need not be at the edge's
    // vertices, so it is cut to them. A failed trim leaves the whole curve.
    if (first->type == 'H' && edge.start && edge.end) {
        SpTgeomBSPLcrv* trimmed = trimToEndPoints(*curve, edge.start->position, edge.end->position, toleranceSettings, 0, false);
        if (trimmed) curve.reset(trimmed);
    }
    edge.setCurve(curve.get());
    // The edge may run against the curve's limits; its uses follow the edge's own ends.
    edge.orientCurveToVertices(tol);
}
