// Curves given in the parameters of an XT surface made into model-space curves: composed exactly
// on a plain B-surface, otherwise sampled, refined where the surface bends and interpolated.
#pragma once
#include "foundation/SpTgenLIST.h"

class SpTdbVERTEX;
class SpTgeomBSPLcrv;
class SpTtolerances;
class SpTxtEDGE;
class SpTxtSURFACE;

// The space curve of the 2-D curve on the surface (new, count 0) or null; size is the edge's
// loop size (-1 for none) and coarsens the sampling of small edges on large surfaces.
SpTgeomBSPLcrv* spaceCurveFromPcurve(SpTgeomBSPLcrv& curve, SpTxtSURFACE& surface, double size);

// One space curve per kink-free piece appended to out; false when the sampling or a surface
// evaluation fails.
bool sampleCurveOnSurface(SpTgeomBSPLcrv& curve, SpTxtSURFACE& surface, double factor, SpTrefLIST<SpTgeomBSPLcrv>& out,
                          SpTtolerances& tol, bool tangentsFromPoints);

// v becomes 1 - v in place (a blend's parameters run the other way across it).
void flipPcurveV(SpTgeomBSPLcrv& curve);

// How deeply a surface is nested in blends: 1 + the deeper support for a blend, the base's depth
// for an offset, the blend's for a blend boundary, 0 for any other surface.
int blendDepth(const SpTxtSURFACE& surface);

// The curve of an edge the file gives none, from the surface-parameter curves of its half-edges:
// those on surfaces without blends first, then the blends least nested; run by each half-edge's
// sense, closed when asked or when the vertices are one. New (count 0) or null.
SpTgeomBSPLcrv* edgeCurveFromHalfedges(const SpTxtEDGE& edge, const SpTdbVERTEX* start, const SpTdbVERTEX* end,
                                       double size, bool closed);
