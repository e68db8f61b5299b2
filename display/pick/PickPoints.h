// Pick points: the object a point argument receives, made for the picked entity's type, and the
// ray-and-piece geometry that puts the point under the cursor onto the entity.
#pragma once
#include "display/pick/SpTargITEM.h"

#include <cstdint>

struct PickMatrices;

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
