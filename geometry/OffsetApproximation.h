// Offset surfaces turned into plain B-splines: the base's control net offset point by point from
// its facet planes, checked patch by patch against the exact offset, and refined by knot
// insertion where it misses; with the clock that bounds the refinement.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/PointWalkers.h"

class SpTgeomBSPLsrf;
class SpTtolerances;

// Seconds of a monotonic clock; tests put their own in.
extern double (*offsetApproximationClock)();
double steadyClockSeconds();

// Wall-clock limits: of one refined approximation, and of one check.
inline constexpr double kOffsetRefineSeconds = 13.5;
inline constexpr double kOffsetCheckSeconds = 15.0;

// Byte i set when side i of the net is straight, planar or too short to tell; byte 4 when all are.
void classifyBoundaryPlanarity(SpTgeomBSPLsrf& surface, uint8_t flags[5], SpTtolerances& tol);

// New surface with the base's knots and its net offset by d; null when a net point has no
// offset. The in-place form never extends the base.
SpTgeomBSPLsrf* offsetControlNet(SpTgeomBSPLsrf& base, const uint8_t flags[5], double d);
SpTgeomBSPLsrf* offsetControlNetInPlace(SpTgeomBSPLsrf& base, double d);

enum class SpToffsetCHECK { failed, passed, timedOut };

// Compares the approximation with the exact offset of the base by d at nine points of every
// approximation patch inside a base patch whose input ratio is at least 1. out gets one ratio per
// approximation patch (u fastest): 0 within the squared tolerance, else squared deviation over
// it. timedOut: more than 15 s after start by offsetApproximationClock, some patches unseen.
SpToffsetCHECK checkOffsetApproximation(SpTgeomBSPLsrf& approximation, SpTgeomBSPLsrf& base, double d,
                                        float squaredTolerance, const std::vector<float>& inRatios,
                                        std::vector<float>& outRatios, SpTtolerances& tol, double meshTolerance,
                                        double startTime);

// New surface of the base's class with knots inserted in the spans of patches whose ratio is
// above 1 (a class-keeping copy when none is).
SpTgeomBSPLsrf* refineForOffset(const SpTgeomBSPLsrf& base, const std::vector<float>& ratios, double d);

// Knots to insert in the u and v spans of one patch (1 to 10 each); spans are indices into the
// lists of non-empty spans.
void patchRefinementCounts(const SpTgeomBSPLsrf& base, float ratio, int uSpan, int vSpan, double absD, int counts[2]);

// Counts above 0 become values a + s, a + 2s, ... with s = (b - a) / (count + 1), the spacing
// kept at 1000 x sameKnotTolerance at least.
void spacedKnotsInSpan(double a, double b, int count, std::vector<double>& out);

// Total leg length and turning angle of a polygon (pairs of legs).
class SpTcomputeTURNRATE : public SpTcomputeBINARY2 {
public:
    using SpTcomputeBINARY2::SpTcomputeBINARY2;
    void compute(const double* incoming, const double* outgoing, int32_t index) override;
    double rate() const { return length > 0.0 ? angle / length : 0.0; }

    double length = 0.0;
    double angle = 0.0;
};

// Patches of the surface: the non-empty knot spans of a direction as knot indices.
std::vector<int> nonEmptySpans(const SpTgeomBSPLsrf& surface, int direction);
