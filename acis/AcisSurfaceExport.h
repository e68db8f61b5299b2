// Model surfaces into kernel surfaces: the B-spline definition of a model surface, the analytic
// forms as kernel planes, spheres, tori and cones, offsets over their base's spline, and the
// dispatcher that chooses between them for a face's surface.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"
#include "platform/kernel/SplineGeometry.h"

class SURFACE;
class SPLINE;
class SpTanalySRF;
class SpTcirCONE;
class SpTcirCYLINDER;
class SpTellCONE;
class SpTellCYLINDER;
class SpTgeomBSPLsrf;
class SpTplane;
class SpTrevolveSRF;
class SpTsphere;
class SpTtorus;

// The largest half-angle a cone is written with analytically (84 degrees), the smallest an
// elliptic cone's (6 degrees), and the range of an elliptic section's radius ratio.
inline constexpr double kAcisConeAngleLimit = 1.4660765716752369;
inline constexpr double kAcisEllConeAngleFloor = 0.10471975511965978;
inline constexpr double kAcisRatioFloor = 0.05;
inline constexpr double kAcisRatioCeiling = 20;

// The surface's definition: rational along a direction whose weights vary along it, closed or
// periodic where a side closes on its opposite (never with three or fewer control points across),
// poles at collapsed sides. The surface's boundary lengths may be filled in; its shape is not changed.
bs3_surface toBs3Surface(SpTgeomBSPLsrf& surface);
// The surface held exactly in a new SPLINE; null when its definition cannot be made.
SPLINE* bsplineToAcisSpline(SpTgeomBSPLsrf& surface);
// The revolution as the kernel's surface of revolution of its profile about its axis, the surface
// itself stored as its approximation; null without a profile or a definition.
SPLINE* revolvedSurfaceToAcis(const SpTrevolveSRF& form, SpTgeomBSPLsrf& surface);

// Whether the form's normal runs against its B-spline surface's (from its row index and
// orientation bytes): the kernel surface is then made reversed.
bool isFormReversed(const SpTanalySRF& form);

// The analytic kernel surfaces of the forms; the surface gives the seam the parameters start at.
SURFACE* toAcis(const SpTplane& plane);
SURFACE* toAcis(const SpTsphere& sphere, const SpTgeomBSPLsrf& surface);
SURFACE* toAcis(const SpTtorus& torus, const SpTgeomBSPLsrf& surface);
SURFACE* toAcis(const SpTcirCYLINDER& cylinder, const SpTgeomBSPLsrf& surface);
SURFACE* toAcis(const SpTellCYLINDER& cylinder, const SpTgeomBSPLsrf& surface);
SURFACE* toAcis(const SpTcirCONE& cone, const SpTgeomBSPLsrf& surface);
SURFACE* toAcis(const SpTellCONE& cone, const SpTgeomBSPLsrf& surface);

// An offset surface as a kernel offset of its base's spline, with the offset's approximation
// stored beside it; null when the kernel's check finds the offset folding or degenerate.
SPLINE* offsetSurfaceToAcis(SpTgeomBSPLsrf& surface);

// The kernel surface of a face's surface: an analytic one where the surface is a plane, sphere,
// torus, cylinder or cone within the kernel's limits and its form number agrees (only a plane on
// a degenerate face), an offset, else a spline (always a spline with the write-as-splines option).
// A surface of revolution goes out as the kernel's revolution holding the surface itself as its
// approximation, so the face's parameters and p-curves stay valid: recognised, when given, is set
// to null and no revolved p-curves are asked of the caller. bodySize is the body's extent; an
// offset's approximation keeps the program's accuracy.
SURFACE* toAcisSurface(SpTgeomBSPLsrf& surface, bool degenerateFace, SpTrevolveSRF** recognised, double bodySize);

// The kernel's offset check over model surfaces: status OFFSET_FOLDS where the distance reaches
// a centre of curvature on a 10 x 10 grid of the progenitor, OFFSET_DEGENERATE where the
// progenitor has no normal.
check_status_list checkOffsetOfSpline(const spline& progenitor, double distance);
// Installs it in the kernel (done when the kernel starts).
void installAcisOffsetCheck();
