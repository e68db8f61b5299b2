// Model curves into kernel curves: lines, circles and ellipses as their analytic kernel curves,
// the B-spline definition of a model curve, a free curve as an intersection curve over its knot
// range, and parameter-space curves as 2-D definitions.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"

class CURVE;
class INTCURVE;
class SPAinterval;
class SpTcircle;
class SpTdbEDGE;
class SpTdbEDGEuse;
class SpTdbFACE;
class SURFACE;
class SpTellipse;
class SpTgeomBSPLcrv;
class SpTline;

// A curve whose parameter range is shorter than this converts to nothing.
inline constexpr double kAcisShortestCurveRange = 1e-10;

// The curve's definition with its collapsed end segments removed (the curve is not changed); closed
// when the edge starts and ends at one vertex, or without an edge when the curve ends where it
// starts.
bs3_curve toBs3Curve(const SpTgeomBSPLcrv& curve, const SpTdbEDGE* edge);

// The kernel surface the body's conversion made for the face (its "cnvtEnt" mark), null when it
// made none.
SURFACE* kernelSurfaceOf(const SpTdbFACE* face);

// The curve as an intersection curve over its knot range, which range is set to: a free curve (no
// edge) exact on no surface; an edge's curve on the kernel surfaces of its faces (exact with the
// exact option): a free edge or a seam on its face's, a sharp edge between two faces as their
// intersection within the tangency test's distance, a smooth one on both. P-curves go with spline
// surfaces only.
INTCURVE* toAcisIntcurve(const SpTgeomBSPLcrv& curve, SPAinterval& range, SpTdbEDGE* edge);
// The curve of an edge between two faces that meet at an angle: the intersection of their kernel
// surfaces over the range, within the fit tolerance; on the one surface there is when the other
// face has none.
INTCURVE* toIntIntcurve(SpTdbEDGE& edge, const SPAinterval& range, double fit);

// The kernel curve of a model curve and its parameter range: a straight line, circle or ellipse
// where the curve is one, else its intersection curve (at once with exactCurve). Null for a curve
// shorter than kAcisShortestCurveRange in parameter.
CURVE* toAcisCurve(SpTgeomBSPLcrv& curve, SPAinterval& range, SpTdbEDGE* edge, bool exactCurve);
// The analytic builders: a line through its midpoint (range by distance from it), a circle and an
// ellipse starting where the curve starts (the whole turn when the edge closes on one vertex, or
// without an edge when the curve's ends meet).
CURVE* lineToAcisStraight(const SpTgeomBSPLcrv& curve, const SpTline& line, SPAinterval& range);
CURVE* circleToAcisEllipse(const SpTgeomBSPLcrv& curve, const SpTcircle& circle, const SpTdbEDGE* edge,
                           SPAinterval& range);
CURVE* ellipseToAcisEllipse(const SpTgeomBSPLcrv& curve, const SpTellipse& ellipse, const SpTdbEDGE* edge,
                            SPAinterval& range);

// The 2-D curve's definition, periodic when asked and the curve closes.
bs2_curve toAcisBs2Curve(const SpTgeomBSPLcrv& curve, bool periodicIfClosed);
// The definition of the use's p-curve chain, running as the use runs; null without p-curves.
bs2_curve pcurveToAcis(const SpTdbEDGEuse& use, bool periodicIfClosed);
