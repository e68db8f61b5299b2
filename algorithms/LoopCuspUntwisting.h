// Loops that twist in parameter space where two of their edges leave a vertex along each other:
// one edge's p-curve is moved off the other's, onto the side it parts to.
#pragma once

class SpTdbLOOP;
class SpTtolerances;

// Where two consecutive uses' p-curves leave their common vertex along each other (the face
// pinched to a sliver, or cut by a slit, between two nearly coincident edges) and cross before
// they part, the later use's chain is moved across, off the earlier one, until it keeps to the side
// it parts to by a tenth of the linear accuracy (less near the vertex); when it cannot bend there
// (one long span) the earlier chain moves instead. Such crossings lie within the model's accuracy
// and no projection settles them: the loop twisted and its meshes turned triangles over. A chain's
// ends stay on their vertices; a chain shared with another use, or one that cannot be set right,
// is left as it was. tol's size is the body's. The number of chains moved.
int untwistLoopCusps(SpTdbLOOP& loop, SpTtolerances& tol);
