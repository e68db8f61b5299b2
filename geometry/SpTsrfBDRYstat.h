// The cached classification of a surface's four sides (ordinary, closed, collapsed, partly
// collapsed), its computation and the queries built on it: closed directions, poles, the side a
// point approaches or lies on, and the snapping of parameters onto such sides.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
struct SpTknotVEC;

// Side statuses.
enum : int32_t {
    kSideOrdinary = 0,
    kSideClosed = 2,
    kSideCollapsed = 4,
    kSidePartlyCollapsed = 5,
};

struct SpTsrfBDRYstat : public SpTrCOUNT {
    // Classifies the surface's sides with the distance tolerance; fills the surface's direction
    // lengths when they are unset.
    SpTsrfBDRYstat(SpTgeomBSPLsrf& surface, double tolerance, SpTtolerances& tol);
    SpTsrfBDRYstat(const SpTsrfBDRYstat& other);
    SpTsrfBDRYstat& operator=(const SpTsrfBDRYstat&) = delete;
    ~SpTsrfBDRYstat() override;

    bool isCollapsed(int side) const { return sideStatus[side] == kSideCollapsed || sideStatus[side] == kSidePartlyCollapsed; }

    int32_t sideStatus[4] = {0, 0, 0, 0};
    double tolerance = 0.0;
    int32_t spanCount[4] = {0, 0, 0, 0};
    int32_t* spanList[4] = {nullptr, nullptr, nullptr, nullptr}; // owned, ascending knot-span indices
    uint8_t planar = 0;
    uint8_t anySpecial = 0;
};

// The surface's status, computed on first use with this context (the surface owns it).
SpTsrfBDRYstat* boundaryStatus(SpTgeomBSPLsrf& surface, SpTtolerances& tol);
// -1 neither, 0 closed across v (sides 0 and 2), 1 across u (sides 1 and 3), 2 both.
int closedDirections(SpTgeomBSPLsrf& surface, SpTtolerances& tol);
bool isSideCollapsed(SpTgeomBSPLsrf& surface, int side, SpTtolerances& tol, bool* partly);
// The collapsed side at whose two end corners the point lies (within e), with its fixed
// parameter; -1 when none.
int collapsedSideNearPoint(SpTgeomBSPLsrf& surface, const double* point, double* sideParam, double e,
                           SpTtolerances& tol);
// The point a collapsed side shrinks to, and the spread of the samples it was taken from.
void sidePoleEstimate(SpTgeomBSPLsrf& surface, int side, double* point, double* radius);
// The collapsed side a point moving along dir (2-D, normalised in place) approaches, or the
// closed side it lies on; -1 when none. tolerances: for sides at constant u, at constant v.
int findNearbyPoleOrSeam(SpTgeomBSPLsrf& surface, const double* uv, double* dir, const double* tolerances,
                         int* secondSide, SpTtolerances& tol, bool seamOnly);
void snapParamsToRange(SpTgeomBSPLsrf& surface, double* uv, SpTtolerances& tol);
// g above 1.7976931348623158e307 means "none given".
void snapUvAtSides(SpTgeomBSPLsrf& surface, const double* target, double* uv, const double* direction,
                   bool useDirection, double g, SpTtolerances& tol);
void snapUvAtSidesWithRef(SpTgeomBSPLsrf& surface, const double* refUv, const double* direction,
                          const double* target, double* uv, double g, SpTtolerances& tol);
bool isWhollyClosedAnalyticKind(SpTgeomBSPLsrf& surface, SpTtolerances& tol);

// Knot spans over which a control line of pointCount points (chord lengths given) stays at one
// point: -1 every span, 0 none (*spans null), else the number listed in *spans (new[], the
// caller's). total receives the line's length.
int findCollapsedSpans(double e, const double* chords, int pointCount, SpTknotVEC& kv, int** spans, double* total);
// The same over a curve's Cartesian control polygon.
int collapsedSpans(SpTgeomBSPLcrv& curve, double e, int** spans);
