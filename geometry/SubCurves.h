// Sub-curves and sub-surfaces cut exactly to a parameter interval by knot insertion, pieces that
// wrap across the seam of a closed curve, clamped forms, local pieces and the trimming of a curve
// between two points. Every result is new and owned by the caller (no reference taken), except
// where the operation may hand back its argument as its comment says. The tolerance record gives
// the same-knot tolerance; the program-wide one unless a work item passes its own copy.
#pragma once
#include "foundation/SpTtolerances.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
struct SpTknotVEC;

// True when every knot is finite and none lies below the one before it: what cutting by knot
// insertion needs. The cuts below give null for other knots (damaged files hold such vectors).
bool knotsInOrder(const SpTknotVEC& kv);

// True when [a, b] or the curve's parameter range is too short to cut, or the curve is a point.
bool isDegenerateRange(const SpTgeomBSPLcrv& curve, double a, double b, const SpTtolerances& tol = toleranceSettings);

// The curve on [a, b] with both ends clamped; a degree-1 point curve for a degenerate interval;
// null when [a, b] lies outside the knots (beyond a margin of 1 % of the range).
SpTgeomBSPLcrv* subCurve(const SpTgeomBSPLcrv& curve, double a, double b, const SpTtolerances& tol = toleranceSettings);
// The surface restricted to [a, b] in direction 0 (u) or 1 (v), of the source's class; null when
// the interval misses the knots or is degenerate.
SpTgeomBSPLsrf* subSurface(const SpTgeomBSPLsrf& surface, double a, double b, int direction,
                           const SpTtolerances& tol = toleranceSettings);
// The curve between knots[i] and knots[j] (i < j) with both ends clamped; null for bad indices.
SpTgeomBSPLcrv* subCurveBetweenKnots(const SpTgeomBSPLcrv& curve, int i, int j);
// From a to the end of the range and on from its start to b (for closed curves); null when the
// knots are out of order.
SpTgeomBSPLcrv* subCurveWrapping(const SpTgeomBSPLcrv& curve, double a, double b,
                                 const SpTtolerances& tol = toleranceSettings);

// The argument itself (no reference added) when its ends are clamped, else its clamped piece over
// the parameter range(s); compare with the argument before releasing either.
SpTgeomBSPLcrv* asClamped(SpTgeomBSPLcrv& curve, const SpTtolerances& tol = toleranceSettings);
SpTgeomBSPLsrf* asClamped(SpTgeomBSPLsrf& surface, const SpTtolerances& tol = toleranceSettings);
// The curve itself, null (point curve), or a new sub-curve around [t0, t1], which is written back
// as used.
SpTgeomBSPLcrv* localPiece(SpTgeomBSPLcrv& curve, double* t0, double* t1, const SpTtolerances& tol = toleranceSettings);

// The curve from p1 to p2 along the source (edge vertices; a missing point gives a copy); null
// when a needed sub-curve cannot be cut.
SpTgeomBSPLcrv* trimToEndPoints(SpTgeomBSPLcrv& curve, const double* p1, const double* p2, SpTtolerances& tol,
                                double meshTolerance, bool wholeLoop);

