// Parameter-space curves of any degree and shape turned into lists of clean degree-2 p-curves
// that stay within the surface's parameter tolerance.
#pragma once
#include "foundation/SpTbasicARRAY.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// Appends (with a reference each) the degree-2 p-curves for the curve. A polyline is fitted by
// one curve (fitOne) or split into straight and fitted pieces; other curves are split at their
// kinks and each piece kept or re-approximated. False when a fit or re-approximation failed
// (the curves appended before it stay).
bool toQuadraticPcurves(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double factor, SpTtolerances& tol,
                        SpTrefARRAY<SpTgeomBSPLcrv>& out, bool fitOne);
// A degree-2 p-curve for one kink-free piece: the piece itself for degree 2 (knots snapped and
// clamped in place), its elevation for degree 1, a re-approximation above; null on failure.
// The result carries no reference.
SpTgeomBSPLcrv* pcurvePieceToQuadratic(SpTgeomBSPLcrv& piece, SpTgeomBSPLsrf& surface, double factor, SpTtolerances& tol);
