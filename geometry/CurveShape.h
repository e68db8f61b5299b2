// The local shape of a B-spline curve: its curvature vector at a parameter, and whether its
// control polygon (whole, or around a parameter) is straight or lies in a plane.
#pragma once

class SpTgeomBSPLcrv;

// Kinds of a control polygon.
enum : int {
    kPolygonCurved = 1,        // neither straight nor planar (curveLocalPlane: the span is)
    kPolygonSpanStraight = 2,  // curveLocalPlane: the span is straight, the whole is not planar
    kPolygonStraight = 4,      // the whole polygon is straight
    kPolygonSpanPlanar = 8,    // curveLocalPlane: the span is planar, the whole is not
    kPolygonPlanar = 16,       // the whole polygon lies in a plane
};

// P the point at t; K = (C'' - (C'' . C') C' / |C'|^2) / |C'|^2. 1, or 8 (K not written) when
// C' . C' is exactly 0; the point is written in both cases.
int evalCurvatureVector(SpTgeomBSPLcrv& curve, double t, double* K, double* P);

// Walks the Cartesian control polygon (chords shorter than the computational accuracy are
// ignored). False for a point curve. Kind 4 (vector: the direction), 16 (vector: the unit normal,
// oriented by the polygon's turning) or 1.
bool planeOfControlPolygon(const SpTgeomBSPLcrv& curve, double* vector, int* kind, double tolerance);

// The curve around t from the polygon of its span at t, then the whole polygon; see the kinds.
// False when the span polygon is a point or the curvature at t cannot be found.
bool curveLocalPlane(SpTgeomBSPLcrv& curve, double t, double* vector, int* kind, double tolerance);
