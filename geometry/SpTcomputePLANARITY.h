// The chord functor that decides whether a strided point array (a control polygon) is straight,
// lies in a plane, or neither, and the exception that ends its walk early.
#pragma once
#include "foundation/PointWalkers.h"

#include <cstdint>

// Thrown by SpTcomputePLANARITY::compute once the polygon is neither straight nor planar.
struct SpTcomputePLANARITYthow {};

class SpTcomputePLANARITY : public SpTcomputeUNARY {
public:
    // chords + 1 points of doublesPerPoint doubles (the weight counted), strideDoubles apart.
    SpTcomputePLANARITY(const double* points, int32_t doublesPerPoint, bool nonRational, int32_t chords,
                        int32_t strideDoubles, double tolerance);
    void compute(const double* chord, int32_t index) override;
    // Walks every chord (stopping early when the answer is known) and settles the flags.
    void run();
    // 2 straight, 8 planar (a normal was found), 1 otherwise.
    int classification() const;

    double minChord;
    double tol;
    double first[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 0.0};
    double bestLength = 0.0;
    double previous[3] = {0.0, 0.0, 0.0};
    uint8_t previousUsable = 0;
    uint8_t hasFirst = 0;
    uint8_t hasNormal = 0;
    uint8_t straight = 1;
    uint8_t planar = 1;
};
