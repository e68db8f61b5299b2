// Exact rational spline forms of the analytic surfaces (plane, cone or cylinder, sphere, torus)
// over a face's extent, for the conversion of faces to splines.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"

#include <vector>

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
