// Irit p-curve rebuild: the grid fit it borrows.
#include "iges/IritPcurveRebuild.h"

SpTgeomBSPLsrf* (*igesSurfaceGridFit)(SpTgeomBSPLsrf&, int, const std::vector<double>&,
                                      const std::vector<double>&) = nullptr;
