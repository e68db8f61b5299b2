// Where a curve crosses the edges of a set of face loops, sorted along the curve: the sphere and
// torus patch builders use it to find the angles a circle spends inside a face.
#pragma once
#include "algorithms/CurveIntersection.h"

class SpTdbEDGEuse;
class SpTdbLOOP;
class SpTgeomBSPLcrv;
class SpTtolerances;
class SpTviewMATRIX;

// One meeting of the curve with an edge curve (t1 on the given curve, t2 on the edge's; kind 1 or
// 2 an overlap) and the edge use on whose curve it lies.
struct SpTloopCROSSING {
    curveCurveIntersection hit;
    SpTdbEDGEuse* use;
};

// Appends the crossings of the curve with every edge curve of the loops (vertex uses and seam
// edges skipped; edge curves moved by the matrix first when one is given) and sorts the whole
// list by the curve parameter. Edges whose intersection fails add nothing.
void collectLoopEdgeCrossings(const SpTbasicARRAY<SpTdbLOOP*>& loops, SpTgeomBSPLcrv& curve,
                              SpTbasicARRAY<SpTloopCROSSING>& crossings, SpTtolerances& tol,
                              const SpTviewMATRIX* matrix);
