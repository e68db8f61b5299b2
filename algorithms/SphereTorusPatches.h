// Patches of spheres, tori and spindle tori that cover a face's boundary loops: which axis the
// poles take, which rotation and tube ranges the patch spans and where its seams lie.
// Frames are 12 doubles (origin = centre, x = seam, y, z = axis).
#pragma once
#include "algorithms/AnalyticPatches.h"

#include <vector>

class SpTtorusANGLEinvs;

// Null for a frame that is not right-handed. The frame may be replaced by a better placed one.
// givenBox (null or empty: none). faceReversed: the loops run about the inward normal.
SpTgeomBSPLsrf* makeSpherePatch(double* frame, double radius, const SpTloopARRAY& loops, const SpTboxREC* givenBox,
                                SpTtolerances& tol, bool faceReversed = false);
// Whether the face of one loop on the sphere about the centre holds the point in the direction:
// the face lies left of the loop seen from outside (from inside with faceReversed). False for
// several loops.
bool loopEnclosesSpherePoint(const double* centre, const SpTloopARRAY& loops, const double* direction,
                             bool faceReversed);
// A torus of minor radius b not below a (within 1e-6) is a spindle torus. The frame's x may be
// turned; placement (may be null) maps the loops into the surface.
SpTgeomBSPLsrf* makeTorusPatch(double* frame, double a, double b, const SpTloopARRAY& loops, bool faceReversed,
                               const SpTviewMATRIX* placement, SpTtolerances& tol);
// a may be negative (the inner, lemon part of the tube); |a| <= 1e-6 gives a sphere of radius b.
SpTgeomBSPLsrf* makeSpindleTorusPatch(double a, double b, double* frame, const SpTloopARRAY& loops,
                                      const SpTviewMATRIX* placement, SpTtolerances& tol);

// ---- inner rules, exposed for their own tests ----
// False when a piece of the range touches a pole zone (within 5 degrees of 0, 180 or 360).
bool rangeAvoidsPoles(const SpTrange& range);
// k of the axis to take (see the source); decided false when every axis sees more than 170 degrees.
int pickSphereAxis(const bool* nearAxis, const double* covered, bool* decided);
// The indices of the loops that circle the axis completely.
std::vector<int> fullTurnLoops(const SpTtorusANGLEinvs& torus);
