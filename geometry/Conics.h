// Circles, ellipses, parabolas and hyperbolas as exact rational quadratic B-splines (circular and
// elliptic arcs take the angle in radians as parameter), and the reverse questions: the circle a
// curve follows, the circles of a surface's iso-curves, the ellipse of a conic span, the mean
// radius of a conic curve and the kind of an implicit conic. New curves carry no reference.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// Classification codes of classifyConic.
enum : int {
    kConicEllipse = 1,
    kConicParabola = 2,
    kConicHyperbola = 3,
    kConicDegenerate = 4,
    kConicLinePair = 5,
};

// Parameter meaning "the whole curve" for matchCircle.
inline constexpr double kWholeCurve = 1.7976931348623157e308;

// ---- circular and elliptic arcs -------------------------------------------------------------

// Arc about unit normal n from P0 (v = P0 - C, b = n x v) over the positive sweep S; 1 +
// floor(S / 120 degrees) segments, knots from the start angle a. Null for |S| below the
// computational accuracy or a sweep or start that is not finite; |S| is capped at 2 pi.
SpTgeomBSPLcrv* makeArcBspline(const double* C, const double* P0, const double* n, const double* v,
                               const double* b, double S, double a);
// The 2k + 1 homogeneous control points (2-D layouts take x, y, weight).
void fillArcControlPoints(int doublesPerPoint, double* storage, const double* C, const double* P0,
                          const double* n, const double* v, const double* b, double delta,
                          double middleWeight, int segments, double S);
// Counter-clockwise seen from the normal's tip; S capped at 2 pi; a point curve for S at or
// below the computational accuracy.
SpTgeomBSPLcrv* makeCircularArc(const double* C, const double* P0, const double* normal, double S);
// From P0 to P1 counter-clockwise about the normal (null: +z, points taken in the xy plane).
// Coincident ends give a full circle with `full`, else a short straight segment.
SpTgeomBSPLcrv* makeArcFromCentreStartEnd(const double* C, const double* P0, const double* P1, bool full,
                                          SpTtolerances& tol, const double* normal);
// C + U cos t + V sin t for t from `start` over S (U and V perpendicular).
SpTgeomBSPLcrv* makeEllipticArcByAngles(const double* C, const double* U, const double* V, double start,
                                        double S);
// Unit axes u, v with semi-axes A, B; a straight segment for coincident ends without `full` or
// for a sweep below sMin or above 2 pi - sMin.
SpTgeomBSPLcrv* makeEllipticArcBetweenPoints(const double* C, const double* u, const double* v, double A,
                                             double B, const double* P0, const double* P1, bool full,
                                             SpTtolerances& tol, double sMin);
// One span P0, P1 (weight m / (1 - m)), P2: parabola (non-rational), hyperbola or ellipse.
SpTgeomBSPLcrv* makeConicArcBezier(const double* P0, const double* P1, const double* P2, double m,
                                   bool is2D);

// ---- parabolas: P(t) = O + f t^2 U + 2 f t V ------------------------------------------------

int parabolaParamOfPoint(const double* O, const double* U, const double* V, const double* P, double f,
                         double* t);
SpTgeomBSPLcrv* makeParabolicArcBetweenPoints(const double* O, const double* U, const double* V,
                                              const double* P0, const double* P1, double f);
SpTgeomBSPLcrv* makeParabolicArcByParams(const double* O, const double* U, const double* V, double f,
                                         double t0, double t1);

// ---- hyperbolas: H(t) = C + A cosh t U + B sinh t V -----------------------------------------

int hyperbolaParamOfPoint(const double* C, const double* U, const double* V, const double* P, double A,
                          double B, double* t);
// Where the tangent is parallel to the chord P0 - P1.
int hyperbolaShoulderParam(const double* U, const double* V, const double* P0, const double* P1, double A,
                           double B, double* t);
SpTgeomBSPLcrv* makeHyperbolicArc(const double* C, const double* U, const double* V, const double* P0,
                                  const double* P1, double t0, double t1, double A, double B);
SpTgeomBSPLcrv* makeHyperbolicArcBetweenPoints(const double* C, const double* U, const double* V,
                                               const double* P0, const double* P1, double A, double B);
SpTgeomBSPLcrv* makeHyperbolicArcByParams(const double* C, const double* U, const double* V, double A,
                                          double B, double t0, double t1);

// ---- recognition ----------------------------------------------------------------------------

// Samples in the span at t (or over the whole curve for kWholeCurve): true when the centres of
// curvature agree; centre their mean, radius the harmonic mean of the radii.
bool matchCircle(SpTgeomBSPLcrv& curve, double t, double* centre, double* radius, SpTtolerances& tol,
                 int samples);
// For the iso-curve along u (index 0) and along v (index 1) through (u, v): the circle it follows
// there (centres, radii, unit tangents, plane normals: 3 doubles per index); radius -1 for none.
void isoCurveCirclesAt(SpTgeomBSPLsrf& surface, const double* uv, double* centres, double* radii,
                       double* tangents, double* normals, SpTtolerances& tol);
// The ellipse of the rational quadratic conic span at t: centre, unit direction of semi-axis 1
// (undefined for a circle), semi-axis 1 >= semi-axis 2.
bool ellipseOfSpan(SpTgeomBSPLcrv& curve, double t, double* centre, double* axis, double* semiAxis1,
                   double* semiAxis2);
// True when every Bezier piece of a rational quadratic curve is close to a circular arc.
bool meanConicRadius(SpTgeomBSPLcrv& curve, double* radius, SpTtolerances& tol);
// A x^2 + B x y + C y^2 + D x + E y + F.
int classifyConic(double A, double B, double C, double D, double E, double F);
