// Pick points: the object a point argument receives, made for the picked entity's type, and the
// ray-and-piece geometry that puts the point under the cursor onto the entity.
#pragma once
#include "display/pick/SpTargITEM.h"
#include "foundation/SpTviewMATRIX.h"

#include <cstdint>
#include <functional>

struct PickMatrices;
struct SpTprojDIRECTION;

class SpTdbCOMPOSITE;
class SpTgeomBSPLcrv;
class SpTmeshINFO;

// A point on a curve or an edge: the curve's samples are the pieces a pass picks among; the ray's
// closest approach to the hit segment is refined on the curve.
class SpTpickCRVpt : public SpTpickENTpt {
public:
    SpTpickCRVpt(SpTdbENTITY* entity, int32_t pickKind, SpTdrawPATH* path, SpTgeomBSPLcrv* curve);
    ~SpTpickCRVpt() override;
    bool locatePickedPoint() override;
    void drawPiecesForPick(SpTpickCANDIDATES& table) override;

    SpTgeomBSPLcrv* curve;
    // The curve's own cached sampling: the curve frees it, so it is not counted here.
    SpTmeshINFO* meshInfo;
};

// A point on a composite curve: each member's samples are drawn under the member's index, so a hit
// names (member, segment); the point is refined on the picked member.
class SpTpickCOMPpt : public SpTpickENTpt {
public:
    SpTpickCOMPpt(SpTdbCOMPOSITE* composite, SpTdrawPATH* path);
    ~SpTpickCOMPpt() override;
    bool locatePickedPoint() override;
    void drawPiecesForPick(SpTpickCANDIDATES& table) override;

    // The picked member (-1 before a locate) and its curve (counted).
    int32_t member = -1;
    SpTgeomBSPLcrv* memberCurve = nullptr;
};

class SpTgeomBSPLsrf;

// A point on a free surface: a pass over the two triangles of each cell of its sample grid, the
// ray's hit on the triangle under the cursor, refined on the surface.
class SpTpickSRFpt : public SpTpickENTpt {
public:
    SpTpickSRFpt(SpTdbENTITY* entity, SpTdrawPATH* path, SpTgeomBSPLsrf* surface);
    ~SpTpickSRFpt() override;
    bool locatePickedPoint() override;
    void drawPiecesForPick(SpTpickCANDIDATES& table) override;
    // The corners of the named triangle (model points before the path) and their (u, v).
    bool triangleCorners(int32_t name, double corners[9], double parameters[6]);

    SpTgeomBSPLsrf* surface;
    // The surface's own cached sampling, freed by the surface.
    SpTmeshINFO* meshInfo;
    double rayPoint[3] = {0, 0, 0};
};

// A point on a polygon's facet: the view ray under the cursor met with the facet itself (or the
// nearest point of its sides when it passes beside it); no pass.
class SpTpickFACETpt : public SpTpickENTpt {
public:
    SpTpickFACETpt(SpTdbENTITY* polygon, int32_t subId, int32_t facet, SpTdrawPATH* path);
    bool locatePickedPoint() override;
};

// The path's transform pushed on the model-view stack while a pick point's pieces draw.
class PathTransformScope {
public:
    explicit PathTransformScope(const SpTpickENTpt& pick);
    ~PathTransformScope();
    PathTransformScope(const PathTransformScope&) = delete;
    PathTransformScope& operator=(const PathTransformScope&) = delete;

private:
    SpTrefHOLDER<SpTviewMATRIX> transform;
};

// A model point through the pick's path, and back into the entity's own space.
void transformByPath(const SpTpickENTpt& pick, double* point);
void intoOwnSpace(const SpTpickENTpt& pick, const double* point, double* local);
// The last name of the hit under the cursor in the pick point's own pass (its piece number), with
// the view ray at the hit's depth and, when asked, the record's first name; -1 when nothing of it
// is there.
int32_t pieceUnderCursor(SpTpickENTpt& pick, PickMatrices& matrices, double rayPoint[3], double direction[3],
                         int32_t* firstName = nullptr);

// The pick's point where its ray meets the triangle (corners with the path applied) and its
// parameters weighted from the corners'; the point in the entity's own space and the frame that
// looks along the ray, for the refinement (false: the ray has no direction).
bool placeOnTriangle(SpTpickENTpt& pick, const double corners[9], const double uv[6], const PickMatrices& matrices,
                     const double* rayPoint, double local[3], SpTprojDIRECTION& frame);

// A grid triangle without area (two corners at one point, as at a pole): the pick passes leave it
// out, since GL's selection reports such a triangle under the cursor at the nearest depth whatever
// its place, so that one at the far pole won over the near one.
bool isZeroAreaTriangle(const double corners[9]);

// The triangle under the cursor in the pick point's own pass, by where the view ray meets the hit
// triangles (cornersOf gives a name's corners, path applied): GL's selection depths are not to be
// trusted for triangles with a corner under the cursor (it reports some at the nearest depth). The
// record GL chose when the ray meets none; -1 when nothing was hit. The ray point is the ray's
// middle.
int32_t triangleUnderCursor(SpTpickENTpt& pick, PickMatrices& matrices, double rayPoint[3], double direction[3],
                            const std::function<bool(int32_t, double*)>& cornersOf);

// The pick point for the entity's type and sub-entity ids (a polygon's vertex or facet); null for
// types without one. It holds the path (a reference).
SpTpickENTpt* makePickPoint(SpTdbENTITY* entity, SpTdrawPATH* path, int32_t subId, int32_t subNumber);

// The closest approach of the segment A-B's line and the ray R + s D: t on the segment's line
// (not clamped) and the middle of the two closest points. A line parallel to the ray gives the end
// nearer the viewer (t 0 or 1).
void closestPointRaySegment(const double a[3], const double b[3], const double rayPoint[3],
                            const double rayDirection[3], const PickMatrices& matrices, double& t, double point[3]);
// The ray's hit on the triangle's plane with its barycentric weights of A, B and C; a hit far
// outside (a weight beyond [-0.4, 1.4]) takes its weights from the longest side, a degenerate
// triangle or a ray along the plane the point of one side.
void closestPointRayTriangle(const double a[3], const double b[3], const double c[3], const PickMatrices& matrices,
                             const double rayPoint[3], const double rayDirection[3], double weights[3],
                             double point[3]);
