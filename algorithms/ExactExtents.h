// The exact extents of entities and models: the six-direction extreme search run over the true
// geometry (vertex pass, sampled candidates, refinement), optionally in a coordinate system's
// axes, and the farthest point of an entity along a direction.
#pragma once
#include "algorithms/ExtremeCollectors.h"
#include "geometry/SpTboxREC.h"

#include <cstdint>

class SpTdbENTITY;
class SpTdbLCS;
class SpTdbMODEL;
class SpTdrawPATH;
class SpTtolerances;

// The box of the entity's occurrence on the path (null: the entity itself) in the axes of the
// coordinate system (null: the world); empty when nothing was found.
SpTboxREC& exactBoxOfEntity(SpTdbENTITY* entity, SpTboxREC& box, SpTdrawPATH* path, SpTdbLCS* lcs,
                            SpTtolerances& tol);
// The same over every shown top-level entity of the model.
SpTboxREC& exactBoxOfModel(SpTdbMODEL& model, SpTboxREC& box, SpTdbLCS* lcs, SpTtolerances& tol);
// Bodies, assemblies, polygons and faces start with the vertex pass.
bool takesExtremeBoxPass(int32_t type);
// The kinds whose candidates the search collects (points only through the model walk).
bool collectsExtremeCandidates(int32_t type);
// The model walk of both drivers: the vertex pass over every shown top-level entity the filter
// keeps, its winners recorded, then their candidates; unrefined.
void collectModelExtremes(SpTdbMODEL& model, SpTextremeSEARCH& search, SpTextremeFILTER skip, SpTtolerances& tol);
// Fills the caller's search record with the entity's candidates, box pass first, unrefined.
void collectEntityExtremes(SpTdbENTITY* entity, SpTextremeSEARCH& search, SpTdrawPATH* path, SpTtolerances& tol);
// The vertex pass's winners as candidates of the record's rows.
void recordBoxPointCandidates(SpTextremeSEARCH& search, const SpTvertexEXTREMES& found, const SpTtolerances& tol);
// The point of the entity farthest along the direction: the point in world coordinates, the
// entity carrying it, its parameters and the occurrence path it lies on.
bool farthestPointAlong(SpTdbENTITY* entity, const double* direction, SpTdrawPATH* path, double* point,
                        SpTdbENTITY** carrier, double* params, SpTdrawPATH* occurrence, SpTtolerances& tol);
