// The axis-aligned bounding box record, its point operations, and the walker that extends a box
// by the points of a strided array (optionally transformed by a matrix).
#pragma once
#include "foundation/PointWalkers.h"

#include <cstdint>

class SpTviewMATRIX;

// Empty: all minima DBL_MAX and all maxima -DBL_MAX; emptiness is decided by the minimum x alone.
// A 2-D box keeps z at 0. maxRef always points at the record's own maxCorner, also after a copy.
struct SpTboxREC {
    explicit SpTboxREC(int32_t dimension = 3) { initBox(this, dimension); }
    SpTboxREC(const SpTboxREC& other);
    SpTboxREC& operator=(const SpTboxREC& other);

    int32_t dimension;
    double minCorner[3];
    double maxCorner[3];
    double* maxRef;

    bool isEmpty() const;
    static void initBox(SpTboxREC* box, int32_t dimension);
};

// Widens the box to hold the point (3 doubles): x and y always, z only for dimension 3.
void extendBoxByPoint(SpTboxREC* box, const double* point);
// Widens the box to hold the other box (per axis the smaller minimum and the larger maximum,
// over this box's dimension); an empty other box changes nothing.
void extendBoxByBox(SpTboxREC* box, const SpTboxREC* other);
// True when a coordinate lies below min - tolerance or above max + tolerance; an empty box holds nothing.
bool isPointOutsideBox(const SpTboxREC* box, const double* point, double tolerance);
// The largest max - min over the box's dimensions; 0 for an empty box.
double boxLargestExtent(const SpTboxREC* box);

// Stride argument in doubles (the byte form takes an int64_t).
struct SpTdoubleSTRIDE {
    int32_t doubles;
};

class SpTcomputePTSbbox : public SpTcomputePTARY {
public:
    SpTcomputePTSbbox(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride,
                      SpTboxREC* box, const SpTviewMATRIX* matrix = nullptr);
    SpTcomputePTSbbox(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count,
                      SpTdoubleSTRIDE stride, SpTboxREC* box, const SpTviewMATRIX* matrix = nullptr);
    void compute(double* point, int32_t index) override;

    const SpTviewMATRIX* matrix; // not owned
    SpTboxREC* box;              // not owned
};
