// Kernel intersection curves refitted onto the surfaces they store: points of the stored
// approximation moved onto the surface, or onto the meeting of two, and a cubic through them
// within the tolerance over the approximation's own parameters. Installed as the kernel's refit.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"

class intcurve;

// A new definition within tol of every surface the curve stores, periodic when the approximation
// is; null when the curve stores no surface, a stored surface has no closest point here (elliptic
// cones and cylinders), a point does not settle or lands more than ten fit tolerances from the
// approximation, or the fit does not come within tol.
bs3_curve refitIntcurve(const intcurve& curve, double tol);

void installAcisIntcurveRefit();
