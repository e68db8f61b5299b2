// Exact rational spline forms of the analytic surfaces (plane, cone or cylinder, sphere, torus)
// over a face's extent, and exact p-curves on them, for the conversion of faces to splines.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"

#include <vector>

class COEDGE;
class FACE;
class SURFACE;

// Points the face reaches: its vertices, samples of its elliptic edges and the control points of
// its spline edges (which hold the curve in their hull). False when an edge's curve is of a kind
// that gives none.
bool face_extent_points(const FACE* face, std::vector<SPAposition>& out);

// The surface as an exact rational B-spline whose Su x Sv normal points the way the surface's own
// normal does: a plane or a cone/cylinder over the points' extent along it (with a small margin),
// full turns about an axis as the periodic form. Null for other kinds, a surface too degenerate to
// hold, or no points where the extent needs them.
bs3_surface exact_spline_of(const SURFACE& surface, const std::vector<SPAposition>& points);

// The exact p-curve of a coedge on a plane's spline (a flat parallelogram of one patch, as
// exact_spline_of makes it): the edge's straight line or spline curve mapped into the parameters,
// along the coedge (over the negated edge range on a reversed coedge). Null for other surfaces, other
// curves, an edge running against its curve, or an edge over part of its spline curve.
bs2_curve plane_pcurve_of(const COEDGE* coedge, bs3_surface surface);

// The p-curve of a coedge on a full circle (an edge that starts and ends at one vertex) as a whole
// turn from `from`, the vertex's parameters: a line of one period along a periodic direction whose
// points lie within tol of the circle, run the way the coedge runs. Null when no such line is found.
bs2_curve whole_turn_pcurve(const COEDGE* coedge, bs3_surface surface, const SPApar_pos& from, double tol);
