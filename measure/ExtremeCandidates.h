// The extreme-point candidate producers: the vertex pass that finds the most extreme vertex per
// direction, and the traversal that samples curves, edges, surfaces, faces and polygon facets
// and offers their local extremes (or their near points) to a search record.
#pragma once
#include "algorithms/ExtremeCollectors.h"

class SpTdbEDGE;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdrawPATH;
class SpTtolerances;

void collectVertexExtremes(SpTextremeSEARCH& search, SpTdbENTITY* entity, SpTdrawPATH* path, SpTextremeFILTER filter,
                           SpTvertexEXTREMES& found);
void collectExtremeCandidates(SpTextremeSEARCH& search, SpTdbENTITY* entity, SpTdrawPATH* path,
                              SpTextremeFILTER filter, SpTtolerances& tol);
void faceExtremeCandidates(SpTextremeSEARCH& search, SpTdbFACE* face, SpTdrawPATH* path, SpTtolerances& tol);
void edgeExtremeCandidates(SpTextremeSEARCH& search, SpTdbEDGE* edge, SpTdrawPATH* path, SpTtolerances& tol);

// Fills the drivers' pointers with the producers above; idempotent.
void connectExtremeCollectors();
