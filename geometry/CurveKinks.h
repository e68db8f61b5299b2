// Kinks of a curve: the knots of multiplicity at least p where the control polygon turns.
#pragma once

class SpTgeomBSPLcrv;

// New array (delete[]) of the knot values where the polygon turns by more than angleLimit
// (radians), null when none; indices and angles (optional) receive the joint index and the turn.
double* kinkParameters(SpTgeomBSPLcrv& curve, double angleLimit, int* count, int* indices, double* angles);
