// Curves of an exchange file's instance table as model B-spline curves: lines, conics, polylines,
// B-spline curves (rational through complex instances), composite and trimmed curves, with the
// placement frames and the analytic curve of an entity that swept-surface recognition needs.
#pragma once
#include <cstdint>
#include <string_view>

#include "foundation/SpTbasicARRAY.h"

class SpTanalyCRV;
class SpTstr;
class SpTgeomBSPLcrv;
class SpTstepAent;
class SpTstepREADctx;
class SpTtolerances;
struct SpTknotVEC;

// Origin and unit axes of an axis placement.
struct SpTstepFRAME {
    double origin[3] = {0, 0, 0};
    double x[3] = {1, 0, 0};
    double y[3] = {0, 1, 0};
    double z[3] = {0, 0, 1};
};

// An enumeration value without its periods.
std::string_view stepEnumerationText(const SpTstr& value);

// How a B-spline entity's knots are made: from its multiplicities and values, as Bezier segments
// of its degree, or quasi-uniform.
enum class StepKnotRule { multiplicities, bezier, quasiUniform };

// Fills the knot vector (n and degree set) by the rule; false when the lists disagree in size,
// their sum misses the count, a value is not finite, the knots decrease or span no range, or a
// Bezier point count does not fit its degree.
bool fillStepKnots(StepKnotRule rule, const SpTbasicARRAY<int32_t>* multiplicities, const SpTbasicARRAY<double>* values,
                   SpTknotVEC& kv, const SpTtolerances& tol);

// Edge length meaning "no edge".
inline constexpr double kNoEdgeLength = 1.7976931348623157e308;

// The frame of an AXIS2_PLACEMENT_3D, AXIS2_PLACEMENT_2D or AXIS1_PLACEMENT; false when the
// reference, its location or a given axis cannot be read.
bool stepFrameFromPlacement(const SpTstepREADctx& ctx, int32_t ref, SpTstepFRAME& frame);
// The coordinates of a CARTESIAN_POINT; false for other instances and values that are not finite.
bool stepPointCoordinates(const SpTstepREADctx& ctx, int32_t ref, double* out);

// The instance carrying a curve's 3-D geometry (the curve_3d of surface curves); null when the
// reference is dangling or unset.
SpTstepAent* resolveStepCurve(int32_t ref, const SpTstepREADctx& ctx);

// A new curve with one reference for the caller, or null. With two distinct point objects the
// result runs from start to end along the curve; the snap flag asks for whole or closed results.
// The edge length (kNoEdgeLength for none) is used only by ellipses.
SpTgeomBSPLcrv* convertStepCurve(SpTstepAent* curve, SpTstepREADctx& ctx, const double* start, const double* end,
                                 bool snap, double edgeLength = kNoEdgeLength);
SpTgeomBSPLcrv* convertWholeStepCurve(SpTstepAent* curve, SpTstepREADctx& ctx, bool snap);
SpTgeomBSPLcrv* convertTrimmedCurve(SpTstepAent* trimmed, SpTstepREADctx& ctx, bool snap);
// The basis between two of its parameters (angles in the file's unit for circles and ellipses,
// point numbers from 1 for polylines); reversed afterwards when asked (conics and B-splines).
SpTgeomBSPLcrv* curveBetweenParameters(SpTstepAent* basis, SpTstepREADctx& ctx, double a, double b, bool reverse,
                                       bool snap);

// A VECTOR's orientation times its magnitude; false for other instances and values that are not finite.
bool stepVectorValue(const SpTstepREADctx& ctx, int32_t ref, double* out);
// Points of a LINE or POLYLINE at a file parameter; false when the entity is incomplete or the
// parameter lies outside the polyline.
bool linePointAtParameter(const SpTstepAent* line, const SpTstepREADctx& ctx, double t, double* out);
bool polylinePointAtParameter(const SpTstepAent* polyline, const SpTstepREADctx& ctx, double t, double* out);

// The analytic curve describing the instance (circle, ellipse, line straight from the entity,
// else recognised on its B-spline); new with no reference, or null. restrictDegree as for
// recogniseAnalyticCurve.
SpTanalyCRV* stepAnalyticCurve(const SpTstepAent* curve, SpTgeomBSPLcrv& bspline, const SpTstepREADctx& ctx,
                               SpTtolerances& tol, bool restrictDegree);
