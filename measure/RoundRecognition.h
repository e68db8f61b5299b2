// Recognising rounds and chamfers: the two crossings of the face's boundary across it (the
// shortest span through the pick, or the two nearest edges that do not meet), the faces beside it
// there, and the virtual sharp corner where those faces would meet.
#pragma once
#include <cstdint>

class SpTdbFACE;
class SpTdrawPATH;
class SpTgeomBSPLsrf;

// Neighbouring faces meeting at less than this angle's sine are taken as one smooth surface.
constexpr double kSineOfFifteenDegrees = 0.25881904510252074;

// Where the face's outer loop is crossed: the span search's position along its line (the
// opposite-edge search's distance from the pick), the p-curve parameter, the face (u, v), the
// p-curve piece counted over the loop in order, and the meeting's kind.
struct SpTboundaryCROSSING {
    double along = 0.0;
    double pcurveParam = 0.0;
    double uv[2] = {0, 0};
    int32_t piece = -1;
    uint8_t flags = 0;
};

// The virtual corner C and the contact points on the neighbouring faces; for a round the span
// direction (0 along u at constant v, 1 along v at constant u).
struct SpTroundCORNER {
    double C[3] = {0, 0, 0};
    double Q0[3] = {0, 0, 0};
    double Q1[3] = {0, 0, 0};
    int32_t direction = -1;
};

// C, the meeting point of the lines across the would-be sharp edge in each face (through Q0 and
// Q1, square to the normals N0, N1 and to the edge); false when the faces meet at less than 15
// degrees, either line must run further than `extent`, or the lines pass farther than 5 x tol apart.
bool findVirtualCorner(const double* Q0, const double* N0, const double* Q1, const double* N1, double tol,
                       double extent, double* C);

// The span through the pick (u, v) between two loop crossings, along u (0) or v (1), the shorter
// on the surface when both exist: its direction, or -1.
int32_t findShortestSpan(SpTdbFACE& face, const double* uv, SpTboundaryCROSSING crossings[2]);
// The two edges of the outer loop nearest the pick that do not meet, and where a line through the
// pick crosses both.
bool findOppositeEdges(SpTdbFACE& face, const double* uv, SpTboundaryCROSSING crossings[2]);
// The face beside the crossing (the partner use's, else the nearest face within 2 x tol among the
// faces of the same part) and the contact's (u, v) on its surface.
bool findNeighbourFace(SpTdbFACE& face, const SpTdrawPATH* path, const SpTboundaryCROSSING& crossing, double tol,
                       SpTgeomBSPLsrf*& neighbour, double* uv);

// Whether the face picked at (u, v) is a round or fillet, with its corner and span direction.
bool recogniseRound(SpTdbFACE& face, const SpTdrawPATH* path, const double* uv, SpTroundCORNER& out);
// Whether the planar face picked at (u, v) is a chamfer, with its corner.
bool recogniseChamfer(SpTdbFACE& face, const SpTdrawPATH* path, const double* uv, SpTroundCORNER& out);
