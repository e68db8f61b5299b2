// Small free functions over plain arrays of doubles: distances, products, frames, angles,
// projections onto lines and planes, and intersections of lines, planes, circles and spheres.
// Outputs always come first among the arrays where a function has both (normalizeVector (out, v, n)).
#pragma once

// Result codes of the geometric functions.
inline constexpr int kVecOk = 1;
inline constexpr int kVecDegenerate = 8;

// Smallest normal double: lengths at or below it cannot be normalised.
inline constexpr double kSmallestNormal = 2.2250738585072014e-308;
inline constexpr double kTwoPi = 6.283185307179586;

// The zero tolerance of the geometry: computationalAccuracy of the global tolerance record.
double zeroTolerance();

// ---- n-vectors --------------------------------------------------------------------------
double distanceSquared(const double* P, const double* Q, int n);
double dotProduct(const double* P, const double* Q, int n);
double vectorLength(const double* v, int n);
// out = v / |v|; 8 and out unchanged when |v| <= the smallest normal double. out may be v.
int normalizeVector(double* out, const double* v, int n);
// As normalizeVector; the length is written first, also when the result is 8.
int normalizeVectorLength(double* out, const double* v, double* length, int n);
// out = a P + b Q + c R (out may be any of the inputs).
void linearCombine3(double* out, double a, const double* P, double b, const double* Q, double c,
                    const double* R, int n);
// True when d^2 > |P - Q|^2: points exactly d apart are not within d.
bool isWithinDistance(const double* P, const double* Q, double d, int n);
double* zeroScalar(double* out);

// ---- 3-D frames, angles and products -------------------------------------------------------
// out = a x b (out may be a or b).
void crossProduct(double* out, const double* a, const double* b);
int perpendicularUnitVector(const double* v, double* out);
// a normalised; t = unit(a x s); s = t x a. Right-handed (a, s, t).
int completeOrthonormalFrame(double* a, double* s, double* t);
// a normalised; b = unit(c x a); c = a x b.
int completeFrameFromThird(double* a, double* b, double* c);
int makeOrthonormalFrame(double* a, double* s, double* t);
double angleBetweenVectors(const double* a, const double* b);
double angleBetweenDirections(const double* a, const double* b);
double sineOfAngle(const double* a, const double* b, bool raw);
// Coefficients of p in the plane of U and V, through the dual vectors of U x V, with the opposite
// sign: the projection of p is -a U - b V. 8 (a, b untouched) when the sine of the angle between U
// and V (raw: |U x V|^2) is not above the computational accuracy.
int decomposeInPlane(const double* U, const double* V, const double* p, bool raw, double* a, double* b);
// out = (a x v) x a = v |a|^2 - a (a . v).
void perpendicularComponent(const double* a, const double* v, double* out);
// atan2(v . y, v . x) in [0, 2 pi).
double angleInPlane(const double* xAxis, const double* yAxis, const double* v);
double angleAroundAxis(const double* O, const double* axis, const double* xRef, const double* Q);
double sweepAngleInPlane(const double* xAxis, const double* yAxis, const double* C, const double* S,
                         const double* E, bool counterClockwise, double* startAngle);
double unwrapAngleNear(double reference, double angle);
bool isAngleOnArc(double start, double middle, double end, double angle);

// ---- projections and distances -------------------------------------------------------------
// Line (O, d), point Q: t = ((Q - O) . d) / (d . d), foot = O + t d. 8 only for d . d exactly 0.
int projectPointOnLine(const double* O, const double* d, const double* Q, double* distance, double* t,
                       double* foot);
// Note the order: point first, then direction, then line point. No zero test.
void projectPointOnLineParam(const double* P, const double* d, const double* O, double* t, double* foot);
// 2-D twin of projectPointOnLine without the zero test; returns the distance.
double projectPointOnLine2d(const double* O, const double* d, const double* Q, double* distance, double* t,
                            double* foot);
// |d x (Q - O)|^2 for a unit d.
double distanceSquaredToLine(const double* O, const double* d, const double* Q);
// The squared distance of Q from the segment from P to R (from P when the two are one point).
double distanceSquaredToSegment(const double* P, const double* R, const double* Q);
// plane = (n, d): n . x + d = 0. No zero test.
void projectPointOnPlaneEquation(const double* plane, const double* P, double* t, double* foot);
// X must not be Q's array.
void mirrorPointInPlane(const double* P, const double* n, const double* Q, double* X);
int projectPointOnPlaneOfVectors(const double* P, const double* d1, const double* d2, double* foot);
// -1 before the start, 1 past the end, 0 inside (t clamped into [0, 1]).
int projectOntoSegment(const double* P0, const double* P1, const double* Q, double tolerance, double* t,
                       double* chordLengthSq, double* chord, int n);
int classifySegmentParam(const double* chord, const double* w, double chordLengthSq, double tolerance,
                         double* t, int n);
// -1 degenerate segment, -5 before, 0 near the start, -4 inside, 1 near the end, -3 beyond.
int classifyPointAlongSegment(const double* P0, const double* P1, const double* Q, double* s,
                              double tolerance, int n);
// 1 with t the length along the segment; -1 (foot outside) or -2 (degenerate) with the nearer end.
int closestPointOnSegment(const double* P0, const double* P1, const double* Q, double tolerance,
                          double* distance, double* t, double* foot);

// ---- intersections and closest approach ----------------------------------------------------
int closestApproachOfLines(const double* P1, const double* d1, const double* P2, const double* d2,
                           bool normalized, double* midpoint, double* t1, double* t2, double* distance);
// w = P1 - P2; closest points P1 + t1 d1 and P2 - s d2.
int lineClosestParameters(const double* d1, const double* d2, const double* w, bool normalized, double* t1,
                          double* s);
// Non-parallel unit directions; closest points P1 + t1 d1 and P2 - t2 d2; returns the signed distance.
double closestApproachOfUnitLines(const double* P1, const double* d1, const double* d2, const double* P2,
                                  double* t1, double* t2);
int intersectLines2d(const double* P1, const double* d1, const double* P2, const double* d2, bool normalized,
                     double* midpoint, double* t1, double* t2, double tolerance);
int intersectLineWithPlane(const double* Pp, const double* n, const double* L, const double* d,
                           bool normalized, double* t, double* point);
int intersectLineWithPlaneEquation(const double* plane, const double* L, const double* d, bool normalized,
                                   double* t, double* point);
bool intersectThreePlanes(const double* Pa, const double* Na, const double* Pb, const double* Nb,
                          const double* Pc, const double* Nc, double* X);
bool intersectTwoPlanes(const double* Pa, const double* Na, const double* Pb, const double* Nb, double* point,
                        double* direction);
// Returns the number of points (0, 1 or 2).
int intersectLineWithSphere(const double* L, const double* d, const double* C, double R, double tolerance,
                            double* X1, double* X2);
int tangentPointsToCircle2d(const double* C, double r, const double* P, double* T1, double* T2);
// 0, or -1 for a degenerate segment or one parallel to the line.
int closestApproachLineSegment(const double* P0, const double* P1, const double* L, const double* d,
                               double* t, double* lineParam, double* distance);
// 1, 0 (parallel), -1 (closest points outside), -2 (a degenerate segment).
int closestApproachOfSegments(const double* A0, const double* A1, const double* B0, const double* B1,
                              double tolerance, double* t1, double* t2, double* distance,
                              double* lineDistance);
// False when the points are collinear or coincide. middleIndex names the arc's middle point.
bool circleThroughThreePoints(const double* P0, const double* P1, const double* P2, double* centre,
                              double* normal, double* radius, int* middleIndex, double* startAngle,
                              double* endAngle, double* xAxis, double* yAxis);
void matchNearestEndPoints(const double* A0, const double* A1, const double* B0, const double* B1,
                           double tolerance, int* i, int* j, double* midpoint, int* k, int* l,
                           double* secondMidpoint);
