// The pointers the geometric algorithms fill in.
#include "geometry/AlgorithmHooks.h"

// Defines the algorithm hooks as null pointers, so a caller must test one before calling through
// it. The null values are constant initialisation, in place before any dynamic initialiser runs,
// so a pointer filled in during start-up is not overwritten later by these definitions.
int (*curveClosestPoint)(SpTgeomBSPLcrv&, const double*, double*, double*, double*, SpTtolerances&, double,
                         int) = nullptr;
int (*curveClosestPointFrom)(SpTgeomBSPLcrv&, const double*, double*, double*, double*, SpTtolerances&, double,
                             bool) = nullptr;
int (*surfaceClosestPointFrom)(SpTgeomBSPLsrf&, const double*, double*, double*, double*, SpTtolerances&,
                               double) = nullptr;
SpTgeomBSPLcrv* (*interpolateCurveThroughPoints)(const double*, const double*, int, double, const double*) = nullptr;
SpTgeomBSPLcrv* (*fitPcurveThroughPoints)(const double*, const double*, const double*, int, const double*,
                                          SpTtolerances&) = nullptr;
bool (*interpolatePcurveOnSurface)(SpTgeomBSPLcrv&, SpTgeomBSPLsrf&, double, SpTrefLIST<SpTgeomBSPLcrv>&,
                                   SpTtolerances&) = nullptr;
SpTgeomBSPLcrv* (*joinCurves)(int, SpTrefLIST<SpTgeomBSPLcrv>&, int) = nullptr;
