// Length and turning of B-spline curves: arc length by adaptive Gauss-Legendre quadrature and its
// inversion, control-polygon lengths and the degenerate-curve test, and the turning of plane
// curves. Everything reads the curve; only its breakpoint list and span hint are written.
#pragma once
#include "foundation/PointWalkers.h"
#include "geometry/BoundingBoxes.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTtolerances;
struct CurveDerivEvaluator;

// Thrown by SpTcomputeLENGTHwithTHROW once its running length is greater than its limit.
struct SpTcomputeLENGTHthrow {};

// The leg-length walker that gives up as soon as the sum passes the limit.
class SpTcomputeLENGTHwithTHROW : public SpTcomputeLENGTH {
public:
    SpTcomputeLENGTHwithTHROW(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count,
                              int64_t stride, int32_t coordinates, double limit)
        : SpTcomputeLENGTH(points, coordsPerPoint, cartesian, count, stride, coordinates), limit(limit)
    {
    }
    void compute(const double* chord, int32_t index) override;

    double limit;
};

// Adds up the signed turning (clockwise positive) of consecutive legs in the xy plane. A leg of
// no length is bridged: the turn is taken from the leg before it to the next leg with length.
class SpTcomputePTANGacc : public SpTcomputeBINARY2 {
public:
    using SpTcomputeBINARY2::SpTcomputeBINARY2;
    void compute(const double* incoming, const double* outgoing, int32_t index) override;

    double total = 0.0;
    double savedLeg[2] = {0.0, 0.0};
    uint8_t carry = 0;
};

// Result codes.
inline constexpr int kLengthOk = 1;
inline constexpr int kLengthTinyCurve = 8;

// Arc length from a to b (clamped to the parameter range); 0 when a >= b or the curve's largest
// extent is below the computational accuracy.
double arcLengthBetween(SpTgeomBSPLcrv& curve, double a, double b, SpTtolerances& tol);

// Parameters at the fractions (m increasing values in [0, 1]) of the length; lengths, when
// given, receives the target lengths. 8 when the curve is smaller than the caller's linear
// accuracy: the parameters then follow the fractions of the parameter range.
int paramsAtLengthFractions(SpTgeomBSPLcrv& curve, const double* fractions, int m, double* params,
                            SpTtolerances& tol, double* lengths = nullptr);

// Inversion of the cumulative lengths at the curve's breakpoints (one per breakpoint of the
// evaluator's curve): the parameter of each target length (m increasing values). Always 1.
int paramsAtLengths(const double* targets, int m, const double* cumulative, CurveDerivEvaluator& ev,
                    double* params, SpTtolerances& tol);

// |C'(t)| evaluated in the given span; evaluator is a CurveDerivEvaluator of order 1.
double speedIntegrand(double t, void* evaluator, int* span);

// Lengths of the Cartesian control polygon: all n legs, or the legs from point i to point j.
double controlPolygonLength(const SpTgeomBSPLcrv& curve);
double controlPolygonLengthBetween(const SpTgeomBSPLcrv& curve, int i, int j);
// True when the control polygon is not longer than the limit.
bool CurveDegenertedP(const SpTgeomBSPLcrv& curve, double limit);

// Arc length from the start to each parameter (m increasing values within the range).
void arcLengthsAtParams(SpTgeomBSPLcrv& curve, const double* params, int m, double* lengths,
                        SpTtolerances& tol);
// Parameters at lengths measured from the start (m increasing values); 8 for a curve smaller
// than the caller's linear accuracy (the parameters then spread evenly over the range).
int paramsAtArcLengths(SpTgeomBSPLcrv& curve, int m, const double* lengths, double* params,
                       SpTtolerances& tol);

// Total signed turning of the control polygon in the xy plane, clockwise turns positive.
double TurningAngle2D(const SpTgeomBSPLcrv& curve);
// Signed xy angle from a's end tangent to b's start tangent, counter-clockwise positive.
double turnToNextCurve(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b);
// Turning inside each run of p legs (sums: floor((n - 1) / p) + 1 entries) and the angle at each
// point between two runs (joints: floor((n - 1) / p) entries).
void segmentTurningSums(const SpTgeomBSPLcrv& curve, double* sums, double* joints);
