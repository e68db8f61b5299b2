// Model-space curves of parameter-space curves on B-spline surfaces: exactly by an affine map on a
// planar surface, as the surface's own iso-curve for an iso-parameter curve (nothing, or a point
// curve, along a pole side), else by curve-on-surface interpolation.
#pragma once
#include "foundation/SpTgenLIST.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
template <class T>
class SpTbasicARRAY;
template <class T>
class SpTrefARRAY;

// The p-curve mapped onto a planar surface (an offset of one moved by its distance): a new curve
// with the p-curve's degree, knots and weights. The p-curve is made 2-D in place.
SpTgeomBSPLcrv* mapOntoPlanarSurface(SpTgeomBSPLcrv& pcurve, SpTgeomBSPLsrf& surface);

// The side at that end (0 start, 1 end) of direction 1 - d is one point over [s, e], on a surface
// whose analytic form has poles (sphere, cone, spindle torus) and whose kind is not a plane,
// cylinder or tabulated cylinder.
bool isPoleSide(SpTgeomBSPLsrf& surface, const double* range, int d, int end, double tolerance);

// Single-curve route: zero, one or several model-space curves appended to out (a reference each).
// True with nothing appended for an iso-curve along a pole side.
bool mapPcurveToModel(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& pcurve, SpTtolerances& tol,
                      SpTrefLIST<SpTgeomBSPLcrv>& out);

// The single-curve route joined into one new curve (count 0, the caller takes the reference) or
// null; ok tells whether the route succeeded (a pole side gives null with ok true).
SpTgeomBSPLcrv* mapPcurveToSingleCurve(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& pcurve, SpTtolerances& tol, bool* ok);

// A file's p-curves are exact and the model's quadratic: the fits to a file's p-curves and the
// edges interpolated along them keep within this share of the computation accuracy (8e-7 of the
// surface's size at the default), under the millionth within which a face's measures take its
// p-curves for its edges' (at the whole accuracy, faces trimmed by fits of Bezier pieces measured
// up to 2e-4 of their areas off the file's p-curves).
constexpr double kFilePcurveShare = 0.01;
// That share, or the whole accuracy under an Irit tessellation request, whose samples follow the
// tessellation accuracy and whose p-curves and edges are fitted again at it.
double filePcurveShare();

// Batch route: one model-space curve appended per p-curve that yields one (several pieces joined,
// a collapsed side a point curve), interpolated curves within share of the computation accuracy.
// P-curves that vanish on the surface are released from pcurves (counted entries), which is
// compacted in order: pair the output with it after the call.
bool mapPcurvesToModelCurves(SpTgeomBSPLsrf& surface, SpTbasicARRAY<SpTgeomBSPLcrv*>& pcurves,
                             SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double share = 1.0);

// A p-curve on a surface closed in a direction may run past its range there by whole turns (a
// loop given across the seam): the curve is cut where it crosses a seam and every part moved by
// whole periods into the range; parts receives them in order along the curve. False, with parts
// untouched, when the curve keeps inside the range or a part could not be cut out.
bool wrapPcurveIntoRange(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& pcurve, SpTrefARRAY<SpTgeomBSPLcrv>& parts,
                         SpTtolerances& tol);
