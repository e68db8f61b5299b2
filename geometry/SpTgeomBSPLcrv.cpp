// The B-spline curve record: construction, point access, layouts, caches, parameter range,
// in-place edits, iso-line tests and end matching.
#include "geometry/SpTgeomBSPLcrv.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/NotBuilt.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTmeshINFO.h"
#include "geometry/SharedCaches.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

// Keeps a B-spline curve in one heap block, knots first and control points right behind them, and
// edits it in place. With weights the points are stored homogeneous, so edits scale Cartesian
// input by the weight and getControlPoint divides by it. Edits such as transform, reverse and
// reparametrize then drop derived data that no longer fits: bounding box, mesh info or breakpoint
// list. Mesh info is built on demand and shared between threads through a published slot. The
// matching functions at the end see two curves only through their end points.
void (*freeGeometryAttributes)(SpTattri* head) = nullptr;

namespace {

// Closed-curve tests use this absolute distance.
constexpr double kClosedGap = 1e-5;

// Reads one stored point as Cartesian (x, y, z) and its weight.
void readPoint(const double* p, bool is2D, bool nonRational, double xyz[3], double* w)
{
    // The coordinates are copied as stored, so with weights they come out homogeneous and the
    // caller divides by w where it needs Cartesian values.
    const int coords = is2D ? 2 : 3;
    *w = nonRational ? 1.0 : p[coords];
    for (int i = 0; i < coords; ++i) xyz[i] = p[i];
    if (is2D) xyz[2] = 0.0;
}

// Writes (x, y, z) with weight w into a stored point; homogeneous coordinates are passed
// through unchanged (xyz already carries the weight) unless `divide` asks for Cartesian ones.
void writePoint(double* p, bool is2D, bool nonRational, const double xyz[3], double w)
{
    const int coords = is2D ? 2 : 3;
    for (int i = 0; i < coords; ++i) p[i] = xyz[i];
    if (!nonRational) p[coords] = w;
}

// Division is needed only when the weight is dropped: (2, 4, 6) with weight 2 becomes (1, 2, 3).
// In the other direction readPoint supplies weight 1, for which homogeneous and Cartesian
// coordinates agree.
void convertOne(const double* src, bool s2D, bool sPoly, double* dst, bool d2D, bool dPoly)
{
    double xyz[3], w;
    readPoint(src, s2D, sPoly, xyz, &w);
    if (!sPoly && dPoly)
        for (double& c : xyz) c /= w;
    writePoint(dst, d2D, dPoly, xyz, w);
}

double squaredGap(const double* a, const double* b) { return distanceSquared(a, b, 3); }

void midpointOf(const double* a, const double* b, double* mid)
{
    for (int i = 0; i < 3; ++i) mid[i] = 0.5 * (a[i] + b[i]);
}

// Ends of a curve: start (0) and end (1).
struct CurveEnds {
    double p[2][3];
    explicit CurveEnds(const SpTgeomBSPLcrv& c)
    {
        c.getStartPoint(p[0]);
        c.getEndPoint(p[1]);
    }
};

// n is the index of the last control point, so a cubic needs n of at least 3, which means four
// points. The constructor calls this before it sizes any memory from the numbers.
void checkShape(int n, int degree)
{
    // Degrees come from files: the evaluation scratch bounds them.
    // Counts too: the knot count n + p + 2 and the indices derived from it stay within int32.
    if (degree < 0 || degree > kMaxBasisDegree || n < degree ||
        n > std::numeric_limits<int32_t>::max() - kMaxBasisDegree - 2)
        throw std::length_error("B-spline curve: degree or control-point count out of range");
}

} // namespace

// ---- layouts (free functions) --------------------------------------------------------------

void convertControlPoints(const double* source, bool sourceIs2D, bool sourceNonRational,
                          double* destination, bool destIs2D, bool destNonRational, int count)
{
    const int ss = SpTgeomBSPLcrv::doublesPerPoint(sourceNonRational, sourceIs2D);
    const int ds = SpTgeomBSPLcrv::doublesPerPoint(destNonRational, destIs2D);
    // Lengthening walks backwards, shortening forwards, so an in-place conversion never
    // overwrites a point it has not read yet.
    if (ds > ss) {
        // Going from 3 to 4 doubles, point 1 is written to 4..7, over the start of point 2 at
        // 6..8, which has been read by then. convertOne holds a whole point in locals before
        // writing, so a point may also overlap itself.
        for (int i = count - 1; i >= 0; --i)
            convertOne(source + i * ss, sourceIs2D, sourceNonRational, destination + i * ds,
                       destIs2D, destNonRational);
    } else {
        for (int i = 0; i < count; ++i)
            convertOne(source + i * ss, sourceIs2D, sourceNonRational, destination + i * ds,
                       destIs2D, destNonRational);
    }
}

bool pointsWeightsDiffer(int count, int stride, const double* points)
{
    const double tol = toleranceSettings.sameWeightTolerance;
    // The last double of a point is its weight only in a layout with weights; in a plain one it is
    // a coordinate, and the answer then says nothing about weights.
    const double first = points[stride - 1];
    for (int i = 1; i < count; ++i)
        if (std::fabs(points[i * stride + stride - 1] - first) > tol) return true;
    return false;
}

// Expects 3-D points, since index 2 of a 2-D point with weights is the weight. The height is
// compared after division, so a stored z of 6 with weight 2 counts as 3.
bool pointsHaveNonzeroZ(int count, int stride, bool polynomial, const double* points)
{
    const double tol = toleranceSettings.zTolerance;
    for (int i = 0; i < count; ++i) {
        const double* p = points + i * stride;
        const double z = polynomial ? p[2] : p[2] / p[3];
        if (std::fabs(z) > tol) return true;
    }
    return false;
}

// ---- construction ---------------------------------------------------------------------------

SpTgeomBSPLcrv::SpTgeomBSPLcrv(int n, int degree, uint8_t nonRationalFlag, uint8_t is2DFlag,
                               double* block, int formCode)
    : form(formCode), nonRational(nonRationalFlag ? 1 : 0), is2D(is2DFlag ? 1 : 0)
{
    checkShape(n, degree);
    dim = doublesPerPoint(nonRational, is2D);
    knotVector.n = n;
    knotVector.degree = degree;
    // A cubic with n = 3 takes 8 knots followed by 4 points. An adopted block must hold blockSize
    // doubles and come from new[], because promoteTo3D releases it with delete[]. The values are
    // left for the caller to fill.
    knotVector.knots = block ? block : new double[blockSize(n, degree, dim)];
    points = knotVector.knots + (n + degree + 2);
}

// Copies shape and layout flags only; the box, mesh info, breakpoints and attributes of the source
// are not taken over.
SpTgeomBSPLcrv::SpTgeomBSPLcrv(const SpTgeomBSPLcrv& other)
    : SpTrCOUNT(other), form(other.form), nonRational(other.nonRational), is2D(other.is2D),
      dim(other.dim)
{
    knotVector.n = other.knotVector.n;
    knotVector.degree = other.knotVector.degree;
    knotVector.knots = new double[blockSize(knotVector.n, knotVector.degree, dim)];
    points = knotVector.knots + knotVector.knotCount();
    copyKnotsAndPoints(other);
}

SpTgeomBSPLcrv::~SpTgeomBSPLcrv()
{
    clearCaches(true);
    // Attributes are released through the hook, and only when one is installed. points lies inside
    // the knot block and gets no delete of its own.
    if (attributes && freeGeometryAttributes) freeGeometryAttributes(attributes);
    attributes = nullptr;
    destroyKnotVector(knotVector);
}

// Both curves must already agree in n, degree and dim: the lengths come from the source and
// nothing is reallocated. Caches of this curve are not touched.
void SpTgeomBSPLcrv::copyKnotsAndPoints(const SpTgeomBSPLcrv& other)
{
    std::copy_n(other.knotVector.knots, other.knotVector.knotCount(), knotVector.knots);
    std::copy_n(other.points, static_cast<size_t>(other.knotVector.n + 1) * other.dim, points);
}

// ---- control points -------------------------------------------------------------------------

void SpTgeomBSPLcrv::getControlPoint(int i, double* out) const
{
    double w;
    readPoint(controlPoint(i), is2D, nonRational, out, &w);
    if (!nonRational)
        for (int k = 0; k < 3; ++k) out[k] /= w;
}

// Takes Cartesian coordinates and keeps the stored weight: (1, 2, 3) set on a point of weight 2 is
// stored as (2, 4, 6, 2). A 2-D curve ignores the third coordinate.
void SpTgeomBSPLcrv::setControlPoint(int i, const double* point)
{
    double* p = controlPoint(i);
    const double w = nonRational ? 1.0 : p[dim - 1];
    const int coords = is2D ? 2 : 3;
    for (int k = 0; k < coords; ++k) p[k] = point[k] * w;
    clearCaches(true);
}

// The layouts may differ, but other must have room for this curve's n + 1 points; its knots stay
// as they are.
void SpTgeomBSPLcrv::copyControlPointsInto(SpTgeomBSPLcrv& other) const
{
    convertControlPoints(points, is2D, nonRational, other.points, other.is2D, other.nonRational,
                         knotVector.n + 1);
    other.clearCaches(true);
}

bool SpTgeomBSPLcrv::isClosed() const
{
    if (form == kFormPoint) return false;
    // With three points or fewer, a degree 1 curve whose ends meet can only run out and back along
    // one line, so it is not counted as closed.
    if (knotVector.degree == 1 && knotVector.n < 3) return false;
    const CurveEnds e(*this);
    return std::sqrt(squaredGap(e.p[0], e.p[1])) < kClosedGap;
}

// Makes nearly meeting ends coincide exactly by moving both to their midpoint, each by less than
// half of kClosedGap. Unlike isClosed, it looks at neither the form nor the point count.
void SpTgeomBSPLcrv::snapClosed()
{
    const CurveEnds e(*this);
    if (std::sqrt(squaredGap(e.p[0], e.p[1])) >= kClosedGap) return;
    double mid[3];
    midpointOf(e.p[0], e.p[1], mid);
    setStartPoint(mid);
    setEndPoint(mid);
}

// ---- layouts --------------------------------------------------------------------------------

void SpTgeomBSPLcrv::promoteTo3D()
{
    if (!is2D) return;
    const int newDim = doublesPerPoint(nonRational, false);
    const int kc = knotVector.knotCount();
    // The points grow by one double each, so they no longer fit the old block. The knots share
    // that block and move too, and it is deleted only after the conversion has read it.
    double* block = new double[blockSize(knotVector.n, knotVector.degree, newDim)];
    std::copy_n(knotVector.knots, kc, block);
    convertControlPoints(points, true, nonRational, block + kc, false, nonRational, knotVector.n + 1);
    delete[] knotVector.knots;
    knotVector.knots = block;
    points = block + kc;
    is2D = 0;
    dim = newDim;
    clearCaches(true);
}

bool SpTgeomBSPLcrv::weightsDiffer() const { return pointsWeightsDiffer(knotVector.n + 1, dim, points); }

bool SpTgeomBSPLcrv::hasNonzeroZ() const
{
    return pointsHaveNonzeroZ(knotVector.n + 1, dim, nonRational, points);
}

void SpTgeomBSPLcrv::simplifyRepresentation(bool dropWeights, bool dropZ, bool clamp, SpTtolerances& tol)
{
    // Equal weights cancel out of the curve, so they can be divided away without changing its
    // shape.
    const bool toPoly = dropWeights && !nonRational && !weightsDiffer();
    const bool to2D = dropZ && !is2D && !hasNonzeroZ();
    if (toPoly || to2D) {
        const bool newPoly = nonRational || toPoly;
        const bool new2D = is2D || to2D;
        // This can run in place because the new layout never has more doubles per point than the
        // old one. The points keep their start behind the knots, and the block keeps its size.
        convertControlPoints(points, is2D, nonRational, points, new2D, newPoly, knotVector.n + 1);
        nonRational = newPoly;
        is2D = new2D;
        dim = doublesPerPoint(nonRational, is2D);
    }
    normalizeKnotVector(knotVector);
    if (clamp) clampEnds(tol);
}

// ---- caches ---------------------------------------------------------------------------------

void SpTgeomBSPLcrv::clearCaches(bool dropBox)
{
    if (dropBox) {
        delete box;
        box = nullptr;
        boxTight = 0;
    }
    dropMeshInfo();
}

void SpTgeomBSPLcrv::clearBreakpoints()
{
    clearBreakpointList(knotVector);
    dropMeshInfo();
}

void SpTgeomBSPLcrv::dropMeshInfo()
{
    // The slot is emptied before the reference is given back, so it never points at info that may
    // already be destroyed.
    SpTmeshINFO* info = meshInfo;
    publishSharedCache(meshInfo, static_cast<SpTmeshINFO*>(nullptr));
    SpTrCOUNT::release(info);
}

SpTmeshINFO* SpTgeomBSPLcrv::getMeshInfo(float fineness)
{
    // A first look without the lock returns matching info at once. The caller gets no reference of
    // its own, so the pointer is good only while the curve keeps this info.
    SpTmeshINFO* ready = loadSharedCache(meshInfo);
    if (ready && ready->fineness == fineness) return ready;
    if (!buildCurveMeshInfo) throwNotBuilt("SpTgeomBSPLcrv::getMeshInfo");
    std::lock_guard<std::recursive_mutex> guard(sharedCacheLock(this));
    // Another thread may have built the same info while this one waited for the lock.
    if (meshInfo && meshInfo->fineness == fineness) return meshInfo;
    // Another fineness replaces the info: done before a parallel pass, never during one. Other
    // threads read the slot unlocked while this one builds (another loop's curve, read beside a
    // touch while its own edge is made): an empty slot is left as it is.
    if (meshInfo) dropMeshInfo();
    SpTmeshINFO* made = buildCurveMeshInfo(this, fineness);
    // The slot's reference is taken before publishing, so other threads cannot find info that
    // nobody holds yet.
    SpTrCOUNT::addRef(made);
    publishSharedCache(meshInfo, made);
    return made;
}

// ---- parameter range ------------------------------------------------------------------------

void SpTgeomBSPLcrv::reparametrize(double a, double b, SpTtolerances& tol)
{
    // The breakpoint list and mesh info belong to the old knots, so they are dropped whether or
    // not the ends were clamped.
    if (reparametrizeKnotsFlagged(knotVector, a, b)) clampEnds(tol);
    clearBreakpoints();
}

void SpTgeomBSPLcrv::snapParamToRange(double* t) const
{
    int end;
    snapParamToRangeEnd(t, &end);
}

// Snaps from inside the range only: a value just outside, however close, is left alone and gives
// false with *end unset. If the range is shorter than the accuracy, the start wins.
bool SpTgeomBSPLcrv::snapParamToRangeEnd(double* t, int* end) const
{
    const double acc = toleranceSettings.computationalAccuracy;
    if (*t >= rangeStart() && *t - rangeStart() <= acc) {
        *t = rangeStart();
        *end = 0;
        return true;
    }
    if (*t <= rangeEnd() && rangeEnd() - *t <= acc) {
        *t = rangeEnd();
        *end = 1;
        return true;
    }
    return false;
}

bool SpTgeomBSPLcrv::widenShortSpans()
{
    // The leading :: selects the free function on knot vectors; without it the name would find
    // this method.
    if (!::widenShortSpans(knotVector)) return false;
    clearBreakpoints();
    return true;
}

// ---- in-place edits -------------------------------------------------------------------------

void SpTgeomBSPLcrv::transform(const SpTviewMATRIX& matrix, bool promote)
{
    // Promotion has to come first: it makes room for z and resets is2D, from which the next line
    // derives the coordinate count (3 - is2D).
    if (promote && is2D && !matrix.isPlanarXY()) promoteTo3D();
    matrix.transformPoints(points, knotVector.n + 1, 3 - is2D, nonRational, false);
    clearCaches(true);
}

void SpTgeomBSPLcrv::reverse()
{
    reverseKnotVector(knotVector);
    // Whole points are swapped, weights included; with an odd number of points the middle one
    // stays where it is.
    for (int i = 0, j = knotVector.n; i < j; ++i, --j)
        std::swap_ranges(controlPoint(i), controlPoint(i) + dim, controlPoint(j));
    clearBreakpoints();
    // The same points in another order fill the same box, so the box is kept.
    clearCaches(false);
}

void SpTgeomBSPLcrv::swapXY()
{
    for (int i = 0; i <= knotVector.n; ++i) std::swap(controlPoint(i)[0], controlPoint(i)[1]);
    clearCaches(true);
}

// The offset is multiplied by the weight because the stored coordinates already carry it. With x =
// 6, weight 2, scale 2 and offset 1 the result is 14, which is 7 in Cartesian terms, the same as 3
// * 2 + 1.
void SpTgeomBSPLcrv::mapXY(const double scale[2], const double offset[2])
{
    for (int i = 0; i <= knotVector.n; ++i) {
        double* p = controlPoint(i);
        const double w = nonRational ? 1.0 : p[dim - 1];
        p[0] = p[0] * scale[0] + w * offset[0];
        p[1] = p[1] * scale[1] + w * offset[1];
    }
    clearCaches(true);
}

// ---- iso-parameter lines --------------------------------------------------------------------

int SpTgeomBSPLcrv::isIsoParamLine(double tol, double* value) const
{
    const double tols[2] = {tol, tol};
    return isIsoParamLineWithin(tols, value);
}

// Returns 1 when x is constant along the curve, 0 when y is, and -1 with *value untouched when
// neither holds.
int SpTgeomBSPLcrv::isIsoParamLineWithin(const double tols[2], double* value) const
{
    const CurveEnds e(*this);
    const double d[2] = {e.p[1][0] - e.p[0][0], e.p[1][1] - e.p[0][1]};
    const double len = std::hypot(d[0], d[1]);
    // A chord this short gives no direction, which also turns away closed curves. The zero test
    // stands apart because with zero tolerances the first comparison would let a zero length
    // through to the division.
    if (std::min(tols[0], tols[1]) > len || len == 0.0) return -1;
    const double dx = d[0] / len, dy = d[1] / len;
    if (std::fabs(dx) > tols[0] && std::fabs(dy) > tols[1]) return -1;
    // dx and dy are parts of a unit vector: a chord of (0.001, 1) with tolerance 0.01 has dx of
    // about 0.001, so x is the constant coordinate.
    const int c = std::fabs(dx) < tols[0] ? 0 : 1;
    const double v = 0.5 * (e.p[0][c] + e.p[1][c]);
    // The ends alone would miss a bulge between them. With positive weights the curve stays within
    // the hull of its control points, so testing those bounds the whole curve.
    for (int i = 0; i <= knotVector.n; ++i) {
        double p[3];
        getControlPoint(i, p);
        if (std::fabs(p[c] - v) > tols[c]) return -1;
    }
    *value = v;
    return c == 0 ? 1 : 0;
}

// ---- end matching ---------------------------------------------------------------------------

double matchCurveEndToCurve(const SpTgeomBSPLcrv& a, int endOfA, const SpTgeomBSPLcrv& b,
                            double squaredTol, double* midpoint, int* endOfB, bool* bothWithin)
{
    const CurveEnds ea(a), eb(b);
    const double* E = ea.p[endOfA ? 1 : 0];
    *bothWithin = true;
    double best = DBL_MAX;
    int choice = 0;
    // Both ends of b are measured even after a close hit, because bothWithin reports that either
    // one would do. On a tie the start is kept, and the result is a squared distance.
    for (int j = 0; j < 2; ++j) {
        const double d = squaredGap(E, eb.p[j]);
        if (d < best) {
            best = d;
            choice = j;
        }
        if (d > squaredTol) *bothWithin = false;
    }
    *endOfB = choice;
    midpointOf(E, eb.p[choice], midpoint);
    return best;
}

namespace {

// Working state of one pairing: a and b are the chosen ends, a2 and b2 a second candidate pair,
// with -1 for none. It refers to the caller's CurveEnds and midpoint, which must outlive it.
struct EndPairing {
    const CurveEnds& A;
    const CurveEnds& B;
    int a = 0, b = 0, a2 = -1, b2 = -1;
    double* mid;

    void match(double tol)
    {
        double second[3];
        matchNearestEndPoints(A.p[0], A.p[1], B.p[0], B.p[1], tol, &a, &b, mid, &a2, &b2, second);
    }
    // Midpoint and gap are computed afresh because a and b may have been changed since match
    // filled mid.
    double finish()
    {
        midpointOf(A.p[a], B.p[b], mid);
        return squaredGap(A.p[a], B.p[b]);
    }
};

} // namespace

namespace {

// Step 4 of the pairing: an ambiguous second pair (a2, b2) beside the closest (a0, b0).
// False when no valid pairing exists.
bool resolveAmbiguousPair(EndPairing& m, int xa, int xb)
{
    const int a0 = m.a, b0 = m.b;
    // An excluded end gives way to the other end of the same curve; -1 excludes nothing.
    int a = a0 == xa ? 1 - a0 : a0;
    int b = b0 == xb ? 1 - b0 : b0;
    // If one end touches both ends of the other curve, start is joined to end so that the
    // direction runs on: pairs (1, 0) and (1, 1) give a = 1, b = 0. Two pairs without a common end
    // leave no single joint to prefer, so the pairing fails.
    if (xa == -1 && xb == -1) {
        if (m.a2 == a0) b = 1 - a;
        else if (m.b2 != b0) return false;
        else a = 1 - b;
    } else if (xa == -1) {
        // Only B has an excluded end here. If both pairs share B's end, A takes the end opposite
        // to b; otherwise A takes the end that was paired with the chosen b. The next branch
        // mirrors this for A.
        if (m.a2 != a0) a = m.b2 == b0 ? 1 - b : (b == b0 ? a0 : m.a2);
    } else if (xb == -1 && m.b2 != b0) {
        b = m.a2 == a0 ? 1 - a : (a == a0 ? b0 : m.b2);
    }
    m.a = a;
    m.b = b;
    return true;
}

} // namespace

double pairCurveEnds(const SpTgeomBSPLcrv& curveA, const SpTgeomBSPLcrv& curveB, double* midpoint,
                     int* endOfA, int* endOfB, int xa, int xb, double tol)
{
    const CurveEnds A(curveA), B(curveB);
    EndPairing m{A, B, 0, 0, -1, -1, midpoint};
    m.match(tol);
    const bool noneExcluded = xa == -1 && xb == -1;
    bool valid = true;
    // The nearest pair stands unless it uses an excluded end, or nothing is excluded and a second
    // pair competes with it.
    if (m.a == xa || m.b == xb || (noneExcluded && m.a2 != -1)) {
        // Looks for a second pair with a growing tolerance, at most 125 times the given one: 0.01
        // is retried as 0.05, 0.25 and 1.25, stopping at the first hit.
        for (int i = 0; i < 3 && m.a2 == -1; ++i) {
            tol *= 5.0;
            m.match(tol);
        }
        if (m.a2 == -1) {
            if (xb != -1 && m.b == xb) m.b = 1 - m.b;
        } else {
            valid = resolveAmbiguousPair(m, xa, xb);
        }
    }
    *endOfA = m.a;
    *endOfB = m.b;
    // Runs for a failed pairing too, so with a result of -1 the midpoint and both end indices are
    // written but describe no valid joint.
    const double gap = m.finish();
    return valid ? gap : -1.0;
}
