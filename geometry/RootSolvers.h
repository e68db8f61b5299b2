// Closed-form real roots of cubics and quartics, and the real roots of a cubic in an interval.
#pragma once

// a x^3 + b x^2 + c x + d (a != 0): 1 or 3 roots, unsorted.
int cubicRootsClosedForm(double a, double b, double c, double d, double roots[3]);
// Ferrari's method; scale is the size of the coefficients. Unsorted.
int quarticRootsClosedForm(double a, double b, double c, double d, double e, double scale,
                           double roots[4]);
// c[0] x^3 + ... + c[3] in [lo, hi], increasing; scale <= 0 means the largest |c[i]|.
int cubicRootsInInterval(const double c[4], double lo, double hi, double roots[3],
                         double scale = 0.0);
