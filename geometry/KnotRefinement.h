// Knot refinement (Boehm insertion), Bezier segments and patches, splitting of curves and
// degree elevation of curves and surfaces. Every result represents its source exactly.
#pragma once
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

// Points of the same curve (or net, rows lines along the direction) on the target knots, a
// superset of the source's with the same ends. direction 0: lines along u (point stride dpp, lines
// stride (source n + 1) dpp); 1: lines along v. rows = number of lines. False when the target is
// no such superset (a source knot run longer than p + 1 never has one).
bool refineControlPoints(const SpTknotVEC& source, const SpTknotVEC& target, const double* sourcePoints,
                         double* targetPoints, int doublesPerPoint, int rows, int direction);

// Curve operations (new curves, no reference taken). Insertion and Bezier forms answer null when
// the refinement is refused (a knot run longer than p + 1).
SpTgeomBSPLcrv* insertKnots(const SpTgeomBSPLcrv& curve, int count, const double* values);
SpTgeomBSPLcrv* insertMissingKnots(const SpTgeomBSPLcrv& curve, int count, const double* target);
// Null for a curve whose parameter range is empty.
SpTgeomBSPLcrv* toBezierJoined(const SpTgeomBSPLcrv& curve);
// A piece that would be empty (or shorter than its degree allows, as cuts closer than the knot
// tolerance give) is null; a curve that cannot be refined stays whole in the first.
void splitAt(const SpTgeomBSPLcrv& curve, double t, SpTgeomBSPLcrv** first, SpTgeomBSPLcrv** second);
void splitInThree(const SpTgeomBSPLcrv& curve, double a, double b, SpTgeomBSPLcrv** first,
                  SpTgeomBSPLcrv** middle, SpTgeomBSPLcrv** last);
// Null when the target degree is above kMaxBasisDegree or a knot occurs more than p + 1 times.
SpTgeomBSPLcrv* elevateDegree(const SpTgeomBSPLcrv& curve, int target);
// The front of the curve's storage holds a degree-a curve of m points; raises it in place to
// the curve's degree (the curve was built with the final size).
void elevateDegreeInPlace(SpTgeomBSPLcrv& curve, int a, int m);

// The curve as separate Bezier segments; the inherited record shows the selected segment.
// A curve whose parameter range is empty, or whose refinement is refused, has no segments.
class SpTgeomBEZcrv : public SpTgeomBSPLcrv {
public:
    explicit SpTgeomBEZcrv(const SpTgeomBSPLcrv& curve);
    ~SpTgeomBEZcrv() override;
    void selectSegment(int index);

    int32_t segmentCount = 0;
    double* pointBase = nullptr;
    double* knotBase = nullptr;
};

// The surface as separate Bezier patches; the inherited record shows the selected patch.
// No patches when either parameter range is empty or the refinement is refused.
class SpTgeomBEZsrf : public SpTgeomBSPLsrf {
public:
    explicit SpTgeomBEZsrf(const SpTgeomBSPLsrf& surface);
    ~SpTgeomBEZsrf() override;
    void selectPatch(int i, int j);

    int32_t uPatchCount = 0;
    int32_t vPatchCount = 0;
    double* netBase = nullptr;
    double* uKnotBase = nullptr;
    double* vKnotBase = nullptr;
    double* workingNet = nullptr;
};
