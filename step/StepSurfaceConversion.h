// Surfaces of an exchange file's instance table as model B-spline surfaces: B-spline surfaces
// with knots, Bezier and quasi-uniform surfaces, rational complex instances, and planes, cylinders
// and cones as patches over a region. Spheres, tori, swept, offset and trimmed surfaces wait for
// the patch builders they need and give none for now.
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
