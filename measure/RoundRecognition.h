// Recognising rounds and chamfers: the virtual sharp corner where the two faces beside a round or
// chamfer would meet, from their contact points and normals.
#pragma once

// Neighbouring faces meeting at less than this angle's sine are taken as one smooth surface.
constexpr double kSineOfFifteenDegrees = 0.25881904510252074;

// C, the meeting point of the lines across the would-be sharp edge in each face (through Q0 and
// Q1, square to the normals N0, N1 and to the edge); false when the faces meet at less than 15
// degrees, either line must run further than `extent`, or the lines pass farther than 5 x tol apart.
bool findVirtualCorner(const double* Q0, const double* N0, const double* Q1, const double* N1, double tol,
                       double extent, double* C);
