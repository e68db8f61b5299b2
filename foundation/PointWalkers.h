// Walkers over strided arrays of Cartesian or homogeneous points (each point, each chord, each
// pair of chords, each edge of a closed polygon) and polyline functions over the same arrays:
// chord-length parameters, record reversal, unit tangents, angle-jump splitting, grid normals.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

// Fields shared by the walkers. A walker performs one walk: points advances by stride bytes at
// each step. Points are read into a buffer of 4 doubles (unused coordinates 0); homogeneous
// points are divided by their weight. coordsPerPoint counts the weight (at most 4).
class SpTpointWALK {
public:
    SpTpointWALK(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride);

    const double* points;
    int32_t coordsPerPoint;
    bool cartesian;
    int32_t lastIndex;
    int64_t stride;

protected:
    // Reads the current point; with advance, steps to the next one first.
    void readPoint(double out[4], bool advance);
};

class SpTcomputePTARY : public SpTpointWALK {
public:
    SpTcomputePTARY(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride);
    virtual ~SpTcomputePTARY() = default;
    // compute (point, index) for every point; the point may be changed (it is a copy).
    void forEachPoint();
    virtual void compute(double* point, int32_t index) = 0;

    int32_t dimension;
};

class SpTcomputeUNARY : public SpTpointWALK {
public:
    SpTcomputeUNARY(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride);
    virtual ~SpTcomputeUNARY() = default;
    // compute (next point - previous point over dimension coordinates, chord index).
    void forEachChord();
    virtual void compute(const double* chord, int32_t index) = 0;

    int32_t dimension;
};

// Stores the length of every leg into lengths (count - 1 values).
class SpTcomputeDIST : public SpTcomputeUNARY {
public:
    SpTcomputeDIST(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride,
                   double* lengths)
        : SpTcomputeUNARY(points, coordsPerPoint, cartesian, count, stride), lengths(lengths)
    {
    }
    void compute(const double* chord, int32_t index) override;

    double* lengths;
};

class SpTcomputeBINARY2 : public SpTpointWALK {
public:
    using SpTpointWALK::SpTpointWALK;
    virtual ~SpTcomputeBINARY2() = default;
    // compute (incoming chord, outgoing chord (x, y, z), i): the chords meet at point i + 1.
    void forEachChordPair();
    virtual void compute(const double* incoming, const double* outgoing, int32_t index) = 0;
};

class SpTcomputeBINARY : public SpTpointWALK {
public:
    using SpTpointWALK::SpTpointWALK;
    virtual ~SpTcomputeBINARY() = default;
    // compute (P(i), P(i + 1), i) for each edge, the last one closing the polygon back to P(0).
    void forEachEdge();
    virtual void compute(const double* a, const double* b, int32_t index) = 0;

    double firstPoint[3] = {0.0, 0.0, 0.0};
};

// out[0] = 0; out[i + 1] = out[i] + |p[i + 1] - p[i]| over n coordinates; stride in bytes.
void chordLengthParameters(const double* points, int32_t count, int32_t n, int64_t stride, double* out);
// Reverses count records of recordSize bytes in place.
void reverseRecords(void* records, int64_t recordSize, int32_t count);
// A unit tangent of n doubles for each of count points stored n doubles apart.
void polylineUnitTangents(const double* points, int32_t count, int32_t n, double* tangents);

struct SpTindexRANGE {
    int32_t first;
    int32_t last;
};
// Appends the pieces of a sequence of (u, v) angle pairs between jumps of more than pi/2.
void splitAtAngleJumps(int32_t count, const double* pairs, bool checkU, bool checkV,
                       SpTbasicARRAY<SpTindexRANGE>& ranges);

// Grids of Cartesian 3-D points, rowCount rows of rowLength points, (i, j) at (i + j rowLength)
// strides after the first point; node is the address of point (i, j). At least 2 x 2 points.
int gridNodeNormal(const double* node, int32_t i, int32_t j, int32_t rowLength, int32_t rowCount, int64_t stride,
                   double* normal);
// frame = first axis (along the row), second axis (across the rows), unit normal: 9 doubles.
void gridNodeFrame(const double* node, int32_t i, int32_t j, int32_t rowLength, int32_t rowCount, int64_t stride,
                   double* frame);
