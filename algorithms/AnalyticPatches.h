// B-spline patches of planes, cylinders, cones, their elliptic kinds, extrusions and surfaces of
// revolution that cover a face's boundary loops with a margin, and the rules they share: the
// boundary box in the surface frame, the seam test, the angular margin and the seam rotation.
// Frames are 12 doubles (origin, x, y, z), z the axis (the normal of a plane), x the seam.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "geometry/SpTrangeLIST.h"

#include <functional>

class SpTdbLOOP;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;
struct SpTboxREC;

using SpTloopARRAY = SpTbasicARRAY<SpTdbLOOP*>;

// ---- shared rules ----
// True when some loop runs along a seam edge (both uses of the edge in that loop).
bool loopsHaveSeamEdge(const SpTloopARRAY& loops);
// Moves the origin along the axis to the boundary when that lies 10000 or more away.
void recentreFrameOnBoundary(double* origin, const double* axis, const SpTloopARRAY& loops);
// The angle added at each end of a covered range inside the gap; -1 when the gap has no room.
// reserved is kept free at both ends; ratio (may be null) receives the gap over the angle unit.
double angularMargin(const SpTrange& gap, double reserved, const SpTboxREC& box, double refRadius,
                     const SpTtolerances& tol, double* ratio);
double marginForLoops(const SpTrange& gap, double reserved, const SpTloopARRAY& loops, double refRadius,
                      const SpTtolerances& tol);
// Every edge use of the loops sampled at `count` even steps from its start, its end left out.
void sampleLoopUses(const SpTloopARRAY& loops, int count, const std::function<void(const double*)>& visit);
// Into [0, 2 pi).
double normalizeAngle(double angle);
// The angular width of a box (in the frame) that straddles the seam within 5 degrees; -1 otherwise.
double seamStraddleWidth(const SpTboxREC& box, double yScale);
// x turned by t towards y, then y = z x x.
void rotateFrameSeam(double* frame, double t);

// ---- patches; each new surface belongs to the caller ----
SpTgeomBSPLsrf* makeCylinderPatch(const double* frame, double radius, const SpTloopARRAY& loops, double yScale,
                                  SpTtolerances& tol);
SpTgeomBSPLsrf* makeEllipticCylinderPatch(const double* frame, double a, double b, const SpTloopARRAY& loops,
                                          SpTtolerances& tol);
// The frame's x and y may be turned in place. givenBox (world; null or empty: none) is a region
// whose top corner the patch must reach.
SpTgeomBSPLsrf* makeConePatch(double* frame, double halfAngle, double radius, const SpTloopARRAY& loops,
                              const SpTboxREC* givenBox, double yScale, SpTtolerances& tol);
SpTgeomBSPLsrf* makeEllipticConePatch(double* frame, double halfAngle, double a, double b, const SpTloopARRAY& loops,
                                      const SpTboxREC* givenBox, SpTtolerances& tol);
// The profile swept along unit d far enough to cover the box (kind 7).
SpTgeomBSPLsrf* makeExtrusionPatch(const SpTgeomBSPLcrv& profile, const double* d, const SpTboxREC& box);
// Angles a and b (b the largest double: none) are used only when the loops leave no usable gap.
// placement (may be null) maps the loops into the surface. Null when the whole profile lies on
// the axis.
SpTgeomBSPLsrf* makeRevolutionPatch(const SpTgeomBSPLcrv& profile, const double* axisPoint, const double* axis,
                                    const SpTloopARRAY& loops, const SpTviewMATRIX* placement, double a, double b,
                                    SpTtolerances& tol);
// As makeRevolutionPatch, with the profile first cut to the stretch a small boundary needs; the
// axis point used (moved to the boundary when far off) goes to usedAxisPoint.
SpTgeomBSPLsrf* makeTrimmedRevolutionPatch(const SpTgeomBSPLcrv& profile, const double* axisPoint,
                                           const double* axis, const SpTloopARRAY& loops,
                                           const SpTviewMATRIX* placement, double a, double b, SpTtolerances& tol,
                                           double meshTolerance, double* usedAxisPoint);

// The parameter range of the straight profile P + t d (unit d) that a spun surface needs to
// cover the box, from the spin axis (spinFrame's origin and z axis); range[0] > range[1] when
// the line misses the box.
void profileLineRangeForBox(double* range, const double* P, const double* d, const SpTboxREC& box,
                            const double* spinFrame);

// The profile circle of a spun surface (circleFrame: origin the centre, z the circle's normal;
// spinFrame: origin and z the spin axis) limited to the angles the loops need: the arc outside
// the largest gap the boundary leaves with 10 degrees into it at each end, else the whole circle
// (*full set unless the surface folds over). offset: of an offset surface built on the spun
// surface (0 for none). Reversed when asked. A new curve for the caller.
SpTgeomBSPLcrv* makeProfileCircleForLoops(const double* circleFrame, const double* spinFrame, double radius,
                                          bool reversed, double offset, const SpTloopARRAY& loops, bool* full,
                                          SpTtolerances& tol);
