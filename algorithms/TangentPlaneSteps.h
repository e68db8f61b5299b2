// Parameter steps through a surface's tangent plane: a 3-D direction or offset turned into
// (du, dv), with the side of creases and seams a step leaves by; and the parameter at which a
// p-curve reaches a given u or v.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTsurfaceEVALmemo;
class SpTtolerances;

// Side codes: 1 upper side of every crease, 2 lower side of the u crease only, 4 lower side of the
// v crease only, 3 lower side of both (the bias of evalDerivsBiased).
enum : int {
    kSideUpper = 1,
    kSideLowerU = 2,
    kSideLowerBoth = 3,
    kSideLowerV = 4,
};

// Seam selectors of paramDirectionAtPoint: the point lies on the v seam, the u seam or both;
// anything else (-1, 3) means only creases count.
enum : int {
    kSeamNone = -1,
    kSeamV = 0,
    kSeamU = 1,
    kSeamBoth = 2,
};

// derivs: P, Su, Sv (9 doubles). (du, dv) with du Su + dv Sv the projection of p on the tangent
// plane; along a collapsed edge (one tangent shorter than tolerance) a unit step along the other,
// signed by p. 1, or 8 with step untouched.
int tangentCoefficients(const double* derivs, const double* p, double* step, double tolerance);

// The step along the parameter direction (a, b) that minimises |q + du Su + dv Sv|; false with a
// (0, 0) step when (a, b) is (0, 0) or its 3-D direction vanishes.
bool paramStepAlongDirection(const double* q, const double* ab, const double* Su, const double* Sv, double* step);

// (du, dv) along the 3-D direction d at (u, v), from the one-sided derivatives (creases, or the
// range ends of the seams the selector names) whose tangent plane holds d best; returns the side
// code of the step. step is untouched when no tangent plane gives one.
// A caller evaluating the surface near there often may pass its memo.
int paramDirectionAtPoint(SpTgeomBSPLsrf& surface, const double* uv, const double* d, double* step,
                          SpTtolerances& tol, int seam, SpTsurfaceEVALmemo* memo = nullptr);

// The side code of a step: lower sides only in directions that have a crease.
int sideCode(bool uCrease, bool vCrease, const double* step);

// The parameter in [a, b] at which the 2-D curve's v (selector 0) or u (selector 1) coordinate is
// nearest value, searched from *t; point (3 doubles) gets the curve's point there, distance how far the
// coordinate stays from value. 1, or 8 (no piece over [a, b], or the search failed).
int paramAtCoordinate(SpTgeomBSPLcrv& curve, double value, int selector, double* t, double a, double b, double* point,
                      double* distance, SpTtolerances& tol);
