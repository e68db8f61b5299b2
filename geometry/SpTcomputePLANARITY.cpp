// The straight/planar walk over a polygon's chords.
#include "geometry/SpTcomputePLANARITY.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"

#include <cmath>
#include <cstring>

// Classifies a polygon by its chord directions: a usable chord is scaled to unit length, then
// compared with the first one for straightness and with a running normal for planarity. run drives
// compute through the base walker and classification reads the flags afterwards, so run must come
// first. Both flags start set and are only ever cleared, which lets compute end the walk by
// throwing once both are gone.
SpTcomputePLANARITY::SpTcomputePLANARITY(const double* points, int32_t doublesPerPoint, bool nonRational,
                                         int32_t chords, int32_t strideDoubles, double tolerance)
    : SpTcomputeUNARY(points, doublesPerPoint, nonRational, chords + 1,
                      static_cast<int64_t>(strideDoubles) * static_cast<int64_t>(sizeof(double))),
      minChord(toleranceSettings.computationalAccuracy), tol(tolerance)
{
}

void SpTcomputePLANARITY::compute(const double* chord, int32_t)
{
    double c[3] = {chord[0], chord[1], dimension > 2 ? chord[2] : 0.0};
    double length = 0.0;
    // A chord shorter than minChord has no dependable direction and leaves both flags alone.
    // Clearing previousUsable keeps its two neighbours from being paired for a normal.
    if (normalizeVectorLength(c, c, &length, 3) != kVecOk || !(length >= minChord)) {
        previousUsable = 0;
        return;
    }
    if (!hasFirst) {
        std::memcpy(first, c, sizeof c);
        hasFirst = 1;
    } else {
        // A chord that turns back is not straight, however well it lines up.
        if (straight && dotProduct(c, first, 3) < 1.0 - tol) straight = 0;
        if (!hasNormal) {
            double n[3], nLength = 0.0;
            crossProduct(n, first, c);
            if (normalizeVectorLength(n, n, &nLength, 3) == kVecOk && nLength >= minChord) {
                std::memcpy(normal, n, sizeof n);
                bestLength = nLength;
                std::memcpy(previous, c, sizeof c);
                previousUsable = 1;
                hasNormal = 1;
            }
        } else if (planar) {
            if (std::fabs(dotProduct(c, normal, 3)) > tol) planar = 0;
            if (planar && previousUsable) {
                // The best-conditioned pair of consecutive chords gives the normal.
                double m[3], mLength = 0.0;
                crossProduct(m, previous, c);
                // Both factors are unit vectors, so mLength is the sine of the turn: a right angle
                // (1.0) replaces a normal taken from a 6 degree bend (about 0.1).
                if (normalizeVectorLength(m, m, &mLength, 3) == kVecOk && mLength > bestLength) {
                    std::memcpy(normal, m, sizeof m);
                    bestLength = mLength;
                }
            }
            std::memcpy(previous, c, sizeof c);
            previousUsable = 1;
        }
    }
    if (!straight && !planar) throw SpTcomputePLANARITYthow{};
}

void SpTcomputePLANARITY::run()
{
    try {
        forEachChord();
    } catch (const SpTcomputePLANARITYthow&) {
    }
    // Without a usable chord, as when all points coincide, the untouched flags would read as
    // straight.
    if (!hasFirst) straight = planar = 0;
}

int SpTcomputePLANARITY::classification() const
{
    // Straight is asked first because a bend within tol may also have left a normal.
    if (straight) return 2;
    if (hasNormal && planar) return 8;
    return 1;
}
