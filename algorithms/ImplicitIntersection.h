// Closed-form meeting points of two implicit plane cubics in a square window (by eliminating y)
// and of an implicit conic with a parametric line.
#pragma once

// f(x, y) = c0 x^3 + c1 x^2 y + c2 x y^2 + c3 y^3 + c4 x^2 + c5 x y + c6 y^2 + c7 x + c8 y + c9;
// c4 ... c9 in the order of a conic, so the last six values are the cubic's quadratic part.
struct SpTimplicitCUBIC {
    double c[10];

    double valueAt(double x, double y) const;
};

// A x^2 + B x y + C y^2 + D x + E y + F.
struct SpTimplicitCONIC {
    double c[6];
};

// Most points intersectImplicitCubics writes: six per root of the degree-9 eliminant.
inline constexpr int kMaxCubicPairPoints = 54;

// Writes (x, y) pairs with both coordinates in [lo, hi] into points (room for
// kMaxCubicPairPoints pairs); returns their number. A point found from both curves comes twice.
// Both records are working copies: they come back scaled by a power of two and, when the axes
// had to be swapped, swapped.
int intersectImplicitCubics(SpTimplicitCUBIC& a, SpTimplicitCUBIC& b, double lo, double hi, double* points);
// On normalised records: 9 or 7, the eliminant to use, and whether the axes must be swapped first
// (with both y^3 terms zero the degree-9 resultant vanishes identically).
int cubicEliminationDegree(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, bool* swap);
// The eliminants in x, highest power first. Degree 9: the resultant in y with b's rows first
// (minus the one with a's rows first). Degree 7: both records read as quadratics in y, their pure
// cubic terms taken as zero.
void cubicEliminantDegree9(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double coeffs[10]);
void cubicEliminantDegree7(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double coeffs[8]);
// The eliminant's real roots in [lo, hi] (out: room for ten), in the solver's order; their number.
int cubicResultantDegree9(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double lo, double hi, double* out);
int cubicResultantDegree7(const SpTimplicitCUBIC& a, const SpTimplicitCUBIC& b, double lo, double hi, double* out);

// The parameters t (0, 1 or 2, in the quadratic solver's order) at which P + t D lies on the conic.
int intersectConicLine(const SpTimplicitCONIC& conic, const double* P, const double* D, double* t);
