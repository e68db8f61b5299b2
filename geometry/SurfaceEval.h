// Evaluation of many surface points along grid lines through extracted iso-curves: one
// iso-curve per line instead of a full tensor-product evaluation per point.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

class IsoCurveGridEvaluator {
public:
    explicit IsoCurveGridEvaluator(SpTgeomBSPLsrf& surface) : surface(&surface) {}
    // Makes the work curve the iso-curve along direction d at value (clamped to the other range).
    void setIsoParam(int d, double value);
    // For a = 0 then 1: lines at the other direction's line parameters, each sampled at a's
    // sample parameters; points written consecutively (3 doubles each).
    void evalGridLines(const int* lineCounts, const int* sampleCounts, double* const* lineParams,
                       double* const* sampleParams, double* out);
    // The v-major grid of every u value at every v value (u fastest).
    void evalGrid(int uCount, const double* us, int vCount, const double* vs, double* out);

    SpTgeomBSPLsrf* surface; // not owned; must outlive the evaluator
    int32_t direction = -1;
    double isoValue = 0.0;
    SpTrefHOLDER<SpTgeomBSPLcrv> workCurve;

private:
    void evalLine(int a, double lineValue, int samples, const double* params, double* out);
};

class SpTtolerances;

// SpTgeomBSPLsrf::maxDeviationFromChord for a caller that holds the surface points at start and
// end already (either may be null: evaluated then).
int maxDeviationFromKnownChord(SpTgeomBSPLsrf& surface, const double* start, const double* end,
                               const double* startPoint, const double* endPoint, double* distance,
                               SpTtolerances& tol, double* uvAtMax, double* pointAtMax);
