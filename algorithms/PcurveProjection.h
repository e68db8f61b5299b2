// Curves carried into a surface's parameter space: the 3-D curve's samples marched onto the
// surface with local closest-point refinement, extra samples where the parameter path bends or
// the prediction fails, clean stops at poles and seams ("fterr" marks the unreliable part), and a
// degree-2 fit through the marched points; planar surfaces take an exact affine map.
#pragma once
#include "foundation/SpTbasicARRAY.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// The p-curves of the curve on the surface, appended to out with a reference each. 1 when one was
// made, 8 when the curve gives no samples, otherwise the failing step's status; kOnCollapsedSide
// is added when the start lay at a collapsed side. size is the closest-point searches' length
// scale (the body's largest extent); error receives, when more than 60 % of the samples were
// accepted (else -1), the larger of the samples' distances to their foot points and the fitted
// p-curve's stray: how far the surface at it lies from the curve, sampled between marched points.
// The curve is reversed during the first pass and restored before the call returns, also when an
// exception passes: callers pass a private copy.
// Interpolation through the marched points is not built yet (it throws). startUv, when given, is
// where the caller knows the curve's start to lie (a loop neighbour's end): the first point is
// searched from there, and over the whole surface only when the point found there lies farther
// from the surface than twice the start does. drifting: the curve may wander off the surface by
// more than its mean distance (an edge projected onto its face): a marched point's local foot up to
// twice the last one's distance is taken, where the whole-surface search would find it again.
int computePcurveOnSurface(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance, double size,
                           SpTrefARRAY<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double* error, bool interpolate,
                           const double* startUv = nullptr, bool drifting = false);

// One pass from a start (u, v) the caller knows for the curve's start point.
int computePcurveFromStart(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance, SpTtolerances& tol,
                           double size, SpTrefARRAY<SpTgeomBSPLcrv>& out, const double* startUv);

// The affine map of the curve into a planar surface's parameters (h scales the parameter
// tolerances of the split); false when the surface's first legs cannot form the map. With split
// clear the mapped curve is cut at its kinks into degree-2 pieces; set, it is appended whole (a
// rational curve's approximation is not built yet and throws).
bool pcurveOfPlanarSurface(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double h, SpTrefARRAY<SpTgeomBSPLcrv>& out,
                           SpTtolerances& tol, double* error, bool split);
