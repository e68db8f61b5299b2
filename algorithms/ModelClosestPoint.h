// The point of one entity, or of a whole model, nearest a point in space: the extreme search in
// its distance mode (box pass, near candidates, refinement) with the winner read out.
#pragma once
#include "algorithms/ExtremeCollectors.h"

class SpTdbEDGEuse;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTdrawPATH;
class SpTtolerances;

struct SpTclosestRESULT {
    double point[3] = {0, 0, 0};     // world coordinates
    double distance = 0.0;
    double params[2] = {0, 0};       // (t, 0) on a curve or edge, (u, v) on a surface or face
    SpTdbENTITY* entity = nullptr;   // the entity the point lies on
    SpTdbEDGEuse* edgeUse = nullptr; // the first use of a winning edge
    int32_t kind = -1;               // the winning candidate's kind
};

// The occurrence on the path (null: the entity itself); a found winner's path is copied into
// occurrence. False, with nothing written, when no point was found.
bool closestPointToEntity(SpTdbENTITY* entity, const double* point, SpTdrawPATH* path, SpTclosestRESULT& result,
                          SpTdrawPATH* occurrence, SpTtolerances& tol);
// Over every shown top-level entity the predicate does not skip.
bool closestPointInModel(SpTdbMODEL& model, const double* point, SpTextremeFILTER skip, SpTclosestRESULT& result,
                         SpTdrawPATH* occurrence, SpTtolerances& tol);
// The measures' predicate: skips all but surfaces, bodies, assemblies and polygons.
bool skipUnlessSurfaceLike(const SpTdbENTITY* entity);
