// Irit files read with a tessellation accuracy: faces of degree above 3 get a piecewise bicubic
// surface within the accuracy, and the same-sense uses on them p-curves and edge curves rebuilt
// from the samples their fits kept; the grid fit the surface formats lend for it.
#pragma once
#include <vector>

#include "foundation/SpTgenLIST.h"

class SpTdbTOPent;
class SpTgeomBSPLsrf;
class SpTtolerances;

// New surface interpolating the source on the grid of plain parameter lists (two values or more
// each), first along direction f: cubic in a direction with more than two values, linear with
// two; null when it cannot be built. Filled at start-up by the surface formats' interpolation;
// null until then, when faces keep their surfaces.
extern SpTgeomBSPLsrf* (*igesSurfaceGridFit)(SpTgeomBSPLsrf& source, int f, const std::vector<double>& uParams,
                                             const std::vector<double>& vParams);

// Piecewise bicubic surface within acc of s, split at its knot lines of multiplicity degree - 1
// or more; a copy of s when a patch cannot be fitted. New, no reference taken.
SpTgeomBSPLsrf* approximateSurfaceCubic(SpTgeomBSPLsrf& s, double acc, SpTtolerances& tol, double modelSize);

// The pass over the bodies of one read (earlier reads' bodies are never in the list).
void rebuildIritPcurves(SpTrefLIST<SpTdbTOPent>& results, double acc, double modelSize, SpTtolerances& tol);
