// Polyline compaction, corners and long-span breaks.
#include "geometry/PolylineHelpers.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kSmallTurn = 0.007;
constexpr double kSharpTurn = 1.2566370614359172; // 72 degrees
// A cosine: directions more than about 8 degrees apart count as a turn.
constexpr double kStraight = 0.99;

double turnAngle(const double* a, const double* b, int d)
{
    if (d == 3) return angleBetweenVectors(a, b);
    return std::fabs(std::atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1]));
}

// The point directly follows the last break (or the start) across a segment shorter than S.
bool followsBreakClosely(const SpTbasicARRAY<int32_t>& breaks, int start, int k, double incoming, double S)
{
    const int last = breaks.count > 0 ? breaks.items[breaks.count - 1] : start;
    return k - last == 1 && incoming < S;
}

bool isCorner(double a, double b, double alpha, double theta, double L)
{
    if ((a > L || b > L) && alpha > kSmallTurn) return true;
    if (!(alpha > theta)) return false;
    // Below 72 degrees a turn counts only between clearly unequal segments, such as 1 and 4 (ratio
    // 0.25), or where (a + b) / alpha, which grows with the radius of the bend, is large against
    // L.
    return alpha >= kSharpTurn || a / b <= 0.3 || a / b >= 3.0 || (a + b) / alpha > 10.0 * L;
}

} // namespace

int compactPolylineAndFindCorners(double* points, int n, int d, double theta, double L, double S,
                                  SpTbasicARRAY<int32_t>& breaks, int32_t* inputIndices, double* lengths,
                                  double* directions)
{
    const double eps = toleranceSettings.computationalAccuracy;
    inputIndices[0] = 0;
    int k = 0;
    for (int j = 1; j < n; ++j) {
        double v[3] = {0, 0, 0};
        for (int c = 0; c < d; ++c) v[c] = points[j * d + c] - points[k * d + c];
        double length = 0.0;
        double* dir = directions + k * d;
        double unit[3] = {0, 0, 0};
        normalizeVectorLength(unit, v, &length, d);
        std::copy_n(unit, d, dir);
        lengths[k] = length;
        // A point this close is skipped without advancing k, so the next point overwrites the same
        // length and direction.
        if (length < eps) continue;
        // Point k is judged only now, when the segments on both sides of it are known.
        if (k >= 1 && !followsBreakClosely(breaks, 0, k, lengths[k - 1], S)) {
            double a3[3] = {0, 0, 0}, b3[3] = {0, 0, 0};
            std::copy_n(directions + (k - 1) * d, d, a3);
            std::copy_n(dir, d, b3);
            if (isCorner(lengths[k - 1], lengths[k], turnAngle(a3, b3, d), theta, L)) breaks.append(k);
        }
        ++k;
        std::copy_n(points + j * d, d, points + k * d);
        inputIndices[k] = j;
    }
    // The end point takes the place of the last kept one, which matters when the final input was
    // skipped as a repeat. With all points coincident k is 0 and index 1 is used, so two points
    // still come back.
    const int last = k > 0 ? k : 1;
    std::copy_n(points + (n - 1) * d, d, points + last * d);
    inputIndices[last] = n - 1;
    return last + 1;
}

void findLongSpanBreaks(const double* lengths, const double* directions, int f, int e, double S,
                        SpTbasicARRAY<int32_t>& breaks, int d)
{
    const int segments = e - f;
    // Fewer than three segments would leave no sorted[2] to read below.
    if (segments < 3) return;
    std::vector<double> sorted(lengths + f, lengths + e);
    std::sort(sorted.begin(), sorted.end());
    // For 10 segments this is three times the seventh shortest; for 3 segments index 2 is the
    // longest, so none can exceed the limit.
    const double limit = 3.0 * sorted[std::max(2, static_cast<int>(0.6 * segments))];
    for (int i = f + 1; i <= e - 1; ++i) {
        // Breaks appended by this loop count too, so it does not set two breaks one short segment
        // apart.
        if (followsBreakClosely(breaks, f, i, lengths[i - 1], S)) continue;
        if (!(lengths[i - 1] > limit || lengths[i] > limit)) continue;
        if (dotProduct(directions + (i - 1) * d, directions + i * d, d) < kStraight) breaks.append(i);
    }
}
