// Point-array walkers and polyline functions.
#include "foundation/PointWalkers.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kDegenerateChord = 1e-8;

// Points may lie at any byte stride: they are copied, never dereferenced in place.
const double* stepBytes(const double* p, int64_t bytes)
{
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(p) + bytes);
}

void readPointAt(const double* p, int32_t coordsPerPoint, bool cartesian, double out[4])
{
    double raw[4] = {0.0, 0.0, 0.0, 0.0};
    std::memcpy(raw, p, sizeof(double) * size_t(coordsPerPoint));
    out[0] = out[1] = out[2] = out[3] = 0.0;
    if (cartesian) {
        std::memcpy(out, raw, sizeof raw);
        return;
    }
    double w = raw[coordsPerPoint - 1];
    for (int i = 0; i + 1 < coordsPerPoint; ++i) out[i] = raw[i] / w;
}

} // namespace

// ---- walkers --------------------------------------------------------------------------------

SpTpointWALK::SpTpointWALK(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count,
                           int64_t stride)
    : points(points), coordsPerPoint(coordsPerPoint), cartesian(cartesian), stride(stride)
{
    // An unusable point size gives an empty walk.
    bool usable = coordsPerPoint >= (cartesian ? 1 : 2) && coordsPerPoint <= 4;
    lastIndex = usable ? count - 1 : -1;
}

void SpTpointWALK::readPoint(double out[4], bool advance)
{
    if (advance) points = stepBytes(points, stride);
    readPointAt(points, coordsPerPoint, cartesian, out);
}

SpTcomputePTARY::SpTcomputePTARY(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count,
                                 int64_t stride)
    : SpTpointWALK(points, coordsPerPoint, cartesian, count, stride),
      dimension(cartesian ? coordsPerPoint : coordsPerPoint - 1)
{
}

void SpTcomputePTARY::forEachPoint()
{
    double p[4];
    for (int32_t i = 0; i <= lastIndex; ++i) {
        readPoint(p, i > 0);
        compute(p, i);
    }
}

SpTcomputeUNARY::SpTcomputeUNARY(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count,
                                 int64_t stride)
    : SpTpointWALK(points, coordsPerPoint, cartesian, count, stride),
      dimension(cartesian ? coordsPerPoint : coordsPerPoint - 1)
{
}

void SpTcomputeUNARY::forEachChord()
{
    if (lastIndex < 1) return;
    double previous[4], current[4], chord[4] = {0.0, 0.0, 0.0, 0.0};
    readPoint(previous, false);
    for (int32_t i = 0; i < lastIndex; ++i) {
        readPoint(current, true);
        for (int k = 0; k < dimension; ++k) chord[k] = current[k] - previous[k];
        compute(chord, i);
        std::memcpy(previous, current, sizeof current);
    }
}

void SpTcomputeDIST::compute(const double* chord, int32_t index)
{
    double s = 0.0;
    for (int k = 0; k < dimension; ++k) s += chord[k] * chord[k];
    lengths[index] = std::sqrt(s);
}

void SpTcomputeBINARY2::forEachChordPair()
{
    if (lastIndex < 2) return;
    double current[4], next[4], incoming[3], outgoing[3];
    readPoint(current, false);
    readPoint(next, true);
    for (int k = 0; k < 3; ++k) incoming[k] = next[k] - current[k];
    std::memcpy(current, next, sizeof next);
    for (int32_t i = 0; i + 2 <= lastIndex; ++i) {
        readPoint(next, true);
        for (int k = 0; k < 3; ++k) outgoing[k] = next[k] - current[k];
        compute(incoming, outgoing, i);
        std::memcpy(incoming, outgoing, sizeof outgoing);
        std::memcpy(current, next, sizeof next);
    }
}

void SpTcomputeBINARY::forEachEdge()
{
    if (lastIndex < 1) return;
    double a[4], b[4];
    readPoint(a, false);
    readPoint(b, true);
    compute(a, b, 0);
    std::memcpy(firstPoint, a, sizeof firstPoint);
    for (int32_t i = 1; i < lastIndex; ++i) {
        std::memcpy(a, b, sizeof b);
        readPoint(b, true);
        compute(a, b, i);
    }
    compute(b, firstPoint, lastIndex);
}

// ---- polyline functions ---------------------------------------------------------------------

void chordLengthParameters(const double* points, int32_t count, int32_t n, int64_t stride, double* out)
{
    if (count <= 0) return;
    out[0] = 0.0;
    std::vector<double> a(size_t(std::max(n, 0))), b(a.size());
    for (int32_t i = 0; i + 1 < count; ++i) {
        std::memcpy(a.data(), stepBytes(points, stride * i), sizeof(double) * a.size());
        std::memcpy(b.data(), stepBytes(points, stride * (i + 1)), sizeof(double) * b.size());
        out[i + 1] = out[i] + std::sqrt(distanceSquared(a.data(), b.data(), n));
    }
}

void reverseRecords(void* records, int64_t recordSize, int32_t count)
{
    if (count < 2 || recordSize <= 0) return;
    auto* bytes = static_cast<unsigned char*>(records);
    std::vector<unsigned char> temp(static_cast<size_t>(recordSize));
    for (int32_t i = 0; i < count / 2; ++i) {
        unsigned char* a = bytes + recordSize * i;
        unsigned char* b = bytes + recordSize * (count - 1 - i);
        std::memcpy(temp.data(), a, size_t(recordSize));
        std::memcpy(a, b, size_t(recordSize));
        std::memcpy(b, temp.data(), size_t(recordSize));
    }
}

void polylineUnitTangents(const double* points, int32_t count, int32_t n, double* tangents)
{
    if (count <= 0 || n <= 0) return;
    auto T = [&](int32_t i) { return tangents + size_t(i) * n; };
    auto P = [&](int32_t i) { return points + size_t(i) * n; };
    if (count == 1) {
        std::fill_n(T(0), n, 0.0);
        T(0)[0] = 1.0;
        return;
    }
    const size_t width = static_cast<size_t>(n);
    std::vector<double> unit(width), prevUnit(width), blend(width);
    double prevLength = 0.0;
    bool anyProper = false;
    int32_t waiting = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        for (int k = 0; k < n; ++k) unit[k] = P(i + 1)[k] - P(i)[k];
        double e = vectorLength(unit.data(), n);
        bool proper = e >= kDegenerateChord;
        if (proper) {
            for (double& c : unit) c /= e;
            anyProper = true;
        }
        if (prevLength >= kDegenerateChord) {
            if (!proper) {
                std::copy(prevUnit.begin(), prevUnit.end(), T(i));
            } else {
                double s = e + prevLength;
                for (int k = 0; k < n; ++k) blend[k] = e / s * prevUnit[k] + prevLength / s * unit[k];
                // A chord turning straight back leaves no blend: keep the incoming direction.
                if (normalizeVector(T(i), blend.data(), n) != kVecOk) std::copy(prevUnit.begin(), prevUnit.end(), T(i));
            }
        } else if (!proper) {
            --waiting;
        } else {
            for (int32_t q = waiting; q <= i; ++q) std::copy(unit.begin(), unit.end(), T(q));
            waiting = i;
        }
        ++waiting;
        prevLength = e;
        if (proper) prevUnit.swap(unit);
    }
    if (prevLength >= kDegenerateChord) {
        std::copy(prevUnit.begin(), prevUnit.end(), T(count - 1));
        return;
    }
    if (anyProper) {
        for (int32_t q = waiting; q < count; ++q) std::copy_n(T(waiting - 1), n, T(q));
        return;
    }
    std::vector<double> direction(width);
    for (int k = 0; k < n; ++k) direction[k] = P(count - 1)[k] - P(0)[k];
    double length = vectorLength(direction.data(), n);
    if (length < kDegenerateChord) {
        std::fill(direction.begin(), direction.end(), 0.0);
        direction[0] = 1.0;
    } else {
        for (double& c : direction) c /= length;
    }
    for (int32_t q = 0; q < count; ++q) std::copy(direction.begin(), direction.end(), T(q));
}

void splitAtAngleJumps(int32_t count, const double* pairs, bool checkU, bool checkV,
                       SpTbasicARRAY<SpTindexRANGE>& ranges)
{
    if ((!checkU && !checkV) || count <= 3) {
        ranges.append({0, count - 1});
        return;
    }
    constexpr double kJump = 1.5707963267948966;
    int32_t start = 0;
    for (int32_t i = 1; i < count; ++i) {
        bool jump = (checkU && std::fabs(pairs[2 * (i - 1)] - pairs[2 * i]) > kJump) ||
                    (checkV && std::fabs(pairs[2 * (i - 1) + 1] - pairs[2 * i + 1]) > kJump);
        if (!jump || i == start + 1) continue;
        ranges.append({start, i - 1});
        start = i;
    }
    if (count != start + 1) ranges.append({start, count - 1});
}

// ---- grids ----------------------------------------------------------------------------------

namespace {

struct GridNode {
    const double* node;
    int32_t i, j, rowLength, rowCount;
    int64_t stride;

    bool has(int32_t di, int32_t dj) const
    {
        int32_t a = i + di, b = j + dj;
        return a >= 0 && a < rowLength && b >= 0 && b < rowCount;
    }
    // The point at (i + di, j + dj), copied; the caller checks that it exists.
    void point(int32_t di, int32_t dj, double* out) const
    {
        std::memcpy(out, stepBytes(node, (int64_t(di) + int64_t(dj) * rowLength) * stride), 3 * sizeof(double));
    }
    // The central difference along (di, dj) at the node shifted by (si, sj), a missing neighbour
    // replaced by the node itself.
    void difference(int32_t si, int32_t sj, int32_t di, int32_t dj, double* out) const
    {
        double centre[3], ahead[3], behind[3];
        point(si, sj, centre);
        GridNode shifted{node, i + si, j + sj, rowLength, rowCount, stride};
        bool hasAhead = shifted.has(di, dj), hasBehind = shifted.has(-di, -dj);
        if (hasAhead) point(si + di, sj + dj, ahead);
        else std::memcpy(ahead, centre, sizeof centre);
        if (hasBehind) point(si - di, sj - dj, behind);
        else std::memcpy(behind, centre, sizeof centre);
        double c = double(int(hasAhead) + int(hasBehind));
        for (int k = 0; k < 3; ++k) out[k] = c > 0.0 ? (ahead[k] - behind[k]) / c : 0.0;
    }
    // Edge or diagonal vector to (i + di, j + dj); zero when that point does not exist.
    void edge(int32_t di, int32_t dj, double* out) const
    {
        out[0] = out[1] = out[2] = 0.0;
        if (!has(di, dj)) return;
        double centre[3], other[3];
        point(0, 0, centre);
        point(di, dj, other);
        for (int k = 0; k < 3; ++k) out[k] = other[k] - centre[k];
    }
};

void addTriangleNormal(double* N, const double* a, const double* b)
{
    double c[3];
    crossProduct(c, a, b);
    normalizeVector(c, c, 3);
    for (int k = 0; k < 3; ++k) N[k] += c[k];
}

} // namespace

int gridNodeNormal(const double* node, int32_t i, int32_t j, int32_t rowLength, int32_t rowCount, int64_t stride,
                   double* normal)
{
    if (rowLength < 2 || rowCount < 2 || i < 0 || i >= rowLength || j < 0 || j >= rowCount) return kVecDegenerate;
    GridNode g{node, i, j, rowLength, rowCount, stride};
    const bool lastI = i == rowLength - 1, lastJ = j == rowCount - 1;
    const double zero = toleranceSettings.computationalAccuracy;
    double du[3], dv[3];
    g.difference(0, 0, 1, 0, du);
    g.difference(0, 0, 0, 1, dv);
    bool reversed = false;
    bool collapsedU = dotProduct(du, du, 3) < zero;
    bool collapsedV = dotProduct(dv, dv, 3) < zero;
    if (collapsedU) {
        g.difference(lastI ? -1 : 1, 0, 0, 1, du);
        reversed = lastI != lastJ;
    }
    if (collapsedV) {
        g.difference(0, lastJ ? -1 : 1, 1, 0, dv);
        if (lastJ) reversed = !reversed;
        if (lastI) reversed = !reversed;
    }
    double N[3];
    if (reversed) crossProduct(N, dv, du);
    else crossProduct(N, du, dv);
    return normalizeVector(normal, N, 3);
}

void gridNodeFrame(const double* node, int32_t i, int32_t j, int32_t rowLength, int32_t rowCount, int64_t stride,
                   double* frame)
{
    double* A1 = frame;
    double* A2 = frame + 3;
    double* N = frame + 6;
    GridNode g{node, i, j, rowLength, rowCount, stride};
    double eL[3], eR[3], eD[3], eU[3], dLD[3], dLU[3], dRD[3], dRU[3];
    g.edge(-1, 0, eL);
    g.edge(1, 0, eR);
    g.edge(0, -1, eD);
    g.edge(0, 1, eU);
    g.edge(-1, -1, dLD);
    g.edge(-1, 1, dLU);
    g.edge(1, -1, dRD);
    g.edge(1, 1, dRU);
    N[0] = N[1] = N[2] = 0.0;
    const bool left = i > 0, right = i < rowLength - 1, down = j > 0, up = j < rowCount - 1;
    if (left && down) {
        addTriangleNormal(N, eL, dLD);
        addTriangleNormal(N, dLD, eD);
    }
    if (left && up) {
        addTriangleNormal(N, dLU, eL);
        addTriangleNormal(N, eU, dLU);
    }
    if (right && down) {
        addTriangleNormal(N, dRD, eR);
        addTriangleNormal(N, eD, dRD);
    }
    if (right && up) {
        addTriangleNormal(N, eR, dRU);
        addTriangleNormal(N, dRU, eU);
    }
    double* edges[4] = {eL, eR, eD, eU};
    int longest = -1;
    double best = 0.0;
    for (int e = 0; e < 4; ++e) {
        double q = dotProduct(edges[e], edges[e], 3);
        if (q > best) {
            best = q;
            longest = e;
        }
    }
    int code;
    switch (longest) {
    case 0:
        for (int k = 0; k < 3; ++k) A1[k] = -eL[k];
        code = completeOrthonormalFrame(N, A1, A2);
        break;
    case 2:
        code = completeOrthonormalFrame(N, eD, A1);
        for (int k = 0; k < 3; ++k) A2[k] = -eD[k];
        break;
    case 3:
        code = completeOrthonormalFrame(N, eU, A1);
        for (int k = 0; k < 3; ++k) {
            A1[k] = -A1[k];
            A2[k] = eU[k];
        }
        break;
    default:
        std::memcpy(A1, eR, sizeof eR);
        code = completeOrthonormalFrame(N, A1, A2);
        break;
    }
    if (code == kVecOk) return;
    // No edge or no normal to build on: any right-handed frame around the normal, else the axes.
    static const double kAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (normalizeVector(N, N, 3) == kVecOk && makeOrthonormalFrame(N, A1, A2) == kVecOk) return;
    std::memcpy(frame, kAxes, sizeof kAxes);
}
