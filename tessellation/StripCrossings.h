// Thin strips of a face whose two boundary edges leave a vertex nearly tangent: where the edges'
// chords cross in the face's parameters, both edges' shared point lists are refined there.
#pragma once

class SpTdbFACE;
class SpTmeshINFO;
class SpTtessCONTEXT;
class SpTtolerances;

// Refines the point lists of the face's edges (made before) until no two edges that leave one
// vertex of the face nearly tangent cross each other in its parameters, at most a few rounds: a
// crossing cut by the triangulation would put points on the face's outline that no neighbour has.
// New points go into each edge's one list (allocated from context), so every face on the edge
// takes them. Returns the points added. The face's edges must not be read by another face meanwhile.
int refineStripCrossings(SpTdbFACE* face, const SpTmeshINFO& sampling, SpTtessCONTEXT& context, SpTtolerances& tol);
