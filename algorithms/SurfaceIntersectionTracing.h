// Tracing the intersection of two surfaces between a start and an end point: a predictor-
// corrector march whose step follows the intersection curve's curvature, and the corrector that
// projects a point alternately onto both surfaces.
#pragma once
#include "algorithms/SpTorientedSRF.h"
#include "foundation/SpTbasicARRAY.h"

// A list of equal-sized tuples (up to 8 doubles each); count counts doubles.
struct SpTtupleARRAY {
    explicit SpTtupleARRAY(int32_t size) : tupleSize(size) {}
    int32_t tuples() const { return tupleSize > 0 ? values.count / tupleSize : 0; }
    double* tuple(int32_t i) { return values.items + static_cast<size_t>(i) * tupleSize; }
    double* last() { return tuple(tuples() - 1); }
    void appendTuple(const double* t);
    // Keeps the first n tuples.
    void cutTo(int32_t n);

    SpTbasicARRAY<double> values{64};
    int32_t tupleSize;
};

// The four lists (points and unit tangents of tuple size 3, parameters on each surface of tuple
// size 2) must hold the start tuple; each step appends one tuple to each. length > 0 sets the
// step unit to length / 200. True when the trace reached the end point (the end itself is not
// appended); two flat parallelograms answer true at once with nothing traced. On failure the
// lists hold the last attempt.
bool traceSurfaceIntersection(const SpTorientedSRF& first, const SpTorientedSRF& second, SpTtupleARRAY& points,
                              SpTtupleARRAY& tangents, SpTtupleARRAY& params1, SpTtupleARRAY& params2,
                              const double* end, bool closedLoop, SpTtolerances& tol, double meshTolerance,
                              bool keepSenseOff, double length);

// One march with step unit e and longest step reach x e.
bool marchSurfaceIntersection(const SpTorientedSRF& first, const SpTorientedSRF& second, SpTtupleARRAY& points,
                              SpTtupleARRAY& tangents, SpTtupleARRAY& params1, SpTtupleARRAY& params2,
                              const double* end, double e, double reach, bool closedLoop, bool keepSenseOff,
                              SpTtolerances& tol, double meshTolerance);

// Moves P onto both surfaces (at most 51 passes); T follows the intersection direction, kept in
// its old sense unless keepSenseOff. False when a projection fails or the passes run out.
bool correctOntoBothSurfaces(double* P, double* T, const SpTorientedSRF& first, double* uv1,
                             const SpTorientedSRF& second, double* uv2, double squaredTolerance, double* squaredGap,
                             bool keepSenseOff, SpTtolerances& tol, double meshTolerance);

// True for a bilinear patch whose corners form a parallelogram within the tolerance (relative to
// its size): a flat piece of plane.
bool isFlatParallelogram(const SpTgeomBSPLsrf& surface, double tolerance);
