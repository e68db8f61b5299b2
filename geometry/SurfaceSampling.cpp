// Sample grids of surfaces: per-direction counts from three rows of the net, the 9000-point
// cap, and the parameters of the grid lines.
#include "geometry/CurveTessellation.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Works out how densely to sample a surface in each parameter direction and where the grid lines
// fall. sampleGrid checks both knot vectors, gets counts per knot span from directionSampleCounts,
// shrinks them if the grid grows too large, and turns them into parameter arrays for the caller.
// directionSampleCounts merges the counts of a few net rows, each found by rowSampleCounts from
// the turning angles and, if a length scale is given, the leg lengths of the control polygon. The
// rule array must be filled by sampleCountRule before any row is counted.
int SpTgeomBSPLsrf::rowSampleCounts(int direction, const int* start, float fineness, double lengthScale, float* rule,
                                    int16_t* counts, int* total)
{
    const int n = this->n(direction);
    const double* first = netPoint(start[0], start[1]);
    const int64_t stride = int64_t(netStride(direction)) * 8;
    std::unique_ptr<float[]> angles(new float[n + 1]()); // degree 0 has n + 1 spans
    polygonTurningAngles(first, dim, nonRational, n, stride, angles.get());
    const int spans = spanAngleSums(knotVec(direction), angles.get());
    // Stays null for a length scale of 1e-10 or less, so that spanSampleCounts then works without
    // lengths.
    std::unique_ptr<float[]> lengths;
    if (lengthScale > 1e-10) {
        lengths.reset(new float[n + 1]());
        polygonLegLengths(first, dim, nonRational, n, stride, 3, lengths.get());
        spanLengthSums(knotVec(direction), lengths.get());
        for (int i = 0; i < spans; ++i) lengths[i] = static_cast<float>(lengths[i] / lengthScale);
    }
    spanSampleCounts(spans, angles.get(), lengths.get(), fineness, rule, counts, total);
    if (*total > 5000) scaleSampleCounts(5000.0 / *total, total, counts, spans);
    return spans;
}

// Keeps the largest count per span over the first, last and middle rows: rows {2,5}, {4,1} and
// {3,3} give {4,5}. The total is then 10, one more than the sum. counts needs room for n + 1
// entries.
int SpTgeomBSPLsrf::directionSampleCounts(int direction, float fineness, double lengthScale, float* rule,
                                          int16_t* counts, int* total)
{
    const int o = 1 - direction;
    const int last = n(o);
    std::vector<int> lines = {0, last};
    if (last > 1) lines.push_back(last / 2);
    const int maxSpans = n(direction) + 1;
    std::vector<int16_t> row(maxSpans);
    int spans = 0;
    std::fill_n(counts, maxSpans, int16_t(0));
    for (int line : lines) {
        const int start[2] = {direction == 0 ? 0 : line, direction == 0 ? line : 0};
        int rowTotal = 0;
        spans = rowSampleCounts(direction, start, fineness, lengthScale, rule, row.data(), &rowTotal);
        for (int s = 0; s < spans; ++s) counts[s] = std::max(counts[s], row[s]);
    }
    *total = 1;
    for (int s = 0; s < spans; ++s) *total += counts[s];
    return spans;
}

void SpTgeomBSPLsrf::sampleGrid(float, float fineness, double lengthScale, uint8_t* mode, int* lineCounts,
                                int* sampleCounts, double** points, double** lineParams, double** sampleParams,
                                int minCount)
{
    for (int d = 0; d < 2; ++d) {
        lineCounts[d] = sampleCounts[d] = 0;
        lineParams[d] = sampleParams[d] = nullptr;
    }
    if (points) *points = nullptr;
    // Both directions are checked before any counting, so an early return leaves zero counts and
    // null pointers.
    for (int d = 0; d < 2; ++d) {
        if (!rangeKnotsAscending(knotVec(d))) return; // damaged knots: nothing to sample
        ensureBreakpoints(knotVec(d));
        if (knotVec(d).breakpointCount < 2) return;
    }
    float rule[3];
    sampleCountRule(0.0f, 0.0f, fineness, true, rule);
    std::vector<int16_t> counts[2];
    int totals[2], spans[2];
    for (int d = 0; d < 2; ++d) {
        counts[d].assign(n(d) + 1, 0);
        spans[d] = directionSampleCounts(d, fineness, lengthScale, rule, counts[d].data(), &totals[d]);
    }
    // One factor for both directions keeps their proportion: 300 by 120 is 36000, so f is 0.5 and
    // the grid drops to about 150 by 60.
    if (double(totals[0]) * totals[1] > 9000.0) {
        const double f = std::sqrt(9000.0 / (double(totals[0]) * totals[1]));
        for (int d = 0; d < 2; ++d) scaleSampleCounts(f, &totals[d], counts[d].data(), spans[d]);
    }
    double* params[2];
    for (int d = 0; d < 2; ++d) {
        // Raising after the cap lets minCount win, even if the product then passes 9000 again.
        if (totals[d] < minCount) raiseSampleCounts(spans[d], minCount, counts[d].data(), &totals[d]);
        params[d] = placeSampleParams(knotVec(d), counts[d].data(), &totals[d], minCount, true);
    }
    // sampleParams[1] stays null in this mode, because the v array is handed out through
    // lineParams[1].
    if (*mode) {
        // One family of lines: the v values are the lines, the u values the samples along each.
        lineCounts[1] = totals[1];
        lineParams[1] = params[1];
        sampleCounts[0] = totals[0];
        sampleCounts[1] = totals[1];
        sampleParams[0] = params[0];
        return;
    }
    sampleCounts[0] = totals[0];
    sampleCounts[1] = totals[1];
    sampleParams[0] = params[0];
    sampleParams[1] = params[1];
}

void SpTgeomBSPLsrf::releaseMeshPoints()
{
    if (meshInfo) meshInfo->freePoints();
}
