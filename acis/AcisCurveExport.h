// Model curves into kernel curves: the B-spline definition of a model curve, and a free curve as an
// intersection curve over its knot range.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"

class INTCURVE;
class SPAinterval;
class SpTdbEDGE;
class SpTgeomBSPLcrv;

// The curve's definition with its collapsed end segments removed (the curve is not changed); closed
// when the edge starts and ends at one vertex, or without an edge when the curve ends where it
// starts.
bs3_curve toBs3Curve(const SpTgeomBSPLcrv& curve, const SpTdbEDGE* edge);

// A free curve (no edge) as an exact intersection curve on no surface over its knot range, which
// range is set to. Null for a curve on an edge: those lie on their faces' kernel surfaces, which the
// body's conversion provides.
INTCURVE* toAcisIntcurve(const SpTgeomBSPLcrv& curve, SPAinterval& range, const SpTdbEDGE* edge);
