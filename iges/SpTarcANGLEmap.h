// Exact parameter-space mappings on surfaces of revolution and tabulated cylinders: the angle of a
// circular or elliptic arc turned into the parameter of its rational quadratic B-spline, and the
// mapping of IGES parameter-space curves into the parameter space of the B-spline surfaces.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"

class SpTgeomBSPLcrv;
class SpTtolerances;

class SpTarcANGLEmap {
public:
    // Takes a copy of the arc: degree 2, on-arc control points at even indices.
    SpTarcANGLEmap(const SpTgeomBSPLcrv& arc, int32_t kind, double axisRatio);
    ~SpTarcANGLEmap();
    SpTarcANGLEmap(const SpTarcANGLEmap&) = delete;
    SpTarcANGLEmap& operator=(const SpTarcANGLEmap&) = delete;

    // The breakpoint angles measured in the frame (origin, x, y, z), in the arc's parameter units.
    void build(const double* frame);
    // The arc parameter at which the arc reaches the angle; wrap brings the angle into the table's
    // turn first. False outside the arc (5e-3 of slack at its ends) or when no piece reaches it.
    bool paramAtAngle(double angle, double* t, bool wrap) const;
    // Moves the table to start at 0, the arc with it and turned about the frame's z axis to match.
    void rebaseToZero(SpTtolerances& tol);

    double firstEntry() const { return table.empty() ? 0.0 : table.front(); }
    double lastEntry() const { return table.empty() ? 0.0 : table.back(); }

    SpTgeomBSPLcrv* arc = nullptr;  // owned copy
    std::vector<double> localPoints;
    std::vector<double> table;
    int32_t count = 0;
    int32_t kind = 0;  // 0 circle, 1 ellipse
    double axisRatio = 1.0;
    double frame[12] = {};
};

// A 2-D (u, v) sequence cut where consecutive points jump across the seam of coordinate c
// (0 or 2 pi) by more than pi; each run ends on the seam value of its side and the next starts
// from the other. Runs of (u, v) pairs.
std::vector<std::vector<double>> splitAtSeam(const std::vector<double>& uv, int c);
