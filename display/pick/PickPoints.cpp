// Pick points made for the picked entity, their exact points, and where the view ray meets a
// segment or a triangle of the entity's tessellation.
#include "display/pick/PickPoints.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "display/ViewState.h"
#include "display/pick/SelectionHitBuffer.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTfacetREC.h"
#include "modeldb/SpTdocDATA.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A pick point's pass looks through a square of this many pixels about the cursor.
constexpr int32_t kPickWindow = 5;
// Polygon sub-entity kinds of a hit record.
constexpr int32_t kPolygonVertexId = 1;
constexpr int32_t kPolygonFacetId = 2;
// Below this the cross product of two sides leaves no plane to meet.
constexpr double kDegenerateTriangle = 1e-7;
// Weights this far outside [0, 1] still count as a hit on the triangle.
constexpr double kLowestWeight = -0.4, kHighestWeight = 1.4;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void difference(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// The window depth (0 near, 1 far) of a model point through the pick matrices.
double windowDepth(const PickMatrices& m, const double* p)
{
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = m.modelView[r] * p[0] + m.modelView[4 + r] * p[1] + m.modelView[8 + r] * p[2] + m.modelView[12 + r];
    for (int r = 0; r < 4; ++r)
        clip[r] = m.projection[r] * eye[0] + m.projection[4 + r] * eye[1] + m.projection[8 + r] * eye[2] +
                  m.projection[12 + r] * eye[3];
    return clip[3] != 0 ? (clip[2] / clip[3] + 1) / 2 : 0;
}

// The corners of the longest side (ties: A-C before A-B before B-C); the third corner's index.
int32_t longestSide(const double* a, const double* b, const double* c, const double*& p, const double*& q)
{
    double ab[3], ac[3], bc[3];
    difference(b, a, ab), difference(c, a, ac), difference(c, b, bc);
    const double lab = dot(ab, ab), lac = dot(ac, ac), lbc = dot(bc, bc);
    if (lac >= lab && lac >= lbc) return p = a, q = c, 1;
    if (lab >= lbc) return p = a, q = b, 2;
    return p = b, q = c, 0;
}

// The weights of corners (P, Q, third) placed back in the order A, B, C.
void sideWeights(int32_t third, double s, double weights[3])
{
    static const int32_t kCorners[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    weights[third] = 0;
    weights[kCorners[third][0]] = 1 - s;
    weights[kCorners[third][1]] = s;
}

void transformByPath(const SpTpickENTpt& pick, double* point)
{
    SpTrefHOLDER<SpTviewMATRIX> transform(pick.pathTransform());
    if (transform) transform->transformPoint(point);
}

// The model point in the entity's own space, before its path's transform.
void intoOwnSpace(const SpTpickENTpt& pick, const double* point, double* local)
{
    std::copy(point, point + 3, local);
    SpTrefHOLDER<SpTviewMATRIX> transform(pick.pathTransform());
    SpTviewMATRIX back;
    if (transform && invertMatrix(4, &transform->m[0][0], 4, &back.m[0][0])) back.transformPoint(local);
}

// The number of the piece under the cursor from the pick point's own pass, with the view ray at
// the hit's depth; -1 when nothing of it is there.
int32_t pieceUnderCursor(SpTpickENTpt& pick, PickMatrices& matrices, double rayPoint[3], double direction[3])
{
    SelectionHitBuffer hits;
    const int32_t count = runGLSelection(viewState.cursorX, viewState.cursorY, hits, kPickWindow, &pick, -1);
    matrices.capture();
    if (count == 0) return -1;
    chooseSelectionHit(hits, count, false);
    if (hits.current < 0 || hits.buffer[hits.current] == 0 ||
        !unprojectHitPoint(viewState.cursorX, viewState.cursorY, matrices, hits, rayPoint, direction))
        return -1;
    return int32_t(hits.buffer[hits.current + 2 + int32_t(hits.buffer[hits.current])]);
}

} // namespace

SpTpickCRVpt::SpTpickCRVpt(SpTdbENTITY* entity, int32_t kind, SpTdrawPATH* path, SpTgeomBSPLcrv* geometry)
    : SpTpickENTpt(entity, -1, -1, kind, path), curve(geometry), meshInfo(geometry->getMeshInfo(curveFinenessSetting()))
{
    SpTrCOUNT::addRef(curve);
}

SpTpickCRVpt::~SpTpickCRVpt()
{
    SpTrCOUNT::release(curve);
}

namespace {

// The path's transform pushed on the model-view stack while the pieces draw.
class PathTransformScope {
public:
    explicit PathTransformScope(const SpTpickENTpt& pick) : transform(pick.pathTransform())
    {
        if (!transform) return;
        glPushMatrix();
        glMultMatrixd(&transform->m[0][0]);
    }
    ~PathTransformScope()
    {
        if (transform) glPopMatrix();
    }

private:
    SpTrefHOLDER<SpTviewMATRIX> transform;
};

} // namespace

void SpTpickCRVpt::drawPiecesForPick(SpTpickCANDIDATES&)
{
    if (!meshInfo) return;
    const double* p = meshInfo->curvePoints(*curve);
    const int32_t n = meshInfo->sampleCount[0];
    PathTransformScope placed(*this);
    for (int32_t i = 0; i + 1 < n; ++i) {
        glLoadName(GLuint(i));
        glBegin(GL_LINES);
        glVertex3dv(p + 3 * i);
        glVertex3dv(p + 3 * (i + 1));
        glEnd();
    }
}

bool SpTpickCRVpt::locatePickedPoint()
{
    if (!meshInfo || meshInfo->sampleCount[0] < 2) return false;
    PickMatrices matrices;
    double rayPoint[3];
    const int32_t s = pieceUnderCursor(*this, matrices, rayPoint, rayDirection);
    if (s < 0 || s + 1 >= meshInfo->sampleCount[0]) {
        meshInfo->freePoints();
        return false;
    }
    const double* samples = meshInfo->curvePoints(*curve);
    double a[3], b[3], t = 0;
    std::copy(samples + 3 * s, samples + 3 * s + 3, a);
    std::copy(samples + 3 * (s + 1), samples + 3 * (s + 1) + 3, b);
    transformByPath(*this, a);
    transformByPath(*this, b);
    closestPointRaySegment(a, b, rayPoint, rayDirection, matrices, t, point);
    const double* u = meshInfo->sampleParams[0];
    parameters[0] = (1 - t) * u[s] + t * u[s + 1];
    // Refined on the curve itself, in its own space.
    double local[3];
    intoOwnSpace(*this, point, local);
    SpTtolerances tol(toleranceSettings);
    double refined = parameters[0], foot[3], bound = DBL_MAX;
    const double size = docData.modelSize > 0 ? docData.modelSize : 1.0;
    if (closestPointFrom(*curve, local, &refined, foot, &bound, tol, size, true) == kGeomFound) {
        parameters[0] = refined;
        std::copy(foot, foot + 3, point);
        transformByPath(*this, point);
    }
    meshInfo->freePoints();
    return true;
}

SpTpickSRFpt::SpTpickSRFpt(SpTdbENTITY* entity, SpTdrawPATH* path, SpTgeomBSPLsrf* geometry)
    : SpTpickENTpt(entity, -1, -1, kPickSurface, path), surface(geometry), meshInfo(nullptr)
{
    uint8_t reused = 0;
    meshInfo = getSurfaceMeshInfo(surface, &reused, docData.surfaceSize);
    SpTrCOUNT::addRef(surface);
}

SpTpickSRFpt::~SpTpickSRFpt()
{
    SpTrCOUNT::release(surface);
}

namespace {

// Rows run along the first parameter, c points each along the second: cell (j, k) gives the
// triangles 2cj + k and 2cj + c + k.
struct GridTriangle {
    int32_t corner[3][2];
};

bool gridTriangle(int32_t name, int32_t rows, int32_t c, GridTriangle& t)
{
    if (name < 0 || c < 2) return false;
    const int32_t j = name / (2 * c), rest = name % (2 * c);
    const bool second = rest >= c;
    const int32_t k = second ? rest - c : rest;
    if (j + 1 >= rows || k + 1 >= c) return false;
    if (!second)
        t = {{{j, k}, {j, k + 1}, {j + 1, k}}};
    else
        t = {{{j + 1, k}, {j, k + 1}, {j + 1, k + 1}}};
    return true;
}

} // namespace

bool SpTpickSRFpt::triangleCorners(int32_t name, double corners[9], double uv[6])
{
    if (!meshInfo) return false;
    const int32_t rows = meshInfo->sampleCount[0], c = meshInfo->lineCount[1];
    GridTriangle t;
    if (!gridTriangle(name, rows, c, t)) return false;
    const double* p = meshInfo->surfacePoints(*surface);
    for (int i = 0; i < 3; ++i) {
        const int32_t j = t.corner[i][0], k = t.corner[i][1];
        std::copy(p + 3 * (j + size_t(k) * rows), p + 3 * (j + size_t(k) * rows) + 3, corners + 3 * i);
        uv[2 * i] = meshInfo->sampleParams[0][j];
        uv[2 * i + 1] = meshInfo->lineParams[1][k];
    }
    return true;
}

void SpTpickSRFpt::drawPiecesForPick(SpTpickCANDIDATES&)
{
    if (!meshInfo) return;
    const int32_t rows = meshInfo->sampleCount[0], c = meshInfo->lineCount[1];
    PathTransformScope placed(*this);
    double corners[9], uv[6];
    for (int32_t j = 0; j + 1 < rows; ++j)
        for (int32_t k = 0; k + 1 < c; ++k)
            for (const int32_t name : {2 * c * j + k, 2 * c * j + c + k}) {
                if (!triangleCorners(name, corners, uv)) continue;
                glLoadName(GLuint(name));
                glBegin(GL_TRIANGLES);
                for (int i = 0; i < 3; ++i) glVertex3dv(corners + 3 * i);
                glEnd();
            }
}

bool SpTpickSRFpt::locatePickedPoint()
{
    if (!meshInfo) return false;
    PickMatrices matrices;
    double corners[9], uv[6];
    const int32_t name = pieceUnderCursor(*this, matrices, rayPoint, rayDirection);
    if (name < 0 || !triangleCorners(name, corners, uv)) {
        meshInfo->freePoints();
        return false;
    }
    for (int i = 0; i < 3; ++i) transformByPath(*this, corners + 3 * i);
    double weights[3];
    closestPointRayTriangle(corners, corners + 3, corners + 6, matrices, rayPoint, rayDirection, weights, point);
    for (int d = 0; d < 2; ++d) parameters[d] = weights[0] * uv[d] + weights[1] * uv[2 + d] + weights[2] * uv[4 + d];
    // Refined on the surface itself, in its own space, looking along the ray.
    double local[3];
    intoOwnSpace(*this, point, local);
    SpTprojDIRECTION frame;
    const bool framed = makeProjectionDirection(rayDirection, frame);
    SpTtolerances tol(toleranceSettings);
    double refined[2] = {parameters[0], parameters[1]}, foot[3], distance = DBL_MAX;
    const double size = docData.surfaceSize > 0 ? docData.surfaceSize : 1.0;
    if (refineClosestPointOnSurface(*surface, local, refined, foot, &distance, tol, size, nullptr, true,
                                    framed ? &frame : nullptr, nullptr, nullptr) == kGeomFound) {
        std::copy(refined, refined + 2, parameters);
        std::copy(foot, foot + 3, point);
        transformByPath(*this, point);
    }
    meshInfo->freePoints();
    return true;
}

SpTpickFACETpt::SpTpickFACETpt(SpTdbENTITY* polygon, int32_t subId, int32_t facet, SpTdrawPATH* path)
    : SpTpickENTpt(polygon, subId, facet, kPickPolygonFacet, path)
{
}

bool SpTpickFACETpt::locatePickedPoint()
{
    auto* polygon = static_cast<SpTdbPOLYGON*>(entity());
    // A facet number the polygon does not hold places nothing.
    if (subNumber < 0 || subNumber >= polygon->facetCount()) return false;
    SpTfacetREC facet = polygon->getFacet(subNumber);
    SpTrefHOLDER<SpTviewMATRIX> transform(pathTransform());
    if (transform) transformFacet(facet, *transform);
    PickMatrices matrices;
    matrices.capture();
    double mid[3];
    if (!unprojectPickRay(viewState.cursorX, matrices.viewport[3] - viewState.cursorY, matrices, rayDirection, mid,
                          nullptr))
        return false;
    const double back[3] = {-rayDirection[0], -rayDirection[1], -rayDirection[2]};
    double along[3], behind[3];
    const double a = intersectLineFacet(facet, mid, rayDirection, along);
    const double b = intersectLineFacet(facet, mid, back, behind);
    std::copy(a < b ? along : behind, (a < b ? along : behind) + 3, point);
    return true;
}

SpTpickENTpt* makePickPoint(SpTdbENTITY* entity, SpTdrawPATH* path, int32_t subId, int32_t subNumber)
{
    if (!entity) return nullptr;
    switch (entity->type) {
    case kTypePoint:
        return new SpTpickENTpt(entity, subId, subNumber, kPickPointEntity, path);
    case kTypeVertex:
        return new SpTpickENTpt(entity, subId, subNumber, kPickVertex, path);
    case kTypeCurve:
        if (SpTgeomBSPLcrv* curve = static_cast<SpTdbTOPbsplCRV*>(entity)->curve)
            return new SpTpickCRVpt(entity, kPickCurve, path, curve);
        return nullptr;
    case kTypeEdge:
        if (SpTgeomBSPLcrv* curve = static_cast<SpTdbEDGE*>(entity)->curve)
            return new SpTpickCRVpt(entity, kPickEdge, path, curve);
        return nullptr;
    case kTypeSurface:
        if (SpTgeomBSPLsrf* surface = static_cast<SpTdbTOPbsplSRF*>(entity)->surface)
            return new SpTpickSRFpt(entity, path, surface);
        return nullptr;
    case kTypePolygon:
        if (subId == kPolygonVertexId) return new SpTpickENTpt(entity, subId, subNumber, kPickPolygonVertex, path);
        if (subId == kPolygonFacetId) return new SpTpickFACETpt(entity, subId, subNumber, path);
        return nullptr;
    default:
        return nullptr;
    }
}

void closestPointRaySegment(const double a[3], const double b[3], const double rayPoint[3],
                            const double rayDirection[3], const PickMatrices& matrices, double& t, double point[3])
{
    double u[3], w[3];
    difference(b, a, u);
    difference(a, rayPoint, w);
    const double uu = dot(u, u), uv = dot(u, rayDirection), vv = dot(rayDirection, rayDirection);
    const double uw = dot(u, w), vw = dot(rayDirection, w);
    const double denominator = uu * vv - uv * uv;
    // Parallel within the accuracy of the products themselves.
    if (denominator > 1e-12 * uu * vv) {
        t = (uv * vw - vv * uw) / denominator;
        const double s = (uu * vw - uv * uw) / denominator;
        for (int i = 0; i < 3; ++i) point[i] = ((a[i] + t * u[i]) + (rayPoint[i] + s * rayDirection[i])) / 2;
        return;
    }
    const bool aNearer = windowDepth(matrices, a) <= windowDepth(matrices, b);
    t = aNearer ? 0 : 1;
    std::copy(aNearer ? a : b, (aNearer ? a : b) + 3, point);
}

void closestPointRayTriangle(const double a[3], const double b[3], const double c[3], const PickMatrices& matrices,
                             const double rayPoint[3], const double rayDirection[3], double weights[3],
                             double point[3])
{
    double ca[3], ba[3], n[3];
    difference(c, a, ca), difference(b, a, ba);
    cross(ca, ba, n);
    const double length = std::sqrt(dot(n, n));
    const double* p = nullptr;
    const double* q = nullptr;
    if (length < kDegenerateTriangle) {
        const int32_t third = longestSide(a, b, c, p, q);
        double t = 0;
        closestPointRaySegment(p, q, rayPoint, rayDirection, matrices, t, point);
        sideWeights(third, t, weights);
        return;
    }
    const double along = dot(n, rayDirection);
    if (along == 0) {
        // Along the plane: the side facing away from the nearest corner.
        const double da = windowDepth(matrices, a), db = windowDepth(matrices, b), dc = windowDepth(matrices, c);
        int32_t third = 0;
        if (db < da && db < dc)
            p = a, q = c, third = 1;
        else if (dc <= da)
            p = a, q = b, third = 2;
        else
            p = b, q = c, third = 0;
        double t = 0;
        closestPointRaySegment(p, q, rayPoint, rayDirection, matrices, t, point);
        sideWeights(third, t, weights);
        return;
    }
    double toPlane[3];
    difference(a, rayPoint, toPlane);
    const double s = dot(n, toPlane) / along;
    for (int i = 0; i < 3; ++i) point[i] = rayPoint[i] + s * rayDirection[i];
    const double* corners[3] = {a, b, c};
    const double squared = length * length;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        // The weight of a corner: the area of the triangle the other two make with the point.
        double first[3], second[3], area[3];
        difference(corners[(k + 2) % 3], point, first);
        difference(corners[(k + 1) % 3], point, second);
        cross(first, second, area);
        weights[k] = dot(area, n) / squared;
        inside = inside && weights[k] >= kLowestWeight && weights[k] <= kHighestWeight;
    }
    if (inside) return;
    const int32_t third = longestSide(a, b, c, p, q);
    double pq[3], px[3];
    difference(q, p, pq), difference(point, p, px);
    sideWeights(third, dot(px, pq) / dot(pq, pq), weights);
}
