// Curve and surface frames at a picked point: curve kind and vector, surface normal and flatness,
// mapped through the pick's instance path; picked point and vertex locations.
#include "operations/picks/PickFrames.h"

#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>
#include <cmath>

// The pick kind and the entity's type must agree before a cast is made. A segment pick carries its
// curve itself, so its entity is only required to exist.
SpTgeomBSPLcrv* pickedCurve(const SpTpickENTpt& pick)
{
    SpTdbENTITY* entity = pick.entity();
    if (!entity) return nullptr;
    if (pick.pickKind == kPickSegment) return pick.segmentCurve;
    if (pick.pickKind == kPickCurve && entity->type == kTypeCurve) return static_cast<SpTdbTOPbsplCRV*>(entity)->curve;
    if (pick.pickKind == kPickEdge && entity->type == kTypeEdge) return static_cast<SpTdbEDGE*>(entity)->curve;
    return nullptr;
}

SpTdbFACE* pickedFace(const SpTpickENTpt& pick)
{
    SpTdbENTITY* entity = pick.entity();
    return pick.pickKind == kPickFace && entity && entity->type == kTypeFace ? static_cast<SpTdbFACE*>(entity) : nullptr;
}

bool curvePickFrame(const SpTpickENTpt& pick, SpTgeomBSPLcrv*& curve, int& kind, double* vector,
                    SpTrefHOLDER<SpTviewMATRIX>& transform)
{
    // The curve is stored before anything is evaluated, so it may be set even when the result is
    // false; kind and vector are written only on success.
    curve = pickedCurve(pick);
    if (!curve) return false;
    double v[3];
    int k = 0;
    if (!curveLocalPlane(*curve, pick.parameters[0], v, &k, toleranceSettings.angleTolerance)) return false;
    transform.reset(pick.pathTransform());
    if (transform) {
        // A plane normal and a tangent map differently. Stretch x by 2: the in-plane direction (1,
        // -1, 0) becomes (2, -1, 0), but the normal (1, 1, 0) mapped as a direction would be (2,
        // 1, 0), and their dot product is 3 instead of 0. Normalizing is done here only when there
        // is no transform; otherwise the unit length has to come from the two transform calls.
        const int mapped = isPlanarKind(k) ? transform->transformNormal(v) : transform->transformDirection(v, 3);
        if (mapped != kVecOk) return false;
    } else if (normalizeVector(v, v, 3) != kVecOk) {
        return false;
    }
    std::copy(v, v + 3, vector);
    kind = k;
    return true;
}

bool curvePickTangent(const SpTpickENTpt& pick, SpTgeomBSPLcrv*& curve, double* tangent,
                      SpTrefHOLDER<SpTviewMATRIX>& transform)
{
    curve = pickedCurve(pick);
    if (!curve) return false;
    // The tangent is read from the last three of the six values.
    double frame[6];
    if (curve->evalUnitTangent(pick.parameters[0], frame, false) != 1) return false;
    transform.reset(pick.pathTransform());
    if (transform && transform->transformDirection(frame + 3, 3) != kVecOk) return false;
    std::copy(frame + 3, frame + 6, tangent);
    return true;
}

SpTgeomBSPLsrf* pickedSurface(const SpTpickENTpt& pick)
{
    SpTdbENTITY* entity = pick.entity();
    // The surface alone does not tell which way the face uses it; surfacePickFrame applies the
    // reversed sense to the normal itself.
    if (SpTdbFACE* face = pickedFace(pick)) return face->surface;
    if (pick.pickKind == kPickSurface && entity && entity->type == kTypeSurface)
        return static_cast<SpTdbTOPbsplSRF*>(entity)->surface;
    return nullptr;
}

bool facetPickNormal(const SpTpickENTpt& pick, double* normal)
{
    SpTdbENTITY* entity = pick.entity();
    if (pick.pickKind != kPickPolygonFacet || !entity || entity->type != kTypePolygon || pick.subId != 2) return false;
    auto* polygon = static_cast<SpTdbPOLYGON*>(entity);
    // The facet number comes from the pick, so it is held to the polygon's range before the facet
    // is fetched.
    if (pick.subNumber < 0 || pick.subNumber >= polygon->facetCount()) return false;
    const SpTfacetREC facet = polygon->getFacet(pick.subNumber);
    // A quadrilateral's diagonals cross at its normal; a triangle's first two sides.
    const bool quad = facetCornerCount(facet) == 4;
    const double* c = &facet.corner[0][0];
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        // The corners are read as one run of doubles, corner i starting at 3 * i. For the square
        // (0,0), (1,0), (1,1), (0,1), a is (1, 1, 0) and b is (-1, 1, 0), so a x b is (0, 0, 2):
        // corners running counter-clockwise give a normal towards the viewer.
        a[k] = c[(quad ? 6 : 3) + k] - c[k];
        b[k] = quad ? c[9 + k] - c[3 + k] : c[6 + k] - c[k];
    }
    double n[3];
    crossProduct(n, a, b);
    // A facet without area gives a zero cross product, which cannot be normalized, and so the
    // result is false.
    return normalizeVector(normal, n, 3) == kVecOk;
}

bool surfacePickFrame(const SpTpickENTpt& pick, SpTgeomBSPLsrf*& surface, bool& flat, double* normal,
                      SpTrefHOLDER<SpTviewMATRIX>& transform)
{
    if (pick.pickKind == kPickPolygonFacet) {
        // A facet is its own plane: no surface, flat, the normal its corners turn about.
        surface = nullptr;
        // Surface and flat are set before the normal is known, so they mean something only when
        // the result is true.
        flat = true;
        double n[3];
        if (!facetPickNormal(pick, n)) return false;
        transform.reset(pick.pathTransform());
        if (transform && transform->transformNormal(n) != kVecOk) return false;
        std::copy(n, n + 3, normal);
        return true;
    }
    SpTdbFACE* face = pickedFace(pick);
    surface = pickedSurface(pick);
    if (!surface) return false;
    const double u = pick.parameters[0], v = pick.parameters[1];
    double point[3], n[3];
    int degenerate = 0;
    if (surface->evalPointNormal(u, v, point, n, &degenerate, nullptr) != 1) return false;
    // Only a face pick can turn the normal; for a pick on a bare surface face is null and the
    // surface's own normal stands.
    if (face && face->reversedSense)
        for (double& c : n) c = -c;
    double k1 = 0, k2 = 0, d1[3], d2[3];
    // The larger absolute curvature decides, so a cylinder of radius 50, with curvatures 0 and
    // 0.02, counts as curved while the accuracy is below 0.02. The values are taken from the
    // surface before the path's transform. If the curvatures cannot be computed, the surface is
    // reported as flat.
    const bool curved = surface->principalCurvatures(u, v, &k1, d1, &k2, d2) == 1 &&
                        std::max(std::fabs(k1), std::fabs(k2)) >= toleranceSettings.currentAccuracy();
    transform.reset(pick.pathTransform());
    if (transform && transform->transformNormal(n) != kVecOk) return false;
    std::copy(n, n + 3, normal);
    flat = !curved;
    return true;
}

bool pickedPointLocation(const SpTentARGitem* item, const SpTdrawPATH* path, double* point)
{
    const SpTdbENTITY* entity = item ? item->entity() : nullptr;
    if (!entity) return false;
    const double* at = nullptr;
    // The buffer is declared out here because at may point into it until the copy below.
    double corner[3];
    if (entity->type == kTypePoint) at = static_cast<const SpTdbTOPpt*>(entity)->point;
    else if (entity->type == kTypeVertex) at = static_cast<const SpTdbVERTEX*>(entity)->position;
    else if (entity->type == kTypePolygon && static_cast<const SpTdbPOLYGON*>(entity)->getVertex(item->subNumber, corner))
        at = corner;
    if (!at) return false;
    // The transform works on the caller's copy, so the entity's own coordinates stay as they are.
    std::copy(at, at + 3, point);
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(path));
    if (transform) transform->transformPoint(point);
    return true;
}

const SpTdrawPATH* pickedItemPath(const SpToper& operation, int32_t argument, int32_t i)
{
    const SpTargLIST* inputs = operation.results(argument);
    // The result list may no longer hold the pick: finishing a plane argument replaces its picks
    // with number arrays. The kind test catches that before the cast, and the path then comes from
    // the pick method's own record.
    if (inputs && i >= 0 && i < inputs->count && inputs->items[i] && inputs->items[i]->kind == kItemPickPoint)
        return static_cast<const SpTpickENTpt*>(inputs->items[i])->path();
    const SpTargMETHOD* method = operation.method(argument);
    if (!method || method->kind != kArgPickEntities) return nullptr;
    return static_cast<const SpTpickMETHOD*>(method)->pickedPath(i);
}
