// Surfaces of an exchange file's instance table as model B-spline surfaces: B-spline surfaces
// with knots, Bezier and quasi-uniform surfaces, rational complex instances, planes, cylinders,
// cones, spheres, tori and swept surfaces as patches over a face's loops (or a region), offset
// surfaces approximated on their converted basis, and rectangular trims of planes, revolved,
// swept and B-spline bases with their analytic forms.
#pragma once

class SpTdbLOOP;
class SpTgeomBSPLsrf;
class SpTstepAent;
class SpTstepREADctx;
struct SpTboxREC;
class SpTgeomBSPLcrv;
template <class T> class SpTbasicARRAY;
template <class T> class SpTrefARRAY;

// A new surface with one reference for the caller, or null. loops (may be null) are the face's
// loops its patch must cover, box (may be null) an extra region; flag goes to torus patches.
SpTgeomBSPLsrf* convertStepSurface(SpTstepAent* surface, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                                   const SpTboxREC* box, bool flag);

// Appends (each with a reference) the 2-D curves of the last PCURVE of the surface curve (or of a
// complex instance's surface-curve part) that lies on the given surface instance; true only when
// there is one and every item of its representation converted.
bool surfaceCurvePcurves(SpTstepAent* surfaceCurve, const SpTstepAent* surface, SpTstepREADctx& ctx,
                         SpTrefARRAY<SpTgeomBSPLcrv>& out);
// Files from sending system 6 draw a curve-bounded surface's outer boundary in its parameters the
// other way round: the basis's u and v are exchanged when that boundary turns counter-clockwise,
// and every loop is reversed. Nothing changes when the boundary's parameter curves are not all there.
void orientCurveBoundedSurface(SpTstepREADctx& ctx, SpTbasicARRAY<SpTdbLOOP*>& loops, const SpTstepAent* bounded,
                               SpTgeomBSPLsrf& basis);
