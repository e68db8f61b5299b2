// Surfaces of an exchange file's instance table as model B-spline surfaces: B-spline surfaces
// with knots, Bezier and quasi-uniform surfaces, rational complex instances, planes, cylinders and
// cones as patches over a region, and rectangular trims of planes and B-spline bases. Spheres,
// tori, swept and offset surfaces and trims of revolved or swept bases wait for the builders they
// need and give none for now.
#pragma once

class SpTdbLOOP;
class SpTgeomBSPLsrf;
class SpTstepAent;
class SpTstepREADctx;
struct SpTboxREC;
template <class T> class SpTbasicARRAY;

// A new surface with one reference for the caller, or null. loops (may be null) are the face's
// loops its patch must cover, box (may be null) an extra region; flag goes to torus patches.
SpTgeomBSPLsrf* convertStepSurface(SpTstepAent* surface, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                                   const SpTboxREC* box, bool flag);
