// Cuts of no width in a face's loops: two edges, one after the other in a loop, that run out and
// back between the same two vertices along one curve. The face is meshed as if they were not
// there, and the faces on their other sides meet each other along them.
#pragma once
#include <vector>

class SpTdbEDGEuse;
class SpTdbLOOP;
class SpTtolerances;

// Is the use one of such a pair? Each edge of the pair must bound another face as well.
bool isSlitUse(const SpTdbEDGEuse* use, SpTtolerances& tol);
// Is the use the first of such a pair whose outer ends are two vertices a hair apart? The face's
// boundary keeps the use's start point then, beside the second's end.
bool opensSlitBetweenTwoVertices(const SpTdbEDGEuse* use, SpTtolerances& tol);
// The loop's slit uses (empty for nearly every loop).
std::vector<const SpTdbEDGEuse*> slitUsesOf(SpTdbLOOP* loop, SpTtolerances& tol);
// Is every edge use of the loop a slit use (a hole of no area)?
bool isSlitLoop(SpTdbLOOP* loop, SpTtolerances& tol);
