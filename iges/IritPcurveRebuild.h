// Irit files read with a tessellation accuracy: faces of degree above 3 get a piecewise bicubic
// surface within the accuracy; the grid fit the surface formats lend for it.
#pragma once
#include <vector>

class SpTgeomBSPLsrf;

// New surface interpolating the source on the grid of plain parameter lists (two values or more
// each), first along direction f: cubic in a direction with more than two values, linear with
// two; null when it cannot be built. Filled at start-up by the surface formats' interpolation;
// null until then, when faces keep their surfaces.
extern SpTgeomBSPLsrf* (*igesSurfaceGridFit)(SpTgeomBSPLsrf& source, int f, const std::vector<double>& uParams,
                                             const std::vector<double>& vParams);
