// A copy of a closed B-spline surface whose range in its closed direction starts at another
// parameter: the same geometry with the seam moved.
#pragma once

class SpTgeomBSPLsrf;
class SpTtolerances;

// which 0 moves the seam of the v direction, 1 that of the u direction. The surface must be
// closed in that direction (coincident first and last control rows) and x inside its range; the
// copy's range there runs from x to x plus the period. A new surface of count 0; null when the
// knots cannot be inserted.
SpTgeomBSPLsrf* withSeamAt(const SpTgeomBSPLsrf& surface, int which, double x, const SpTtolerances& tol);
