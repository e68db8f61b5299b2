// The parameter along a surface side at which the derivative across the side points in a
// given direction: candidates from the control net, refined by Newton steps on the surface.
#pragma once

class SpTgeomBSPLsrf;
class SpTtolerances;

// out: count 3-D differences (next row minus this row, Cartesian) of the side whose first net
// point is given (rowStride doubles to the next row, alongStride along the side, dpp doubles per
// point); turningNormal: the normalised sum of the cross products of consecutive differences.
void crossBoundaryDifferences(double* out, const double* first, int rowStride, int alongStride, int count, int dpp,
                              bool nonRational, double* turningNormal);
// Side: k = 0 at a fixed u, 1 at a fixed v; its start or end. 1 found (t set), 4 not converged
// (t the last iterate, or where the Newton step could not be formed), 8 no candidate (t kept).
// With nearest, the incoming t is the reference the ties and range ends are judged by; with
// closedRule a range end on a side whose next row closes up goes by the cross derivative's sense.
int boundaryParamForDirection(SpTgeomBSPLsrf& surface, int k, const double* direction, bool atEnd, double* t,
                              SpTtolerances& tol, bool nearest, bool closedRule);
