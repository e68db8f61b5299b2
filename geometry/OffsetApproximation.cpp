// Offset approximation: control-net offsets from facet planes, the patch check against the exact
// offset, knot refinement where it misses, and the two entries (one pass, and refined under
// time and size limits).
#include "geometry/OffsetApproximation.h"

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <memory>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/CurveExtension.h"
#include "geometry/NotBuilt.h"
#include "geometry/SendingSystem.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTcomputePLANARITY.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceCurvature.h"

// Counts from an arbitrary origin, so only differences between two readings mean anything.
double steadyClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The time limits below read the time through this pointer, so replacing it changes the clock for
// the check and the refinement together.
double (*offsetApproximationClock)() = steadyClockSeconds;

namespace {

using SurfacePtr = std::unique_ptr<SpTgeomBSPLsrf>;

// A normal shorter than this before normalising belongs to a collapsed facet.
constexpr double kShortestFacetNormal = 1e-9;
// Facet normals this close to parallel (|cos| within it of 1) are one plane.
constexpr double kSameNormal = 1e-4;
// Side edges shorter than this give no direction.
constexpr double kShortestSideEdge = 1e-8;
// The one-pass check has no time limit: a start about 34 years ahead.
constexpr double kNoTimeLimit = 1073741823.5;
// Each pass refines the base left by the pass before, so inserted knots multiply; this bounds the
// growth along with the point limit.
constexpr int kMaxRefinementPasses = 10;
constexpr int kMaxSpanKnots = 10;
constexpr int kDefaultMaxControlPoints = 125000;

// Quadrant q of a net point: neighbours (i + a, j) and (i, j + b).
constexpr int kQuadA[4] = {1, -1, -1, 1};
// The quadrants run counter-clockwise from (+, +), so the one opposite q is (q + 2) % 4.
constexpr int kQuadB[4] = {1, 1, -1, -1};

// Inverse of the two tables for steps of +1 or -1: (-1, 1) gives 1 and (1, -1) gives 3.
int quadrantOf(int a, int b)
{
    if (b > 0) return a > 0 ? 0 : 1;
    return a < 0 ? 2 : 3;
}

// The Cartesian points of a control net, u fastest.
struct CartesianNET {
    // The size of xyz is computed from the members cols and rows, so both must stay declared
    // before it.
    explicit CartesianNET(const SpTgeomBSPLsrf& s) : cols(s.n(0) + 1), rows(s.n(1) + 1), xyz(size_t(3) * cols * rows)
    {
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i)
                s.getControlPoint(i, j, &xyz[size_t(3) * (i + size_t(j) * cols)]);
    }
    // at() does no range check of its own; an index that may leave the net has to pass this first.
    bool inside(int i, int j) const { return i >= 0 && j >= 0 && i < cols && j < rows; }
    const double* at(int i, int j) const { return &xyz[size_t(3) * (i + size_t(j) * cols)]; }

    int cols;
    int rows;
    std::vector<double> xyz;
};

// The offset net being built, with which points have a value.
struct OffsetNET {
    // Coordinates start as NaN and flags as 0. Whether a point is there is asked through has(),
    // not read from its coordinates.
    OffsetNET(int c, int r) : cols(c), rows(r), xyz(size_t(3) * c * r, NAN), set(size_t(c) * r, 0) {}
    double* at(int i, int j) { return &xyz[size_t(3) * (i + size_t(j) * cols)]; }
    // May be called again for the same point: exact corners and side walks replace values put
    // there earlier.
    void put(int i, int j, const double* p)
    {
        std::copy(p, p + 3, at(i, j));
        set[i + size_t(j) * cols] = 1;
    }
    bool has(int i, int j) const { return set[i + size_t(j) * cols] != 0; }

    int cols;
    int rows;
    std::vector<double> xyz;
    std::vector<uint8_t> set;
};

// Unit normal of the triangle formed by a net point and its two neighbours in quadrant q. It fails
// when a corner lies off the net or the triangle has collapsed.
bool quadrantFacetNormal(const CartesianNET& net, int i, int j, int q, double* n)
{
    const int a = kQuadA[q], b = kQuadB[q];
    if (!net.inside(i, j) || !net.inside(i + a, j) || !net.inside(i, j + b)) return false;
    const double *P = net.at(i, j), *A = net.at(i + a, j), *B = net.at(i, j + b);
    double x[3], y[3], c[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = A[k] - P[k];
        y[k] = B[k] - P[k];
    }
    crossProduct(c, x, y);
    // Quadrants 1 and 3 take their neighbours in the other order, so all agree with Su x Sv.
    const double sign = a * b;
    const double length = vectorLength(c, 3);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length >= kShortestFacetNormal)) return false;
    for (int k = 0; k < 3; ++k) n[k] = sign * c[k] / length;
    return true;
}

// The quadrant at the point, else the opposite quadrant of the diagonal neighbour in that cell.
bool facetNormalWithFallback(const CartesianNET& net, int i, int j, int q, double* n)
{
    // Both triangles belong to the same net cell. For q = 0 at (2, 3) the second try starts from
    // (3, 4) with quadrant 2, whose neighbours are (2, 4) and (3, 3). This helps where an edge at
    // the point itself has no length.
    return quadrantFacetNormal(net, i, j, q, n) || quadrantFacetNormal(net, i + kQuadA[q], j + kQuadB[q], (q + 2) % 4, n);
}

// Also used to walk along a line, with a point as origin, a parameter as d and the direction as n.
void offsetAlong(double* out, const double* P, double d, const double* n)
{
    for (int k = 0; k < 3; ++k) out[k] = P[k] + d * n[k];
}

bool intersectTwoOffsetPlanes(const double* P, const double* n1, const double* n2, double d, double* X)
{
    double A[3], B[3], c[3];
    offsetAlong(A, P, d, n1);
    offsetAlong(B, P, d, n2);
    // Two planes meet in a line. The third plane passes through P at right angles to that line, so
    // the result is the point of the line nearest to P.
    crossProduct(c, n1, n2);
    return intersectThreePlanes(A, n1, B, n2, P, c, X);
}

bool intersectThreeOffsetPlanes(const double* P, const double* n1, const double* n2, const double* n3, double d,
                                double* X)
{
    // All three planes start from the same net point and are moved by d, each along its own
    // normal, so their common point lies at distance d from each facet plane.
    double A[3], B[3], C[3];
    offsetAlong(A, P, d, n1);
    offsetAlong(B, P, d, n2);
    offsetAlong(C, P, d, n3);
    return intersectThreePlanes(A, n1, B, n2, C, n3, X);
}

bool intersectFourOffsetPlanes(const double* P, const double (*n)[3], double d, double* X)
{
    // Four planes rarely share one point. Each triple leaves out one of them, and the points of
    // the triples that do meet are averaged; the call fails only when no triple meets.
    const int triples[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {3, 0, 1}};
    double sum[3] = {0, 0, 0}, Y[3];
    int found = 0;
    for (const auto& t : triples) {
        if (!intersectThreeOffsetPlanes(P, n[t[0]], n[t[1]], n[t[2]], d, Y)) continue;
        for (int k = 0; k < 3; ++k) sum[k] += Y[k];
        ++found;
    }
    if (!found) return false;
    for (int k = 0; k < 3; ++k) X[k] = sum[k] / found;
    return true;
}

// The point where the offset planes of the facets around the net point meet.
bool offsetNetPoint(const CartesianNET& net, int i, int j, double d, double* out)
{
    double n[4][3];
    int m = 0;
    for (int q = 0; q < 4; ++q)
        if (facetNormalWithFallback(net, i, j, q, n[m])) ++m;
    // Merges normals that describe the same plane, since parallel planes have no common point. On
    // a flat net all four fall together and the point simply moves by d.
    for (int a = 0; a < m; ++a)
        for (int b = a + 1; b < m;) {
            const double c = dotProduct(n[a], n[b], 3);
            if (std::fabs(std::fabs(c) - 1.0) >= kSameNormal) {
                ++b;
                continue;
            }
            // Normals of the same sense are averaged. Of two opposite ones the first is kept as it
            // is, because their sum would be close to zero.
            if (c > 0.0) {
                double s[3];
                addVectors(s, n[a], n[b], 3);
                normalizeVector(n[a], s, 3);
            }
            // Closes the gap left at b. The loop does not advance b here, so the normal moved into
            // its place is compared next.
            for (int t = b; t + 1 < m; ++t) std::copy(n[t + 1], n[t + 1] + 3, n[t]);
            --m;
        }
    const double* P = net.at(i, j);
    // The number of different planes left decides the construction. With no facet at all the point
    // fails and the caller decides what to do.
    switch (m) {
    case 1: offsetAlong(out, P, d, n[0]); return true;
    case 2: return intersectTwoOffsetPlanes(P, n[0], n[1], d, out);
    case 3: return intersectThreeOffsetPlanes(P, n[0], n[1], n[2], d, out);
    case 4: return intersectFourOffsetPlanes(P, n, d, out);
    default: return false;
    }
}

// A first or last column point may stay without an offset while the others are built.
bool acceptsUnoffsetPoint(int i, int lastColumn) { return i == 0 || i == lastColumn; }

// The point moved by d along the nearest facet normal of the net that exists.
bool offsetByNearestFacet(const CartesianNET& net, int i, int j, double d, double* out)
{
    // As many rings as the longer side of the net has points, which reaches the whole net from any
    // point in it. The search starts at ring 1, since the point's own quadrants were tried in
    // offsetNetPoint.
    const int reach = std::max(net.cols, net.rows);
    for (int r = 1; r <= reach; ++r)
        for (int dj = -r; dj <= r; ++dj)
            for (int di = -r; di <= r; ++di) {
                // Keeps only the border of the square of size r, as the inner rings were searched
                // before. Positions off the net fail in quadrantFacetNormal.
                if (std::max(std::abs(di), std::abs(dj)) != r) continue;
                double n[3];
                for (int q = 0; q < 4; ++q)
                    if (quadrantFacetNormal(net, i + di, j + dj, q, n)) {
                        // Only the direction is borrowed from the other facet; the displacement
                        // starts from the point itself.
                        offsetAlong(out, net.at(i, j), d, n);
                        return true;
                    }
            }
    return false;
}

// One side of the net walked from its first corner: start, step along, step inwards, last index.
struct SideWALK {
    int i0, j0, si, sj, ti, tj, m;
    int i(int k) const { return i0 + k * si; }
    int j(int k) const { return j0 + k * sj; }
};

// The four sides run around the net so that each begins at the corner where the previous one
// ended. Side 1, for example, goes from (nU, 0) to (nU, nV) and steps inwards along -u.
SideWALK sideWalk(int side, int nU, int nV)
{
    switch (side) {
    case 0: return {0, 0, 1, 0, 0, 1, nU};
    case 1: return {nU, 0, 0, 1, -1, 0, nV};
    case 2: return {nU, nV, -1, 0, 0, -1, nU};
    default: return {0, nV, 0, -1, 1, 0, nV};
    }
}

// Per inner side point: the facet normals before and after it on the inner side; per edge, its
// unit direction (from the parallel edge one row inside when the side's own is too short).
bool sideFacetNormalsAndEdges(const CartesianNET& net, const SideWALK& w, int oi, int oj, std::vector<double>& normals,
                              std::vector<double>& edges)
{
    // Six doubles per side point. The entries of the two corners stay zero and unused, so that k
    // indexes points and normals alike.
    normals.assign(size_t(6) * (w.m + 1), 0.0);
    edges.assign(size_t(3) * w.m, 0.0);
    for (int k = 1; k < w.m; ++k) {
        const int I = w.i(k) + oi, J = w.j(k) + oj;
        for (int s = 0; s < 2; ++s) {
            const int along = s == 0 ? -1 : 1;
            // Along the side the step is one back or one forward, across it always inwards, so
            // both facets lie within the surface. On side 0 this gives quadrants 1 and 0.
            const int a = w.si != 0 ? along * w.si : w.ti, b = w.sj != 0 ? along * w.sj : w.tj;
            if (!facetNormalWithFallback(net, I, J, quadrantOf(a, b), &normals[size_t(6) * k + 3 * s])) return false;
        }
    }
    for (int k = 0; k < w.m; ++k) {
        double e[3], length = 0.0;
        bool found = false;
        // The second try uses the parallel edge one row further in, which still has a direction
        // where the side itself has shrunk to a point.
        for (int row = 0; row < 2 && !found; ++row) {
            const double* A = net.at(w.i(k) + oi + row * w.ti, w.j(k) + oj + row * w.tj);
            const double* B = net.at(w.i(k + 1) + oi + row * w.ti, w.j(k + 1) + oj + row * w.tj);
            for (int c = 0; c < 3; ++c) e[c] = B[c] - A[c];
            found = normalizeVectorLength(&edges[size_t(3) * k], e, &length, 3) == kVecOk && length >= kShortestSideEdge;
        }
        if (!found) return false;
    }
    return true;
}

// The offset line (origin, unit direction) of each inner side point.
bool sideOffsetLines(const CartesianNET& net, const SideWALK& w, int oi, int oj, double d,
                     const std::vector<double>& normals, std::vector<double>& lines)
{
    // Each line holds its origin in the first three doubles and its unit direction in the next
    // three. The corners keep zeros, as they are not moved by the walk.
    lines.assign(size_t(6) * (w.m + 1), 0.0);
    const double zero = toleranceSettings.computationalAccuracy;
    for (int k = 1; k < w.m; ++k) {
        const double* n1 = &normals[size_t(6) * k];
        const double* n2 = n1 + 3;
        const double* P = net.at(w.i(k) + oi, w.j(k) + oj);
        double* O = &lines[size_t(6) * k];
        double* D = O + 3;
        double c[3];
        crossProduct(c, n1, n2);
        // For unit normals this length is the sine of the angle between them. Near zero the two
        // facets are almost one plane, and their cross product gives no usable direction.
        if (vectorLength(c, 3) < kSameNormal) {
            double s[3], u[3], length = 0.0;
            addVectors(s, n1, n2, 3);
            if (normalizeVector(u, s, 3) != kVecOk) return false;
            offsetAlong(O, P, d, u);
            // With nearly equal normals the line runs across the side instead, from the next row
            // inside out to the side point, through the point offset along the mean normal.
            const double* inner = net.at(w.i(k) + oi + w.ti, w.j(k) + oj + w.tj);
            for (int t = 0; t < 3; ++t) s[t] = P[t] - inner[t];
            if (normalizeVectorLength(D, s, &length, 3) != kVecOk || length < zero) return false;
            continue;
        }
        // With distinct normals the line is where the two offset planes meet, so a point sliding
        // along it keeps its distance d from both facets.
        if (!intersectTwoOffsetPlanes(P, n1, n2, d, O) || normalizeVector(D, c, 3) != kVecOk) return false;
    }
    return true;
}

// Walks the offset lines from each corner along the previous edge direction and blends the two
// walks by position.
bool placeOnOffsetLines(const SideWALK& w, const std::vector<double>& lines, const std::vector<double>& edges,
                        OffsetNET& out)
{
    // Parameters on the offset lines found by the walk from the first corner and by the walk from
    // the last. Indices 0 and m stay unused.
    std::vector<double> forward(w.m + 1), backward(w.m + 1);
    double prev[3], mid[3], t2, gap;
    // The walk starts from the offset corner already stored in out, which is why corners have to
    // be placed before their sides.
    std::copy(out.at(w.i(0), w.j(0)), out.at(w.i(0), w.j(0)) + 3, prev);
    for (int k = 1; k < w.m; ++k) {
        const double* O = &lines[size_t(6) * k];
        // Finds the place on this offset line nearest to the line that leaves the previous point
        // parallel to the base edge, so the offset polygon follows the directions of the base
        // polygon.
        if (closestApproachOfLines(O, O + 3, prev, &edges[size_t(3) * (k - 1)], true, mid, &forward[k], &t2, &gap) !=
            kVecOk)
            return false;
        // The next step starts from the point just found, so each point depends on all those
        // before it.
        offsetAlong(prev, O, forward[k], O + 3);
    }
    std::copy(out.at(w.i(w.m), w.j(w.m)), out.at(w.i(w.m), w.j(w.m)) + 3, prev);
    // The same walk from the other corner. Edge k joins points k and k + 1, so here it is the edge
    // leading back to point k.
    for (int k = w.m - 1; k >= 1; --k) {
        const double* O = &lines[size_t(6) * k];
        if (closestApproachOfLines(O, O + 3, prev, &edges[size_t(3) * k], true, mid, &backward[k], &t2, &gap) != kVecOk)
            return false;
        offsetAlong(prev, O, backward[k], O + 3);
    }
    for (int k = 1; k < w.m; ++k) {
        // Close to a corner the walk that started there counts most. With m = 4 and k = 1 the
        // forward walk has weight 0.75 and the backward one 0.25.
        const double f = double(k) / w.m;
        const double* O = &lines[size_t(6) * k];
        double X[3];
        offsetAlong(X, O, f * backward[k] + (1.0 - f) * forward[k], O + 3);
        // Points are stored only after both walks have succeeded, so a failed side leaves out as
        // it was.
        out.put(w.i(k), w.j(k), X);
    }
    return true;
}

// Recomputes the inner points of one side from the net (base point (i, j) at (i + oi, j + oj));
// the side's corners must already be in out.
bool offsetPlanarSide(const CartesianNET& net, int side, int oi, int oj, double d, OffsetNET& out)
{
    // The side is measured on out, not on net, because net may be the extended one with extra rows
    // and columns around the base.
    const SideWALK w = sideWalk(side, out.cols - 1, out.rows - 1);
    // A side with a single edge has only its two corners, which are already set.
    if (w.m < 2) return true;
    std::vector<double> normals, edges, lines;
    // Each stage needs the result of the one before it, and the first failure ends the chain.
    return sideFacetNormalsAndEdges(net, w, oi, oj, normals, edges) &&
           sideOffsetLines(net, w, oi, oj, d, normals, lines) && placeOnOffsetLines(w, lines, edges, out);
}

bool offsetPlanarSides(const CartesianNET& net, double d, OffsetNET& out)
{
    // Here the net is the base's own, so the index shift is zero on every side.
    for (int side = 0; side < 4; ++side)
        if (!offsetPlanarSide(net, side, 0, 0, d, out)) return false;
    return true;
}

bool offsetNetCorners(const CartesianNET& net, double d, OffsetNET& out)
{
    const int nU = net.cols - 1, nV = net.rows - 1;
    // The corners are listed so that quadrant q of corner q opens into the net: corner (nU, 0)
    // takes quadrant 1, which looks along -u and +v.
    const int corner[4][2] = {{0, 0}, {nU, 0}, {nU, nV}, {0, nV}};
    for (int q = 0; q < 4; ++q) {
        double n[3], X[3];
        if (!facetNormalWithFallback(net, corner[q][0], corner[q][1], q, n)) return false;
        offsetAlong(X, net.at(corner[q][0], corner[q][1]), d, n);
        out.put(corner[q][0], corner[q][1], X);
    }
    return true;
}

int offsetKind(const SpTgeomBSPLsrf& base)
{
    // Plane, sphere, torus, cylinder and cone forms keep their kind under an offset.
    constexpr int32_t kKeptForms = 2 | 4 | 8 | 16 | 64;
    // The result claims an analytic kind only when the base has an analytic form whose type is one
    // of the kept ones; otherwise it is marked undetermined.
    const int kind = base.kind();
    if (kind < kSrfPlane || kind > kSrfTorus || !base.analyticForm) return kSrfUndetermined;
    return (base.analyticForm->type & kKeptForms) ? kind : kSrfUndetermined;
}

SpTgeomBSPLsrf* surfaceFromOffsetNet(const SpTgeomBSPLsrf& base, const OffsetNET& net)
{
    auto* s = new SpTgeomBSPLsrf(base.n(0), base.n(1), base.degree(0), base.degree(1), base.nonRational, nullptr,
                                 base.uClosed, base.vClosed, offsetKind(base));
    // The offset keeps the knots of its base, so both share the same parameters and the check can
    // compare them patch by patch.
    s->copyKnotVectorsFrom(base);
    for (int j = 0; j < net.rows; ++j)
        for (int i = 0; i < net.cols; ++i) {
            const double* X = &net.xyz[size_t(3) * (i + size_t(j) * net.cols)];
            // The offset was built from Cartesian points, so the base weight is multiplied back
            // in. A point (1, 2, 3) with weight 0.5 is stored as (0.5, 1, 1.5, 0.5).
            const double w = base.nonRational ? 1.0 : base.netPoint(i, j)[3];
            double* p = s->netPoint(i, j);
            for (int k = 0; k < 3; ++k) p[k] = X[k] * w;
            if (!base.nonRational) p[3] = w;
        }
    return s;
}

double firstSpanLength(const SpTknotVEC& kv, bool last)
{
    // Steps over spans of zero length made by repeated knots. With degree 3 and knots 0 0 0 0 1 3
    // 3 3 3 the first length is 1 and the last 2. A range without any real span gives 0.
    for (int k = 0; k <= kv.n - kv.degree; ++k) {
        const int i = last ? kv.n - k : kv.degree + k;
        const double length = kv.knots[i + 1] - kv.knots[i];
        if (length > 0.0) return length;
    }
    return 0.0;
}

// Extended by the first and last span lengths at both ends of both directions; null when the
// extension failed or did not add p columns and p rows at each end.
SurfacePtr extendedForOffset(SpTgeomBSPLsrf& base)
{
    int orders[2] = {base.degree(0), base.degree(1)};
    const double starts[2] = {firstSpanLength(base.uKnots, false), firstSpanLength(base.vKnots, false)};
    const double ends[2] = {firstSpanLength(base.uKnots, true), firstSpanLength(base.vKnots, true)};
    const int which[2] = {2, 2};
    SurfacePtr ext(extended(base, 2, orders, starts, ends, which));
    // The callers find base point (i, j) at (i + p, j + q) in the extended net, which holds only
    // if exactly p columns and q rows were added at each end.
    if (!ext || ext->n(0) != base.n(0) + 2 * base.degree(0) || ext->n(1) != base.n(1) + 2 * base.degree(1))
        return nullptr;
    return ext;
}

SpTgeomBSPLsrf* offsetControlNetExtended(SpTgeomBSPLsrf& base, const CartesianNET& net, const uint8_t flags[5],
                                         double d)
{
    // The shift leads into the extended net, where a border point of the base has facets on all
    // sides and can be treated like an inner one.
    const int nU = base.n(0), nV = base.n(1), oi = base.degree(0), oj = base.degree(1);
    OffsetNET out(nU + 1, nV + 1);
    for (int j = 0; j <= nV; ++j)
        for (int i = 0; i <= nU; ++i) {
            double X[3];
            if (offsetNetPoint(net, i + oi, j + oj, d, X)) out.put(i, j, X);
            else if (!acceptsUnoffsetPoint(i, nU)) return nullptr;
        }
    // Corners use the true surface point and normal instead of net facets, and replace whatever
    // the loop above has put there.
    for (int c = 0; c < 4; ++c) {
        double uv[2], P[3], N[3], X[3];
        int degenerate = 0;
        base.cornerParams(c, uv);
        base.evalPointNormalRobust(uv[0], uv[1], P, N, &degenerate);
        offsetAlong(X, P, d, N);
        out.put(c == 1 || c == 2 ? nU : 0, c >= 2 ? nV : 0, X);
    }
    // Flat sides are rebuilt from the net by the side walk. This has to follow the corners,
    // because each walk starts and ends at them.
    for (int side = 0; side < 4; ++side)
        if (flags[side] && !offsetPlanarSide(net, side, oi, oj, d, out)) return nullptr;
    // Every point gets a value: one left without an offset moves along the nearest facet normal.
    for (int j = 0; j <= nV; ++j)
        for (int i = 0; i <= nU; ++i) {
            double X[3];
            if (out.has(i, j)) continue;
            if (!offsetByNearestFacet(net, i + oi, j + oj, d, X)) return nullptr;
            out.put(i, j, X);
        }
    return surfaceFromOffsetNet(base, out);
}

// Largest squared deviation of the approximation from the exact offset over the patch's nine
// inner sample points.
double patchDeviation(SpTgeomBSPLsrf& approximation, SpTgeomBSPLsrf& base, double d, const double* u,
                      const double* v, SpTtolerances& tol, double meshTolerance)
{
    double worst = 0.0;
    for (int b = 1; b <= 3; ++b)
        for (int a = 1; a <= 3; ++a) {
            // Samples at 1/4, 1/2 and 3/4 of the patch in each direction: a span from 0 to 2 is
            // tested at 0.5, 1 and 1.5. The patch borders are not sampled.
            double uv[2] = {u[0] + a * (u[1] - u[0]) / 4.0, v[0] + b * (v[1] - v[0]) / 4.0};
            double P[3], N[3], X[3], Y[3];
            int degenerate = 0;
            base.evalPointNormalRobust(uv[0], uv[1], P, N, &degenerate);
            offsetAlong(X, P, d, N);
            bool projected = false;
            // The full check measures to the closest point of the approximation, so a shift along
            // the surface alone is not counted as an error.
            if (!fastOffsetCheck) {
                if (!surfaceClosestPointFrom) throwNotBuilt("surfaceClosestPointFrom");
                double distance = DBL_MAX;
                projected = surfaceClosestPointFrom(approximation, X, uv, Y, &distance, tol, meshTolerance) == 1;
            }
            // At equal parameters while the fast check is on, or where the projection found nothing.
            if (!projected) approximation.evalDerivs(uv[0], uv[1], 0, Y, nullptr, false);
            // Distances stay squared, so the caller has to compare them with a squared tolerance.
            worst = std::max(worst, distanceSquared(X, Y, 3));
        }
    return worst;
}

// The length a ratio list must have to describe this surface: one entry per non-empty patch, u
// running fastest.
size_t patchCount(const SpTgeomBSPLsrf& s) { return nonEmptySpans(s, 0).size() * nonEmptySpans(s, 1).size(); }

// Gives up the smart pointer's ownership, so the caller has to delete the surface.
SpTgeomBSPLsrf* finished(SurfacePtr& s)
{
    s->dropMeshInfo();
    return s.release();
}

void warnNotVerified()
{
    msgLog.appendWarningTag()
        .appendNarrowText("Offset surface approximation not verified: the time limit was reached")
        .endLine();
}

} // namespace

// Gives the knot index at which each span of positive length begins, in increasing order. Ratio
// and count lists are indexed by position in this list, not by knot index.
std::vector<int> nonEmptySpans(const SpTgeomBSPLsrf& surface, int direction)
{
    const SpTknotVEC& kv = surface.knotVec(direction);
    std::vector<int> spans;
    for (int i = kv.degree; i <= kv.n; ++i)
        if (kv.knots[i + 1] > kv.knots[i]) spans.push_back(i);
    return spans;
}

void SpTgeomBSPLsrf::copyKnotVectorsFrom(const SpTgeomBSPLsrf& other)
{
    for (int d = 0; d < 2; ++d) {
        const SpTknotVEC& from = other.knotVec(d);
        SpTknotVEC& to = knotVec(d);
        // The target's knot storage was made for its own size and degree, so a differing direction
        // ends the copy.
        if (from.n != to.n || from.degree != to.degree) return;
        std::copy_n(from.knots, from.knotCount(), to.knots);
        forgetKnotOrder(to);
    }
    clearBreakpoints();
}

void classifyBoundaryPlanarity(SpTgeomBSPLsrf& surface, uint8_t flags[5], SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    // The tolerances read in the loop are taken after the surface's size has been pushed as scale.
    bracket.pushScale(surface.largestExtent());
    const int nU = surface.n(0), nV = surface.n(1);
    // The last flag stays set only if all four sides are flat. offsetControlNet uses it to choose
    // between the plain and the extended net.
    flags[4] = 1;
    for (int side = 0; side < 4; ++side) {
        const SideWALK w = sideWalk(side, nU, nV);
        // Walked in increasing index; the side's sense does not change its shape.
        const bool alongU = w.si != 0;
        const double* first = alongU ? surface.netPoint(0, w.j0) : surface.netPoint(w.i0, 0);
        SpTcomputePLANARITY polygon(first, surface.dim, surface.nonRational != 0, w.m, surface.netStride(alongU ? 0 : 1),
                                    tol.planarityTolerance);
        polygon.minChord = tol.linearAccuracy();
        polygon.run();
        // A side counts as flat unless a first point was established and the polygon was
        // classified as 1.
        flags[side] = !polygon.hasFirst || polygon.classification() != 1;
        flags[4] = flags[4] && flags[side];
    }
}

SpTgeomBSPLsrf* offsetControlNetInPlace(SpTgeomBSPLsrf& base, double d)
{
    const CartesianNET net(base);
    OffsetNET out(net.cols, net.rows);
    // Corners come first because the side walks start from them. Together they fill the whole
    // border, which has too few facets for offsetNetPoint.
    if (!offsetNetCorners(net, d, out) || !offsetPlanarSides(net, d, out)) return nullptr;
    // Only points off the border are left, each with four neighbouring cells. Any that fails
    // rejects the whole net.
    for (int j = 1; j + 1 < net.rows; ++j)
        for (int i = 1; i + 1 < net.cols; ++i) {
            double X[3];
            if (!offsetNetPoint(net, i, j, d, X)) return nullptr;
            out.put(i, j, X);
        }
    return surfaceFromOffsetNet(base, out);
}

SpTgeomBSPLsrf* offsetControlNet(SpTgeomBSPLsrf& base, const uint8_t flags[5], double d)
{
    if (!flags[4]) {
        // A side that is not flat needs facets from beyond the border. If the extension is
        // refused, the net is offset in place; once there is an extension its answer is final,
        // even when it is null.
        if (SurfacePtr ext = extendedForOffset(base)) return offsetControlNetExtended(base, CartesianNET(*ext), flags, d);
    }
    return offsetControlNetInPlace(base, d);
}

SpToffsetCHECK checkOffsetApproximation(SpTgeomBSPLsrf& approximation, SpTgeomBSPLsrf& base, double d,
                                        float squaredTolerance, const std::vector<float>& inRatios,
                                        std::vector<float>& outRatios, SpTtolerances& tol, double meshTolerance,
                                        double startTime)
{
    const std::vector<int> bu = nonEmptySpans(base, 0), bv = nonEmptySpans(base, 1);
    const std::vector<int> au = nonEmptySpans(approximation, 0), av = nonEmptySpans(approximation, 1);
    // One ratio per patch of the approximation. Patches that pass or are not looked at keep 0.
    outRatios.assign(au.size() * av.size(), 0.0f);
    // A list of the wrong length cannot be matched to the patches of the base, so it is ignored
    // and every patch is checked.
    const bool ratiosFit = inRatios.size() == bu.size() * bv.size();
    const double* bk[2] = {base.uKnots.knots, base.vKnots.knots};
    const double* ak[2] = {approximation.uKnots.knots, approximation.vKnots.knots};
    SpToffsetCHECK result = SpToffsetCHECK::passed;
    for (size_t bj = 0; bj < bv.size(); ++bj)
        for (size_t bi = 0; bi < bu.size(); ++bi) {
            // A ratio below 1 marks a base patch that was within tolerance in the previous check,
            // so its parts are not measured again.
            if (ratiosFit && inRatios[bi + bj * bu.size()] < 1.0f) continue;
            const double u0 = bk[0][bu[bi]], u1 = bk[0][bu[bi] + 1], v0 = bk[1][bv[bj]], v1 = bk[1][bv[bj] + 1];
            for (size_t aj = 0; aj < av.size(); ++aj) {
                const double v[2] = {ak[1][av[aj]], ak[1][av[aj] + 1]};
                // Only patches of the approximation that lie inside the current base patch are
                // measured, so a refined approximation is still compared piece by piece with the
                // right part of the base.
                if (v[0] < v0 || v[1] > v1) continue;
                for (size_t ai = 0; ai < au.size(); ++ai) {
                    const double u[2] = {ak[0][au[ai]], ak[0][au[ai] + 1]};
                    if (u[0] < u0 || u[1] > u1) continue;
                    // The clock is read before each patch. On a timeout outRatios holds only the
                    // patches reached so far and must not drive a refinement.
                    if (offsetApproximationClock() - startTime > kOffsetCheckSeconds) return SpToffsetCHECK::timedOut;
                    const float value = float(patchDeviation(approximation, base, d, u, v, tol, meshTolerance));
                    // A miss does not end the loop: all failing patches are collected, so one
                    // refinement can treat them together. A squared deviation of 4e-6 against 1e-6
                    // gives ratio 4.
                    if (value > squaredTolerance) {
                        outRatios[ai + aj * au.size()] = value / squaredTolerance;
                        result = SpToffsetCHECK::failed;
                    }
                }
            }
        }
    return result;
}

void SpTcomputeTURNRATE::compute(const double* incoming, const double* outgoing, int32_t index)
{
    // From the second corner on, the incoming leg was already counted as the outgoing leg of the
    // corner before, so only the first corner adds both.
    if (index == 0) length += vectorLength(incoming, 3);
    length += vectorLength(outgoing, 3);
    const double turn = angleBetweenVectors(incoming, outgoing);
    // A leg of no length has no direction to turn from.
    if (std::isfinite(turn)) angle += turn;
}

namespace {

// The largest turn rate over count polygons of points each, stride doubles between points and
// lineStride doubles between polygons.
double maxTurnRate(const SpTgeomBSPLsrf& s, const double* first, int polygons, int points, int stride, int lineStride)
{
    // The sharpest polygon decides, since knots inserted in this direction cut all the parallel
    // polygons alike.
    double best = 0.0;
    for (int k = 0; k < polygons; ++k) {
        SpTcomputeTURNRATE walk(first + size_t(k) * lineStride, s.dim, s.nonRational != 0, points,
                                int64_t(stride) * int64_t(sizeof(double)));
        walk.forEachChordPair();
        best = std::max(best, walk.rate());
    }
    return best;
}

} // namespace

void patchRefinementCounts(const SpTgeomBSPLsrf& base, float ratio, int uSpan, int vSpan, double absD, int counts[2])
{
    // uSpan and vSpan are positions in the lists of non-empty spans; the real knot indices are
    // looked up below.
    const int spans[2] = {uSpan, vSpan};
    const std::vector<int> lists[2] = {nonEmptySpans(base, 0), nonEmptySpans(base, 1)};
    // Needs a ratio above 1, as a negative logarithm has no real fifth root here. The factor grows
    // slowly: a ratio of 10 gives about 1.18.
    const float f = std::pow(std::log(ratio), 0.2f);
    const int iu = lists[0][uSpan], iv = lists[1][vSpan];
    // A span starting at knot index i is shaped by control points i - p to i, so this is the first
    // point of the block that governs the patch.
    const double* block = base.netPoint(iu - base.degree(0), iv - base.degree(1));
    for (int d = 0; d < 2; ++d) {
        const int p = base.degree(d), o = 1 - d;
        // With degree 1 the block has a single chord in this direction and no corner to measure,
        // so one knot is asked for.
        if (p < 2) {
            counts[d] = 1;
            continue;
        }
        const double T = maxTurnRate(base, block, base.degree(o) + 1, p + 1, base.netStride(d), base.netStride(o));
        // The first and last span of a direction get a larger factor than the spans between them.
        const bool endSpan = spans[d] == 0 || spans[d] + 1 == int(lists[d].size());
        // The cube root taken in float a little below 1/3, as the counts were tuned with.
        const float k = endSpan ? 6.5f : 5.5f;
        // With T * absD = 1 and a ratio of 10, an inner span gives 5.5 * 1.18 = 6.5 and gets 6
        // knots, an end span 6.5 * 1.18 = 7.7 and gets 7.
        const float c = std::pow(float(T * absD), 0.3333333f) * k * f;
        // A ratio or turn that overflowed float asks for the most knots.
        counts[d] = c < float(kMaxSpanKnots) ? std::max(1, int(c)) : kMaxSpanKnots;
    }
}

void spacedKnotsInSpan(double a, double b, int count, std::vector<double>& out)
{
    if (count <= 0) return;
    // Equal gaps, ends left out: three knots between 0 and 1 fall on 0.25, 0.5 and 0.75.
    double s = (b - a) / (count + 1);
    const double closest = 1000.0 * toleranceSettings.sameKnotTolerance;
    // Knots too near each other would pass for the same knot, so the gap is widened and the count
    // cut to what fits. A span of 3.5 minimum gaps takes 2 knots, and one shorter than two gaps
    // takes none.
    if (s < closest) {
        s = closest;
        count = int((b - a) / s - 1.0);
    }
    for (int k = 1; k <= count; ++k) out.push_back(a + k * s);
}

SpTgeomBSPLsrf* refineForOffset(const SpTgeomBSPLsrf& base, const std::vector<float>& ratios, double d)
{
    const std::vector<int> spans[2] = {nonEmptySpans(base, 0), nonEmptySpans(base, 1)};
    std::vector<int> wanted[2] = {std::vector<int>(spans[0].size(), 0), std::vector<int>(spans[1].size(), 0)};
    // The ratios must be in the patch order of this base. A list of another length asks for no
    // knots, and the answer is then a plain copy.
    if (ratios.size() == spans[0].size() * spans[1].size()) {
        for (size_t j = 0; j < spans[1].size(); ++j)
            for (size_t i = 0; i < spans[0].size(); ++i) {
                const float r = ratios[i + j * spans[0].size()];
                // Patches within tolerance need nothing; the negated form also skips a NaN.
                if (!(r > 1.0f)) continue;
                int c[2];
                patchRefinementCounts(base, r, int(i), int(j), std::fabs(d), c);
                // A knot cuts across the whole surface, so a span takes the largest count asked
                // for by any patch along it.
                wanted[0][i] = std::max(wanted[0][i], c[0]);
                wanted[1][j] = std::max(wanted[1][j], c[1]);
            }
    }
    SurfacePtr result;
    for (int dir = 0; dir < 2; ++dir) {
        std::vector<double> knots;
        const double* k = base.knotVec(dir).knots;
        for (size_t s = 0; s < spans[dir].size(); ++s) spacedKnotsInSpan(k[spans[dir][s]], k[spans[dir][s] + 1], wanted[dir][s], knots);
        if (knots.empty()) continue;
        // The second direction is refined on top of the first. Its spans can still be read from
        // base, because knots inserted in u leave the v knots unchanged.
        const SpTgeomBSPLsrf& from = result ? *result : base;
        // A refused insertion leaves the earlier result in place instead of losing it.
        if (SpTgeomBSPLsrf* refined = from.insertKnots(dir, int(knots.size()), knots.data())) result.reset(refined);
    }
    return result ? result.release() : cloneBsplSurface(base);
}

SpTgeomBSPLsrf* SpTgeomBSPLsrf::approximateOffset(double d, SpTtolerances& tol, double meshTolerance)
{
    if (kind() == kSrfOffset) {
        // An offset of an offset is kept as an offset surface and not approximated. The distance
        // tested is the one the new object holds, not d alone.
        std::unique_ptr<SpTbsplOFFSET> offset(new SpTbsplOFFSET(*this, d));
        // Distances that cancel leave the base itself.
        if (std::fabs(offset->offsetDistance) <= tol.computationalAccuracy) return new SpTgeomBSPLsrf(*offset);
        return offset.release();
    }
    uint8_t flags[5];
    classifyBoundaryPlanarity(*this, flags, tol);
    SurfacePtr approximation(offsetControlNet(*this, flags, d));
    if (approximation) {
        float tolerance;
        {
            SpTtolBRACKET bracket(tol);
            bracket.pushScale(largestExtent());
            bracket.pushAccuracy(tol.currentAccuracy());
            // Read inside the block, while the scale and accuracy pushed above are in force.
            tolerance = float(tol.currentAccuracy() * tol.currentScale());
        }
        // Any value of 1 or more makes the check look at a patch, so this list asks for all of
        // them.
        const std::vector<float> all(patchCount(*this), 10.0f);
        std::vector<float> ratios;
        // With a start in the future the elapsed time is negative, so the limit in
        // checkOffsetApproximation is not reached.
        const double start = offsetApproximationClock() + kNoTimeLimit;
        if (checkOffsetApproximation(*approximation, *this, d, tolerance * tolerance, all, ratios, tol, meshTolerance,
                                     start) == SpToffsetCHECK::passed)
            return finished(approximation);
    }
    // With no net, or a net outside the tolerance, the answer is an offset surface over this base
    // instead of a B-spline approximation.
    return new SpTbsplOFFSET(*this, d);
}

SpTgeomBSPLsrf* SpTbsplOFFSET::approximateAsBspline(SpTtolerances& tol, double meshTolerance, bool* verified)
{
    bool checked = false;
    // The destructor writes the flag on each way out, so no return below has to. It holds a
    // reference to checked, so it reports the value at the moment of return.
    struct Report {
        bool* out;
        const bool& value;
        ~Report()
        {
            if (out) *out = value;
        }
    } report{verified, checked};
    const double d = offsetDistance;
    // With practically no distance the copy of the base is the answer, and it counts as verified
    // without a check.
    if (std::fabs(d) <= tol.computationalAccuracy) {
        checked = true;
        return new SpTgeomBSPLsrf(*this);
    }
    SurfacePtr p(new SpTgeomBSPLsrf(*this));
    uint8_t flags[5];
    classifyBoundaryPlanarity(*p, flags, tol);
    // One start for everything: the checks and the refinement loop both measure their limits from
    // here.
    const double t0 = offsetApproximationClock();
    auto outOfTime = [&] { return offsetApproximationClock() - t0 > kOffsetRefineSeconds; };
    float e;
    {
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(largestExtent());
        // The accuracy used here is not finer than 0.001, however fine the current setting is.
        bracket.pushAccuracy(std::max(0.001, tol.currentAccuracy()));
        e = float(tol.linearAccuracy());
    }
    // The square of 2 e, so a point may deviate by twice the accuracy: e = 0.001 allows 0.002,
    // squared 4e-6.
    const float squaredTolerance = 4.0f * e * e;
    SurfacePtr q(offsetControlNet(*p, flags, d));
    // Without a first net there is nothing to refine; the caller gets null and a flag of false.
    if (!q) return nullptr;
    // An invalid option value (stored as -1) means the default, not "no refinement".
    const int32_t option = translatorOptions.maxControlPoints;
    const int maxPoints = option < 100 ? kDefaultMaxControlPoints : option;

    std::vector<float> ratios(patchCount(*p), 10.0f), next;
    SpToffsetCHECK result = checkOffsetApproximation(*q, *p, d, squaredTolerance, ratios, next, tol, meshTolerance, t0);
    checked = result == SpToffsetCHECK::passed;
    if (result == SpToffsetCHECK::timedOut) {
        warnNotVerified();
        return finished(q);
    }
    // An approximation that failed the check is still returned once time or size forbids refining;
    // the flag then tells the caller it was not verified.
    if (checked || outOfTime() || q->pointCount() >= maxPoints || q->pointCount() > 100 * pointCount())
        return finished(q);
    // The failing ratios now drive the refinement. They belong to the patches of q, which has the
    // same knots as p and so the same patches.
    ratios.swap(next);
    for (int pass = 0; pass < kMaxRefinementPasses; ++pass) {
        SurfacePtr p2(refineForOffset(*p, ratios, d));
        // The refined base is offset afresh rather than refining q, since finer facets follow the
        // surface more closely. The flags still hold, because knot insertion does not change the
        // shape.
        SurfacePtr r2(p2 ? offsetControlNet(*p2, flags, d) : nullptr);
        // If refining fails or gives too many points, the last accepted approximation is returned,
        // although it missed the tolerance.
        if (!r2 || r2->pointCount() > maxPoints) return finished(q);
        if (outOfTime()) {
            warnNotVerified();
            return finished(r2);
        }
        // Checked against the old p, because ratios are indexed by its patches; p2 is the same
        // surface with more knots.
        result = checkOffsetApproximation(*r2, *p, d, squaredTolerance, ratios, next, tol, meshTolerance, t0);
        // Only now does the refined base take over, so that the ratios just written, one per patch
        // of r2, match p in the next pass.
        p = std::move(p2);
        checked = result == SpToffsetCHECK::passed;
        if (result == SpToffsetCHECK::timedOut) warnNotVerified();
        if (result != SpToffsetCHECK::failed) return finished(r2);
        q = std::move(r2);
        ratios.swap(next);
    }
    // All passes are used up: the last and finest approximation goes out, with the flag still
    // false.
    return finished(q);
}
