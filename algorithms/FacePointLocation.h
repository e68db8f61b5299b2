// Where a parameter point lies against a face's loops (inside 1, outside -1, on the boundary 0),
// and the pull of an outside point onto the boundary. A face is given as its loops' curve sets,
// the outer loop first (the curves of each loop in loop order).
#pragma once
#include "algorithms/SpTcrvCRVintsec.h"

#include <cstdint>

class SpTtolerances;

// 1, -1 or 0 (then curve and its parameter); status: the ray intersection's answer (1).
int locateInLoop(SpTcrvCRVintsec& loop, const double* P, int* status, int* curve, double* param, SpTtolerances& tol);
int locateInFace(SpTcrvCRVintsec* const* loops, int loopCount, const double* P, int* status, int* loop, int* curve,
                 double* param, SpTtolerances& tol);
// On a ray from start to end: 0 when x (the point's ray parameter) lies within w of a hit or
// inside an overlap (curve, parameter, overlap flag set), else 1 or -1 by crossing parity.
// Sorts and merges hits for the count.
int locateOnRay(SpTintsecLIST& hits, SpTcrvCRVintsec& loop, const double* start, const double* end, double x, double w,
                int* curve, double* param, bool* overlap, SpTtolerances& tol);
// The crossing nearest to ray parameter x: the last one at or before x unless that lies before
// the centre's parameter g, else the first one beyond x.
bool nearestCrossing(const SpTintsecLIST& hits, double g, double x, int* curve, double* param, double eps);
// Moves P (outside the face) along the line from the centre C onto the boundary; false when P lies
// inside the face. spans: the parameter spans (Du, Dv); tolerances: (tu, tv).
bool pullPointIntoFace(SpTcrvCRVintsec* const* loops, int loopCount, const double* C, double* P, const double* spans,
                       const double* tolerances, int* loop, int* curve, double* param, SpTtolerances& tol);
