// Section points and curves from a plane cut's segment sets: chained ends moved onto the exact
// intersection of face and plane with their tangents, and curves fitted in the plane.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <array>
#include <vector>

class SpTgeomBSPLcrv;
class SpTtolerances;
struct SpTclipSEGset;

// x, y, z; tangent (element 3 the largest double for polygon points, which have none); tangent
// kind (0 regular, 1 one direction at a singular point, 2 two directions, 3 none); the second
// direction of kind 2.
using SpTsectionPOINT = std::array<double, 10>;
using SpTsectionCHAIN = std::vector<SpTsectionPOINT>;

// The plane of the cut in world coordinates and the frame curves are fitted in: origin and the
// in-plane unit axes U and V.
struct SpTsectionFRAME {
    double plane[4];
    double origin[3];
    double U[3];
    double V[3];
};

// One chain per non-empty chain of segments, in the set's own coordinates; t is the refinement's
// length tolerance and size the body's (or model's) scale for the searches.
void chainSectionPoints(const SpTclipSEGset& set, const double* worldPlane, std::vector<SpTsectionCHAIN>& chains,
                        double t, SpTtolerances& tol);

// Cuts a hook off either end: an end point that doubles back onto the chain moves onto it and
// the points past it go (t: the length tolerance).
void trimChainEnds(SpTsectionCHAIN& chain, double t);

// The curves of one set in world coordinates, appended; size is the model's largest extent.
void makeSectionCurves(const SpTclipSEGset& set, const SpTsectionFRAME& frame,
                       std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>>& out, double size, SpTtolerances& tol);
