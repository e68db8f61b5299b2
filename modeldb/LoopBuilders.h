// The loop builders the readers share: the loop of one closed curve and the reuse of a free
// edge that another face made already (the loop from a list of curves is in the algorithms).
#pragma once

class SpTdbEDGEuse;
class SpTdbLOOP;
class SpTdbNAMEregistry;
class SpTdbVERTEX;
class SpTgeomBSPLcrv;
class SpTtolerances;

// New loop of one vertex at the midpoint of the curve's ends (both ends moved there), one edge
// from it to itself over the curve and one use along it, with the p-curve when given; null
// without a curve. A null edge name gives an automatic one.
SpTdbLOOP* makeLoopFromClosedCurve(const char16_t* loopName, const char16_t* edgeName, SpTgeomBSPLcrv* curve,
                                   SpTdbNAMEregistry* registry, SpTgeomBSPLcrv* pcurve);

// Looks for a free edge between the two vertices whose curve is the given curve within the
// tolerance and gives it a partner use in the loop (running from start to far), with the p-curve
// (given along the curve) turned along the use and laid over the edge curve's range. False when
// no free edge matches.
bool reuseFreeEdge(SpTdbVERTEX* far, SpTdbVERTEX* start, SpTgeomBSPLcrv* curve, SpTdbLOOP* loop,
                   SpTgeomBSPLcrv* pcurve, SpTdbNAMEregistry* registry, double tolerance, SpTtolerances& tol,
                   double sampling);
