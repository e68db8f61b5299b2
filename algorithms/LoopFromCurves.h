// B-rep loops made from an ordered list of boundary curves: joint vertices at the midpoints of
// the meeting ends, vertex merging and seam edge reuse within the loop, uses that run with or
// against their curves, and the largest gap bridged.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"

class SpTdbLOOP;
class SpTdbNAMEregistry;
class SpTgeomBSPLcrv;
class SpTtolerances;

// New loop (no reference taken, no face) over the curves in boundary order; point curves and
// null entries are skipped; null when no usable curve is left. Each curve becomes its edge's
// curve as it is; edge names follow the kept curves (the array is extended with empty names).
// largestGap: the largest distance between the two curve ends of any joint. pcurves (one per
// curve, along it) are used only when there are as many as curves. keepJointsDistinct: every
// joint gets its own vertex and no edge is reused (set when the surface is closed nowhere).
SpTdbLOOP* makeLoopFromCurves(const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves, SpTbasicARRAY<SpTwstr>& edgeNames,
                              const char16_t* loopName, SpTdbNAMEregistry* registry, double* largestGap,
                              SpTtolerances& tol, double sampling, const SpTbasicARRAY<SpTgeomBSPLcrv*>* pcurves,
                              bool keepJointsDistinct);

// The joint between the last and the first curve: its point, the meeting end of the first curve
// (p) and of the last (q), and the squared gap; true only when the last and the first curve
// paired directly. squaredTol is the squared working tolerance.
bool findClosingJoint(const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves, double* joint, int* p, int* q,
                      double* squaredGap, double squaredTol);

// Reverses the first count names in place.
void reverseNameArray(SpTbasicARRAY<SpTwstr>& names, int count);
