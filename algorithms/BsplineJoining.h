// Joining B-spline curves and surfaces end to end, and bringing lists of them to one degree and
// one knot structure. Every operation keeps each piece's point set (degree elevation, knot
// insertion, linear reparametrisation, homogeneous rescaling); results are new, no reference taken.
#pragma once
#include "foundation/SpTgenLIST.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// The first count curves of the list laid end to end: degrees raised to the highest, parameter
// ranges placed one after another from the first curve's start. keepAll clear: neighbours share
// one control point (the later piece's first replaces the earlier's last; rational pieces are
// rescaled so their weights meet); set: every point kept, junction knots p + 1 times. A copy for
// one curve, null for none (or when a degree cannot be raised). Installed as the geometry's
// joinCurves hook, the name every layer calls it by.
SpTgeomBSPLcrv* joinBsplineCurves(int count, SpTrefLIST<SpTgeomBSPLcrv>& curves, int keepAll);

// Surfaces that meet along whole boundary rows, joined in direction (0 u, 1 v); the shared rows
// are averaged. compatible: degrees raised to the highest and the other direction's knots brought
// to one vector on [0, 1] (inputs are copied, never changed); clear: the caller guarantees equal
// degrees and knots there. Rational pieces are joined with their weights rescaled to meet along
// the shared row; null when that cannot keep their shape (weights along the row not in one
// ratio), for an empty array, or when a degree cannot be raised. A copy for one surface.
SpTgeomBSPLsrf* joinSurfaces(SpTgeomBSPLsrf* const* surfaces, int count, int direction, bool compatible);

// Appends to out one new curve per input curve, all of one degree, one knot vector on [0, 1] and
// one layout (rational or not, 2-D or not).
void makeCurvesCompatible(int count, SpTrefLIST<SpTgeomBSPLcrv>& in, SpTrefLIST<SpTgeomBSPLcrv>& out,
                          SpTtolerances& tol);

// The same for surfaces in both directions; returns the number of surfaces (1 when not positive).
int makeSurfacesCompatible(int count, SpTrefLIST<SpTgeomBSPLsrf>& in, SpTrefLIST<SpTgeomBSPLsrf>& out);
