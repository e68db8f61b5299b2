// Points on picked surfaces and faces: at the pick, reporting the normal (32834), at the two
// principal curvature centres (32934) and at the centres of the two iso-curves through the pick
// (32972); the two centre computations the curvature measures share.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTcrSRFFACEpnt : public SpToper {
public:
    SpTcrSRFFACEpnt();
    bool execute() override;
};

class SpTcrSRFFACEctrPNT : public SpToper {
public:
    SpTcrSRFFACEctrPNT();
    bool execute() override;
};

class SpTcrSRFFACEisoctrPNT : public SpToper {
public:
    SpTcrSRFFACEisoctrPNT();
    bool execute() override;
};

// At the last pick point of argument 0 (a surface or face): the two principal curvature centres
// and directions (model coordinates; the directions are left in the surface's own coordinates at
// an umbilic point, where they mean nothing) and their radii, -1 for a zero curvature (no centre);
// umbilic when the curvatures differ by less than 2e-7. Logged; false when the surface cannot be
// evaluated there.
bool computePrincipalCurvatureCenters(const SpToper& operation, double* centres, double* directions, double* radii,
                                      uint8_t* umbilic);

// For the iso-curve along u, then along v, through the last pick point of argument 0: the circle
// or curvature centre, the unit tangent, the unit normal of the circle's plane (3 doubles each, model
// coordinates), the radius (-1: no centre in that direction) and whether it is a circular arc.
// Logged per direction; false only without a surface pick.
bool computeIsoCurveCurvatureCenters(const SpToper& operation, double* centres, double* tangents, double* axes,
                                     double* radii, uint8_t* circles);
