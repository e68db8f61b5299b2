// Sample counts from the turning (and optionally the leg lengths) of control polygons, the
// parameters they place, curve polylines by the fineness rule, even resampling for fitting.
#pragma once
#include "foundation/PointWalkers.h"

#include <cstdint>

class SpTgeomBSPLcrv;
struct SpTknotVEC;

// Merge a tiny end span with its neighbour in surface grids; callers that need every span switch
// it off around their own calls. Per thread, so a switch never reaches pool threads sampling.
extern thread_local bool mergeTinyEndSpans;

// Stores the length of each leg over its first k coordinates at the cursor.
class SpTcomputeLEGLEN : public SpTcomputeUNARY {
public:
    SpTcomputeLEGLEN(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride,
                     int32_t coordinates, float* cursor)
        : SpTcomputeUNARY(points, coordsPerPoint, cartesian, count, stride), coordinates(coordinates), cursor(cursor)
    {
    }
    void compute(const double* chord, int32_t index) override;

    int32_t coordinates;
    float* cursor;
};

// Stores the turning angle at each interior control point; a run of zero-length legs is bridged.
class SpTcomputePTANG : public SpTcomputeBINARY2 {
public:
    SpTcomputePTANG(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride,
                    float* cursor)
        : SpTcomputeBINARY2(points, coordsPerPoint, cartesian, count, stride), cursor(cursor)
    {
    }
    void compute(const double* incoming, const double* outgoing, int32_t index) override;

    double savedLeg[3] = {0, 0, 0};
    float* cursor;
    uint8_t carry = 0;
};

// Turning angles (n floats, entry k the angle at control point k) of a polygon of n + 1 points.
void polygonTurningAngles(const double* points, int dim, bool nonRational, int n, int64_t strideBytes, float* out);
// Leg lengths (n floats) of a polygon of n + 1 points over its first coordinates.
void polygonLegLengths(const double* points, int dim, bool nonRational, int n, int64_t strideBytes,
                       int coordinates, float* out);

// Per-span values, written over the front of the array; return the span count.
int spanAngleSums(const SpTknotVEC& kv, float* angles);
int spanLengthSums(const SpTknotVEC& kv, float* lengths);

// With setUp: fills coefficients (threshold, offset, gain) and returns 0; else -1 or 0..100.
int sampleCountRule(float angle, float length, float fineness, bool setUp, float* coefficients);
void spanSampleCounts(int spans, const float* angles, const float* lengths, float fineness,
                      const float* coefficients, int16_t* counts, int* total);
void scaleSampleCounts(double factor, int* total, int16_t* counts, int spans);
void raiseSampleCounts(int spans, int minimum, int16_t* counts, int* total);
// New array (delete[]) of the sample parameters; total becomes their number.
double* placeSampleParams(SpTknotVEC& kv, const int16_t* counts, int* total, int minimum, bool mergeEnds);

// Per-span angle and leg-length sums of a curve's control polygon; new arrays (delete[]).
float* spanTurningAngles(const SpTgeomBSPLcrv& curve, int* spans);
float* spanPolygonLengths(const SpTgeomBSPLcrv& curve, int* spans);

// True; false (count 0, arrays null) when the curve's polyline has zero length. The kink array
// (delete[]) is returned in every case; params holds count + 1 values, DBL_MAX last.
bool resampleEvenly(SpTgeomBSPLcrv& curve, double fineness, int* kinkCount, double** kinks, int* count,
                    double** points, double** params, double largestSpacing, int* largestPiece);
