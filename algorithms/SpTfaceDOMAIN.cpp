// The point locators of a face domain over the face-location operations.
#include "algorithms/SpTfaceDOMAIN.h"

#include "algorithms/FacePointLocation.h"
#include "algorithms/SurfaceProjectionSteps.h"

// Only the side is returned; the loop, curve and parameter found on the way are dropped, and the
// face's stored hit is not updated.
int locateInDomain(const SpTfaceDOMAIN& face, const double* P, SpTtolerances& tol)
{
    int status = 0, loop = -1, curve = -1;
    double param = 0.0;
    return locateInFace(face.loops, face.loopCount, P, &status, &loop, &curve, &param, tol);
}

bool cutStepAtBoundary(const SpTfaceDOMAIN& face, const double* uv, double* next, int* flags, const double* lower,
                       const double* upper, const double* spans, const double* tolerances, int* loop, int* curve,
                       double* param, SpTtolerances& tol)
{
    // Works on a copy so that next keeps its value when no cut is needed.
    double P[2] = {next[0], next[1]};
    if (!pullPointIntoFace(face.loops, face.loopCount, uv, P, spans, tolerances, loop, curve, param, tol)) return false;
    // Clipping follows the pull, so next and flags describe the boundary point, each parameter
    // held to its own limits.
    for (int k = 0; k < 2; ++k) clipStepToSpan(P[k], 0.0, lower[k], upper[k], &next[k], &flags[k]);
    return true;
}
