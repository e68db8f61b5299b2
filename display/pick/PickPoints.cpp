// Pick points made for the picked entity, their exact points, and where the view ray meets a
// segment or a triangle of the entity's tessellation.
#include "display/pick/PickPoints.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "display/ViewState.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/SpTpickFACEpt.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTfacetREC.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace {

// A pick point's pass looks through a square of this many pixels about the cursor.
constexpr int32_t kPickWindow = 5;
// Polygon sub-entity kinds of a hit record.
constexpr int32_t kPolygonVertexId = 1;
constexpr int32_t kPolygonFacetId = 2;
// Below this the cross product of two sides leaves no plane to meet.
constexpr double kDegenerateTriangle = 1e-7;
// A triangle whose sides' cross product is this small against its longest side's square has no area
// to hit (squared on both sides).
constexpr double kZeroAreaRatio = 1e-24;
// A ray this close outside a triangle (in barycentric weight) still meets it: the cursor over a
// shared corner or side meets every triangle there.
constexpr double kOnTriangleMargin = 1e-9;
// Weights this far outside [0, 1] still count as a hit on the triangle.
constexpr double kLowestWeight = -0.4, kHighestWeight = 1.4;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The output must not be one of the inputs: out[0] is written before a[0] and b[0] are read for
// the other two components.
void cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Gives the vector that leads from b to a, so the subtracted point comes second in the calls
// below.
void difference(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// The window depth (0 near, 1 far) of a model point through the pick matrices.
double windowDepth(const PickMatrices& m, const double* p)
{
    // Both matrices are laid out by columns, as GL keeps them: element 4 * column + row, with the
    // translation in 12 to 14.
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = m.modelView[r] * p[0] + m.modelView[4 + r] * p[1] + m.modelView[8 + r] * p[2] + m.modelView[12 + r];
    for (int r = 0; r < 4; ++r)
        clip[r] = m.projection[r] * eye[0] + m.projection[4 + r] * eye[1] + m.projection[8 + r] * eye[2] +
                  m.projection[12 + r] * eye[3];
    // The division by w gives -1 to 1, which is moved to 0 to 1: a quotient of 0.5 becomes 0.75. A
    // point with w 0 has no quotient and counts as depth 0, the near end.
    return clip[3] != 0 ? (clip[2] / clip[3] + 1) / 2 : 0;
}

// The corners of the longest side (ties: A-C before A-B before B-C); the third corner's index.
int32_t longestSide(const double* a, const double* b, const double* c, const double*& p, const double*& q)
{
    // The lengths are compared squared, which keeps their order and saves the roots. With A
    // (0,0,0), B (1,0,0) and C (0,2,0) the squares are 1 for A-B, 4 for A-C and 5 for B-C, so the
    // result is P = B, Q = C and third corner 0.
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
    // Row "third" lists the other two corners in the order in which longestSide hands out P and Q,
    // so s runs from the first to the second. Third 1 with s 0.25 gives the weights 0.75, 0, 0.25.
    // An s outside [0, 1] passes through unclamped.
    static const int32_t kCorners[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    weights[third] = 0;
    weights[kCorners[third][0]] = 1 - s;
    weights[kCorners[third][1]] = s;
}

} // namespace

void transformByPath(const SpTpickENTpt& pick, double* point)
{
    // Works in place; an entity without a path transform keeps its point as it is.
    SpTrefHOLDER<SpTviewMATRIX> transform(pick.pathTransform());
    if (transform) transform->transformPoint(point);
}

void intoOwnSpace(const SpTpickENTpt& pick, const double* point, double* local)
{
    // Copied first, so that local holds the untransformed point when there is no path transform or
    // its matrix has no inverse.
    std::copy(point, point + 3, local);
    SpTrefHOLDER<SpTviewMATRIX> transform(pick.pathTransform());
    SpTviewMATRIX back;
    if (transform && invertMatrix(4, &transform->m[0][0], 4, &back.m[0][0])) back.transformPoint(local);
}

namespace {

// The pick point's own pass at the cursor with its matrices; whether a named record was chosen.
bool ownPass(SpTpickENTpt& pick, SelectionHitBuffer& hits, PickMatrices& matrices)
{
    // The pick point hands itself to the pass, so the records hold the names that its own drawing
    // code loads. Those names are what the callers decode.
    const int32_t count = runGLSelection(viewState.cursorX, viewState.cursorY, hits, kPickWindow, &pick, -1);
    matrices.capture();
    if (count == 0) return false;
    chooseSelectionHit(hits, count, false);
    // A record without names is refused: the last-name lookup at current + 2 + names would land on
    // the record's far depth instead of a name.
    return hits.current >= 0 && hits.buffer[hits.current] != 0;
}

} // namespace

int32_t pieceUnderCursor(SpTpickENTpt& pick, PickMatrices& matrices, double rayPoint[3], double direction[3],
                         int32_t* firstName)
{
    SelectionHitBuffer hits;
    // The order matters: the pass fills the matrices and selects the record that the unprojection
    // then reads.
    if (!ownPass(pick, hits, matrices) ||
        !unprojectHitPoint(viewState.cursorX, viewState.cursorY, matrices, hits, rayPoint, direction))
        return -1;
    // A GL hit record is the name count, the near depth, the far depth and then the names from the
    // outermost to the innermost. With two names, the first is at current + 3 and the last at
    // current + 4.
    const int32_t names = int32_t(hits.buffer[hits.current]);
    if (firstName) *firstName = int32_t(hits.buffer[hits.current + 3]);
    return int32_t(hits.buffer[hits.current + 2 + names]);
}

// The holder keeps the transform until the destructor, which tests the same pointer, so a pop is
// made just when a push was.
PathTransformScope::PathTransformScope(const SpTpickENTpt& pick) : transform(pick.pathTransform())
{
    if (!transform) return;
    glPushMatrix();
    // GL multiplies on the right, so vertices go through the path first and then through the view
    // that was already on the stack.
    glMultMatrixd(&transform->m[0][0]);
}

PathTransformScope::~PathTransformScope()
{
    if (transform) glPopMatrix();
}

namespace {

// The window depth where the ray meets the triangle; false when it passes beside it (or along it).
bool rayTriangleDepth(const double* corners, const PickMatrices& matrices, const double* rayPoint,
                      const double* direction, double& depth)
{
    // Finds where the ray's line meets the triangle's plane, then tests that point against the
    // three sides by its barycentric weights.
    double ab[3], ac[3], n[3], toPlane[3], x[3];
    difference(corners + 3, corners, ab), difference(corners + 6, corners, ac);
    cross(ab, ac, n);
    const double along = dot(n, direction), squared = dot(n, n);
    // Both values are divisors below: along for the ray parameter, squared for the weights.
    if (along == 0 || squared == 0) return false;
    difference(corners, rayPoint, toPlane);
    // s may be negative: the ray counts as a line in both directions from its point.
    const double s = dot(n, toPlane) / along;
    for (int i = 0; i < 3; ++i) x[i] = rayPoint[i] + s * direction[i];
    // The weight of corner k is the area spanned by x and the other two corners, taken along the
    // normal and divided by the whole. It turns negative once x crosses the side opposite k. The
    // three weights add up to 1, so a lower bound on each is enough. At corner A they are 1, 0, 0,
    // and the margin forgives a zero that rounding made slightly negative.
    for (int k = 0; k < 3; ++k) {
        double first[3], second[3], area[3];
        difference(corners + 3 * ((k + 1) % 3), x, first);
        difference(corners + 3 * ((k + 2) % 3), x, second);
        cross(first, second, area);
        if (dot(area, n) / squared < -kOnTriangleMargin) return false;
    }
    depth = windowDepth(matrices, x);
    return true;
}

} // namespace

int32_t triangleUnderCursor(SpTpickENTpt& pick, PickMatrices& matrices, double rayPoint[3], double direction[3],
                            const std::function<bool(int32_t, double*)>& cornersOf)
{
    // GL's choice serves as the fallback; the hit records are then searched again by the depth at
    // which the ray really meets their triangles.
    SelectionHitBuffer hits;
    // GL's window y counts upward from the bottom, hence the subtraction from the viewport height.
    if (!ownPass(pick, hits, matrices) || !unprojectPickRay(viewState.cursorX, matrices.viewport[3] - viewState.cursorY,
                                                            matrices, direction, rayPoint, nullptr))
        return -1;
    // The last name of the record GL chose stands unless a triangle below is met by the ray.
    int32_t best = int32_t(hits.buffer[hits.current + 2 + hits.buffer[hits.current]]);
    double nearest = DBL_MAX;
    // Records vary in length, so the step is read from the record itself: three header words plus
    // its names. Records with one name start at 0, 4, 8 and so on. The header must lie inside the
    // buffer before its count is read.
    for (int32_t at = 0; at < hits.end && at + 3 <= hits.capacity; at += 3 + int32_t(hits.buffer[at])) {
        const int32_t names = int32_t(hits.buffer[at]);
        double corners[9], depth = 0;
        // A record whose names would run past the end of the buffer is passed over, as is one
        // without names, which has no triangle to ask for.
        if (names == 0 || at + 3 + names > hits.capacity) continue;
        const int32_t name = int32_t(hits.buffer[at + 2 + names]);
        // Written as a negated "less than" so that a depth that is not a number is refused too. Of
        // two triangles at the same depth the first one stays.
        if (!cornersOf(name, corners) || !rayTriangleDepth(corners, matrices, rayPoint, direction, depth) ||
            !(depth < nearest))
            continue;
        nearest = depth;
        best = name;
    }
    return best;
}

bool placeOnTriangle(SpTpickENTpt& pick, const double corners[9], const double uv[6], const PickMatrices& matrices,
                     const double* rayPoint, double local[3], SpTprojDIRECTION& frame)
{
    double weights[3];
    // Reads the pick's ray direction, so the triangle search that sets it has to come first. The
    // corners, the ray and the resulting point are in model space, with the path applied.
    closestPointRayTriangle(corners, corners + 3, corners + 6, matrices, rayPoint, pick.rayDirection, weights,
                            pick.point);
    // The same weights that place the point blend the corners' parameters: weights 0.5, 0.25, 0.25
    // over u values 0, 1, 2 give 0.75. This is the starting guess for the refinement.
    for (int d = 0; d < 2; ++d)
        pick.parameters[d] = weights[0] * uv[d] + weights[1] * uv[2 + d] + weights[2] * uv[4 + d];
    intoOwnSpace(pick, pick.point, local);
    return makeProjectionDirection(pick.rayDirection, frame);
}

// The geometry must not be null, since its sampling is asked for in the initializer list;
// makePickPoint checks this before it constructs one.
SpTpickCRVpt::SpTpickCRVpt(SpTdbENTITY* entity, int32_t kind, SpTdrawPATH* path, SpTgeomBSPLcrv* geometry)
    : SpTpickENTpt(entity, -1, -1, kind, path), curve(geometry), meshInfo(geometry->getMeshInfo(curveFinenessSetting()))
{
    // This reference keeps the curve alive, and with it the cached sampling that meshInfo points
    // to, until the destructor gives it back.
    SpTrCOUNT::addRef(curve);
}

SpTpickCRVpt::~SpTpickCRVpt()
{
    SpTrCOUNT::release(curve);
}

namespace {

// A curve's sample segments, each under its index as the GL name.
void drawCurveSegments(SpTgeomBSPLcrv& curve, SpTmeshINFO& info)
{
    const double* p = info.curvePoints(curve);
    const int32_t n = info.sampleCount[0];
    // n samples make n - 1 segments, so a curve with fewer than two draws nothing.
    for (int32_t i = 0; i + 1 < n; ++i) {
        // GL does not accept a name change between glBegin and glEnd, so the segments cannot share
        // one line strip. Loading replaces the top of the name stack, which must therefore hold an
        // entry already.
        glLoadName(GLuint(i));
        glBegin(GL_LINES);
        glVertex3dv(p + 3 * i);
        glVertex3dv(p + 3 * (i + 1));
        glEnd();
    }
}

// The pick's point and parameter on segment s of the curve's samples: the ray's closest approach,
// refined on the curve in its own space (closed: the refinement may run across a closed curve's
// seam). False for a segment the samples do not hold. The evaluated samples are freed.
bool locateOnSegment(SpTpickENTpt& pick, SpTgeomBSPLcrv& curve, SpTmeshINFO& info, int32_t s,
                     const PickMatrices& matrices, const double* rayPoint, bool closed)
{
    // This also catches the -1 of a pass that hit nothing. With five samples the valid segments
    // are 0 to 3, because s + 1 is read as well.
    if (s < 0 || s + 1 >= info.sampleCount[0]) {
        info.freePoints();
        return false;
    }
    const double* samples = info.curvePoints(curve);
    double a[3], b[3], t = 0;
    // The ends are copied because the path is applied in place, and the curve's cached samples
    // must stay in its own space.
    std::copy(samples + 3 * s, samples + 3 * s + 3, a);
    std::copy(samples + 3 * (s + 1), samples + 3 * (s + 1) + 3, b);
    transformByPath(pick, a);
    transformByPath(pick, b);
    closestPointRaySegment(a, b, rayPoint, pick.rayDirection, matrices, t, pick.point);
    const double* u = info.sampleParams[0];
    // Linear between the two samples' parameters: 0.2 and 0.3 with t 0.25 give 0.225. t is not
    // clamped, so the guess can lie a little beyond the segment.
    pick.parameters[0] = (1 - t) * u[s] + t * u[s + 1];
    double local[3];
    intoOwnSpace(pick, pick.point, local);
    SpTtolerances tol(toleranceSettings);
    // The refinement works on a copy, so when it fails the pick keeps the parameter and point
    // estimated from the segment.
    double refined = pick.parameters[0], foot[3], bound = DBL_MAX;
    // A model without a positive size falls back to 1, so the refinement does not get a zero or
    // negative scale.
    const double size = docData.modelSize > 0 ? docData.modelSize : 1.0;
    if (closestPointFrom(curve, local, &refined, foot, &bound, tol, size, closed) == kGeomFound) {
        pick.parameters[0] = refined;
        std::copy(foot, foot + 3, pick.point);
        // The foot point is in the curve's own space and has to go through the path again, as the
        // pick's point is a model point.
        transformByPath(pick, pick.point);
    }
    info.freePoints();
    return true;
}

} // namespace

void SpTpickCRVpt::drawPiecesForPick(SpTpickCANDIDATES&)
{
    if (!meshInfo) return;
    PathTransformScope placed(*this);
    drawCurveSegments(*curve, *meshInfo);
}

bool SpTpickCRVpt::locatePickedPoint()
{
    // Fewer than two samples form no segment, so the selection pass is not worth running.
    if (!meshInfo || meshInfo->sampleCount[0] < 2) return false;
    PickMatrices matrices;
    double rayPoint[3];
    // Fills rayDirection as well, which locateOnSegment reads back from the pick. A miss is passed
    // on as -1 and rejected there.
    const int32_t s = pieceUnderCursor(*this, matrices, rayPoint, rayDirection);
    return locateOnSegment(*this, *curve, *meshInfo, s, matrices, rayPoint, true);
}

SpTpickCOMPpt::SpTpickCOMPpt(SpTdbCOMPOSITE* composite, SpTdrawPATH* path)
    : SpTpickENTpt(composite, -1, -1, kPickSegment, path)
{
}

SpTpickCOMPpt::~SpTpickCOMPpt() { SpTrCOUNT::release(memberCurve); }

namespace {

SpTgeomBSPLcrv* memberCurveOf(const SpTdbCOMPOSITE& composite, int32_t m)
{
    // An index outside the list and an empty slot both give null; the returned curve itself may be
    // null too, so callers test the result.
    if (m < 0 || m >= composite.segments.count || !composite.segments.items[m]) return nullptr;
    return composite.segments.items[m]->curve;
}

} // namespace

void SpTpickCOMPpt::drawPiecesForPick(SpTpickCANDIDATES&)
{
    const auto& composite = *static_cast<SpTdbCOMPOSITE*>(entity());
    PathTransformScope placed(*this);
    for (int32_t m = 0; m < composite.segments.count; ++m) {
        SpTgeomBSPLcrv* curve = memberCurveOf(composite, m);
        SpTmeshINFO* info = curve ? curve->getMeshInfo(curveFinenessSetting()) : nullptr;
        // A member without a curve or sampling is skipped but still uses up its index, so names
        // keep matching positions in the segment list.
        if (!info) continue;
        glLoadName(GLuint(m));
        // Opens a second name level under the member's index; drawCurveSegments overwrites this 0
        // with segment numbers. A hit on segment 7 of member 2 thus records the names 2, 7. The
        // pop restores the single level that the next member's glLoadName needs.
        glPushName(0);
        drawCurveSegments(*curve, *info);
        glPopName();
        info->freePoints();
    }
}

bool SpTpickCOMPpt::locatePickedPoint()
{
    PickMatrices matrices;
    double rayPoint[3];
    int32_t m = -1;
    // The innermost name is the segment and the first name the member, matching the two levels
    // pushed while drawing.
    const int32_t s = pieceUnderCursor(*this, matrices, rayPoint, rayDirection, &m);
    SpTgeomBSPLcrv* curve = s < 0 ? nullptr : memberCurveOf(*static_cast<SpTdbCOMPOSITE*>(entity()), m);
    SpTmeshINFO* info = curve ? curve->getMeshInfo(curveFinenessSetting()) : nullptr;
    // Leaves before any field changes, so a miss keeps the member and curve of an earlier locate.
    if (!info) return false;
    // Counted before the old one is released: when the same member is picked again, releasing
    // first could drop the last reference to the curve about to be used.
    SpTrCOUNT::addRef(curve);
    SpTrCOUNT::release(memberCurve);
    memberCurve = curve;
    member = m;
    segmentCurve = curve;
    // The member fields are already set at this point, so they name the new member even if the
    // segment is then refused.
    return locateOnSegment(*this, *curve, *info, s, matrices, rayPoint, false);
}

SpTpickSRFpt::SpTpickSRFpt(SpTdbENTITY* entity, SpTdrawPATH* path, SpTgeomBSPLsrf* geometry)
    : SpTpickENTpt(entity, -1, -1, kPickSurface, path), surface(geometry), meshInfo(nullptr)
{
    uint8_t reused = 0;
    // May leave meshInfo null; drawing and locating test for that and then do nothing.
    meshInfo = getSurfaceMeshInfo(surface, &reused, docData.surfaceSize);
    // Keeps the surface alive, and so the sampling it owns, for as long as this object uses
    // meshInfo.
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
    // For each corner its row j and its column k in the sample grid.
    int32_t corner[3][2];
};

bool gridTriangle(int32_t name, int32_t rows, int32_t c, GridTriangle& t)
{
    // Fewer than two columns have no cells, and c = 0 would make the division below fail.
    if (name < 0 || c < 2) return false;
    // A strip between two rows takes 2c names, the first c for the first triangles and the rest
    // for the second ones. With 3 rows and c = 4, name 13 gives j = 1, rest = 5 and k = 1: the
    // second triangle, with corners (2,1), (1,2), (2,2).
    const int32_t j = name / (2 * c), rest = name % (2 * c);
    const bool second = rest >= c;
    const int32_t k = second ? rest - c : rest;
    // The strip's numbering leaves a gap at the last column: with c = 4, name 3 gives k = 3, which
    // has no neighbour at k + 1 and so no cell.
    if (j + 1 >= rows || k + 1 >= c) return false;
    // The two triangles of a cell share the diagonal from (j, k + 1) to (j + 1, k), so together
    // they cover it without overlap.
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
        // In the point array the row index j runs fastest: with 3 rows, grid point (2, 1) is
        // number 5 and its coordinates start at 15. The names are numbered the other way round,
        // with k fastest, so the two indexings must not be mixed.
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
                // The corners stay in the surface's own space, since the pushed matrix applies the
                // path; transforming them here too would apply it twice.
                if (!triangleCorners(name, corners, uv) || isZeroAreaTriangle(corners)) continue;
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
    // The view ray is in model space, so the path is applied to the corners before they are
    // tested. The drawn names are the ones triangleCorners decodes, which ties this search to the
    // drawing loop.
    const int32_t name = triangleUnderCursor(*this, matrices, rayPoint, rayDirection, [&](int32_t n, double* at) {
        if (!triangleCorners(n, at, uv)) return false;
        for (int i = 0; i < 3; ++i) transformByPath(*this, at + 3 * i);
        return true;
    });
    // The corners are fetched again for the winner, because uv was overwritten by each triangle
    // tested and now belongs to the last one, not necessarily the nearest.
    if (name < 0 || !triangleCorners(name, corners, uv)) {
        meshInfo->freePoints();
        return false;
    }
    for (int i = 0; i < 3; ++i) transformByPath(*this, corners + 3 * i);
    // Refined on the surface itself, in its own space, looking along the ray.
    double local[3];
    SpTprojDIRECTION frame;
    // Sets point and parameters from the flat triangle; these remain the answer when the
    // refinement below fails.
    const bool framed = placeOnTriangle(*this, corners, uv, matrices, rayPoint, local, frame);
    SpTtolerances tol(toleranceSettings);
    double refined[2] = {parameters[0], parameters[1]}, foot[3], distance = DBL_MAX;
    const double size = docData.surfaceSize > 0 ? docData.surfaceSize : 1.0;
    if (refineClosestPointOnSurface(*surface, local, refined, foot, &distance, tol, size, nullptr, true,
                                    framed ? &frame : nullptr, nullptr, nullptr) == kGeomFound) {
        std::copy(refined, refined + 2, parameters);
        std::copy(foot, foot + 3, point);
        // The foot point comes back in the surface's own space and needs the path to become a
        // model point.
        transformByPath(*this, point);
    }
    meshInfo->freePoints();
    return true;
}

bool isZeroAreaTriangle(const double corners[9])
{
    double ab[3], ac[3], bc[3], n[3];
    difference(corners + 3, corners, ab), difference(corners + 6, corners, ac),
        difference(corners + 6, corners + 3, bc);
    cross(ab, ac, n);
    // The squared cross product grows with the fourth power of the size, so it is held against the
    // square of the longest squared side, which makes the test independent of scale. A triangle of
    // base 1 counts as flat at a height of about 1e-12. Three corners at one point give 0 on both
    // sides, which is why the comparison includes equality.
    const double longest = std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)});
    // Relative to the sides: a pole's triangles have two corners that are one point.
    return dot(n, n) <= kZeroAreaRatio * longest * longest;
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
    // The facet is brought into model space, where the ray is, so the point found needs no
    // transform afterwards.
    if (transform) transformFacet(facet, *transform);
    PickMatrices matrices;
    // No selection pass runs here to fill the matrices, so they are captured directly.
    matrices.capture();
    double mid[3];
    if (!unprojectPickRay(viewState.cursorX, matrices.viewport[3] - viewState.cursorY, matrices, rayDirection, mid,
                          nullptr))
        return false;
    // The ray point lies midway along the view ray, so the facet may be on either side of it. Both
    // directions are tried and the one with the smaller returned value gives the point.
    const double back[3] = {-rayDirection[0], -rayDirection[1], -rayDirection[2]};
    double along[3], behind[3];
    const double a = intersectLineFacet(facet, mid, rayDirection, along);
    const double b = intersectLineFacet(facet, mid, back, behind);
    std::copy(a < b ? along : behind, (a < b ? along : behind) + 3, point);
    return true;
}

SpTpickENTpt* makePickPoint(SpTdbENTITY* entity, SpTdrawPATH* path, int32_t subId, int32_t subNumber)
{
    // Null means that nothing can be picked here, so callers must test the result. The sub-entity
    // ids are passed on for points, vertices and polygons; the other kinds are built without them.
    if (!entity) return nullptr;
    switch (entity->type) {
    case kTypePoint:
        return new SpTpickENTpt(entity, subId, subNumber, kPickPointEntity, path);
    case kTypeVertex:
        return new SpTpickENTpt(entity, subId, subNumber, kPickVertex, path);
    case kTypeCurve:
        // An entity without geometry gets no pick point, because the constructor would dereference
        // the missing curve.
        if (SpTgeomBSPLcrv* curve = static_cast<SpTdbTOPbsplCRV*>(entity)->curve)
            return new SpTpickCRVpt(entity, kPickCurve, path, curve);
        return nullptr;
    case kTypeCompCrv:
        // No curve is checked here: the members are looked up one by one when they are drawn or
        // located.
        return new SpTpickCOMPpt(static_cast<SpTdbCOMPOSITE*>(entity), path);
    case kTypeEdge:
        if (SpTgeomBSPLcrv* curve = static_cast<SpTdbEDGE*>(entity)->curve)
            return new SpTpickCRVpt(entity, kPickEdge, path, curve);
        return nullptr;
    case kTypeSurface:
        if (SpTgeomBSPLsrf* surface = static_cast<SpTdbTOPbsplSRF*>(entity)->surface)
            return new SpTpickSRFpt(entity, path, surface);
        return nullptr;
    case kTypeFace:
        if (static_cast<SpTdbFACE*>(entity)->surface) return new SpTpickFACEpt(static_cast<SpTdbFACE*>(entity), path);
        return nullptr;
    case kTypePolygon:
        // The sub-entity id decides which object is made; a polygon hit that names neither a
        // vertex nor a facet has none.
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
    // Minimises the distance between a + t u and the ray point + s D, which leads to two linear
    // equations in t and s. For A (0,0,0), B (2,0,0), ray point (1,1,5) and direction (0,0,-1), t
    // is 0.5 and s is 5. The closest points are (1,0,0) and (1,1,0), and the result is their
    // middle (1,0.5,0).
    const double uu = dot(u, u), uv = dot(u, rayDirection), vv = dot(rayDirection, rayDirection);
    const double uw = dot(u, w), vw = dot(rayDirection, w);
    // Equals uu * vv times the squared sine of the angle between the lines, so the relative limit
    // below treats angles under about 1e-6 radians as parallel. A segment of zero length gives 0
    // here and also takes the end-point branch instead of dividing by zero.
    const double denominator = uu * vv - uv * uv;
    // Parallel within the accuracy of the products themselves.
    if (denominator > 1e-12 * uu * vv) {
        t = (uv * vw - vv * uw) / denominator;
        const double s = (uu * vw - uv * uw) / denominator;
        for (int i = 0; i < 3; ++i) point[i] = ((a[i] + t * u[i]) + (rayPoint[i] + s * rayDirection[i])) / 2;
        return;
    }
    // At equal depth A is taken.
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
    // The normal is C-A cross B-A, the reverse of the one in rayTriangleDepth. The corner order in
    // the weight loop is reversed to match; changing one without the other would flip the signs of
    // the weights.
    cross(ca, ba, n);
    const double length = std::sqrt(dot(n, n));
    const double* p = nullptr;
    const double* q = nullptr;
    // With hardly any area the plane and the weight divisor are unreliable, so the triangle is
    // treated as its longest side.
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
        // On equal depths C counts as nearest before A, and A before B. Depths 0.3, 0.2, 0.4 make
        // B the nearest, so the side A-C is used and B gets weight 0.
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
    // Dividing by the squared normal makes the weights add up to 1. For A (0,0), B (1,0), C (0,1)
    // the point (0.2,0.3) gets 0.5, 0.2, 0.3.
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
    // Within the limits the weights stay as computed, so slightly negative ones extend the
    // corners' values past the sides.
    if (inside) return;
    const int32_t third = longestSide(a, b, c, p, q);
    double pq[3], px[3];
    difference(q, p, pq), difference(point, p, px);
    // Projects the hit onto the longest side's line; the point itself stays on the plane. For the
    // same triangle the hit (2,2) has weight -3 at A, so B-C is used: s = 1 / 2, and the weights
    // become 0, 0.5, 0.5.
    sideWeights(third, dot(px, pq) / dot(pq, pq), weights);
}
