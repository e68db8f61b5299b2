// Irit files read with a tessellation accuracy: faces of degree above 3 get a piecewise bicubic
// surface within the accuracy, and the same-sense uses on them p-curves and edge curves rebuilt
// from the samples their fits kept; the grid fit the surface formats lend for it.
#pragma once
#include <cstddef>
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

// Values of the cells of a fitted grid, u index fastest: the root of a cell's deviation in
// accuracies, 0 where it is within.
struct IritCellGRID {
    int nu = 0;
    int nv = 0;
    std::vector<float> values;
    float at(int column, int row) const { return values[std::size_t(row) * nu + column]; }
};

// Insertion counts per u interval (column) and v interval (row) for the cells beyond 1, worst
// first, each column and row counted once; totals[0] and totals[1] their sums. Ties of one
// insertion each are broken by the row-to-column mean ratio and a generator seeded with 0.
void distributeGridRefinement(const IritCellGRID& cells, const std::vector<double>& u, const std::vector<double>& v,
                              int uDegree, int vDegree, std::vector<int>& uCounts, std::vector<int>& vCounts,
                              int* totals, double aspect);
// Mean of the positive values along the cell's row over the mean along its column.
double cellRowColumnMeanRatio(const IritCellGRID& cells, int column, int row);

// Bicubic fits of the patch on grids grown where the cell centres, or the middles of the cells'
// sides on the patch boundary, stray beyond 4.2 accuracies: at most five fits, the last within a tenth of the control-point cap; null when no fit is made. The
// grids of the returned fit go to uGrid and vGrid when given. New, no reference taken.
SpTgeomBSPLsrf* approximatePatchAdaptive(SpTgeomBSPLsrf& patch, double acc, double f, SpTtolerances& tol,
                                         double size, std::vector<double>* uGrid, std::vector<double>* vGrid);

// Piecewise bicubic surface within acc of s, split at its knot lines of multiplicity degree - 1
// or more; a copy of s when a patch cannot be fitted. New, no reference taken.
SpTgeomBSPLsrf* approximateSurfaceCubic(SpTgeomBSPLsrf& s, double acc, SpTtolerances& tol, double modelSize);

// The pass over the bodies of one read (earlier reads' bodies are never in the list).
void rebuildIritPcurves(SpTrefLIST<SpTdbTOPent>& results, double acc, double modelSize, SpTtolerances& tol);
