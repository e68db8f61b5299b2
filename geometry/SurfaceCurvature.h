// Differential geometry at one surface point from its derivative record (S, Su, Sv, Suu, Suv,
// Svv: 18 doubles): the unit normal with its fall-backs at degenerate points, the principal
// curvatures and directions, the normal curvature along a direction, and curve curvature.
// The algorithms above the geometry call these too; they live here because the surface needs them.
#pragma once

// Result codes: 1 success, 8 no normal, 32 singular first fundamental form.
inline constexpr int kCurvSingularMetric = 32;

// 1 or 8. code: -1 the plain normal, 1 (Su x Suv + Suu x Sv), 0 (Su x Svv + Suv x Sv), 2 the
// combination of second derivatives. Without fall-backs only Su x Sv is tried (the second
// derivatives are then not read).
int unitNormalAt(const double* derivs, double* normal, int* code, bool fallbacksAllowed);

// 1, 32, or unitNormalAt's code when no normal is given and none can be formed. k1 <= k2.
int curvaturesFromFundamentalForms(const double* derivs, double* k1, double* dir1, double* k2,
                                   double* dir2, const double* normal);

// Normal curvature along the unit tangent t (their mean when the principal curvatures agree).
int normalCurvatureAlong(const double* derivs, const double* t, double* curvature);

// |C' x C''| / |C'|^3; DBL_MAX when |C'| is below the computational accuracy.
double curveCurvature(const double* d1, const double* d2);

// Length of Su du + Sv dv (+ 0.5 Suu du^2 + Suv du dv + 0.5 Svv dv^2 with secondOrder); with
// normalise, (du, dv) is first made a unit 2-D vector. derivs starts at Su (15 doubles).
double paramStepLength(const double* derivs, double du, double dv, bool normalise, bool secondOrder);

void addVectors(double* out, const double* a, const double* b, int n);
