// Face parameter-domain integration: rectangle, triangle and quadrilateral rules, their adaptive
// refinement, and the p-curve side corrections of boundary triangles.
#include "algorithms/FaceIntegration.h"

#include "foundation/SpTtolerances.h"
#include "geometry/GaussIntegration.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGEuse.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Integrates a set of functions over rectangles and triangles of a face's parameter domain by
// comparing a coarse Gauss rule with a finer one (2 points become 4, 4 become 8, others 12). Where
// the two differ by more than the tolerance, the region is split and its parts are integrated
// recursively, with a shared depth counter as the limit. integrateRectangle adds its result to
// sums, while integrateFaceTriangle writes to the caller's array. Triangle sides that lie on an
// edge use are first treated as straight chords; once a triangle is accepted within the tolerance,
// the region between chord and p-curve is added.
int finerRule(int n) { return n == 2 ? 4 : (n == 4 ? 8 : 12); }

// Holds the positive half of a symmetric rule; the loops that use it supply the mirrored nodes by
// changing signs.
struct Rule {
    const double* x;
    const double* w;
    int half; // positive nodes
};

Rule ruleOf(int n)
{
    // A negative offset is replaced by the start of the tables, and half is at least 1, so the
    // loops visit a node even for n = 1. An 8-point rule gives half = 4.
    const int offset = std::max(0, gaussRuleOffset(n));
    return {kGaussNodes + offset, kGaussWeights + offset, std::max(1, n / 2)};
}

void addScaled(double* to, const double* values, double factor, int count)
{
    for (int k = 0; k < count; ++k) to[k] += factor * values[k];
}

void clear(double* values, int count) { std::fill(values, values + count, 0.0); }

// Every node (x, y) of the rule's square with its weight product, mirrored nodes included.
template <class F>
void forEachSquareNode(const Rule& r, F&& visit)
{
    // Bit 0 of s mirrors x and bit 1 mirrors y. A 4-point rule has half = 2 and so makes 2 * 2 * 4
    // = 16 visits.
    for (int i = 0; i < r.half; ++i)
        for (int j = 0; j < r.half; ++j)
            for (int s = 0; s < 4; ++s) visit(s & 1 ? -r.x[i] : r.x[i], s & 2 ? -r.x[j] : r.x[j], r.w[i] * r.w[j]);
}

// Depth bookkeeping that survives every way out.
struct DepthStep {
    // The counter is raised before the body runs, so the outermost call works at depth 1.
    explicit DepthStep(int& d) : depth(d) { ++depth; }
    ~DepthStep() { --depth; }
    int& depth;
};

// Recursion limits: triangles and rectangles stop below depth 4, chord regions below 5.
constexpr int kMaxDepth = 4;
// Both limits are tested against the same counter. A chord region started from a triangle at depth
// 3 begins at depth 4, can split there and at 5, and is accepted at 6.
constexpr int kMaxChordDepth = 5;

} // namespace

// Triangles have no separate u and v directions, so they take the smaller of the two point counts.
// The integrand set and the tolerances are kept by address and must outlive the integrator.
faceIntegrator::faceIntegrator(const SpTintegrandSET& integrands, double toleranceValue, int uPoints, int vPoints,
                               SpTtolerances& tolerances)
    : tolerance(toleranceValue), uRule(uPoints), vRule(vPoints), triangleRulePoints(std::min(uPoints, vPoints)),
      set(&integrands), tol(&tolerances)
{
}

int faceIntegrator::subdivisionCount(double error) const
{
    // The part count grows with the square root of the error ratio: an error of 10 tolerances
    // gives floor(11), whose root is 3 parts. The cap of 400 is applied before the conversion to
    // int, so a huge ratio cannot overflow it; a tolerance of zero leads straight to 20 parts.
    const double ratio = tolerance > 0.0 ? std::floor(error / tolerance + 1.0) : 400.0;
    const double n = std::floor(std::sqrt(std::min(ratio, 400.0)));
    return std::clamp(int(n), 2, 20);
}

double faceIntegrator::largestDifference(const double* a, const double* b) const
{
    // The difference is absolute and taken over the whole set, so the integrand with the largest
    // values tends to decide whether a region is split.
    double largest = 0.0;
    for (int k = 0; k < set->count; ++k) largest = std::max(largest, std::fabs(a[k] - b[k]));
    return largest;
}

// ---- rules -----------------------------------------------------------------------------------

void faceIntegrator::rectangleRule(const double* uRange, const double* vRange, bool uHigh, bool vHigh,
                                   double* out) const
{
    // The two directions choose their rules separately, which lets the callers lower one of them
    // and read off that direction's share of the error.
    const Rule ru = ruleOf(uHigh ? finerRule(uRule) : uRule), rv = ruleOf(vHigh ? finerRule(vRule) : vRule);
    const double hu = 0.5 * (uRange[1] - uRange[0]), cu = 0.5 * (uRange[1] + uRange[0]);
    const double hv = 0.5 * (vRange[1] - vRange[0]), cv = 0.5 * (vRange[1] + vRange[0]);
    double values[kMaxValues];
    clear(out, set->count);
    for (int i = 0; i < ru.half; ++i)
        for (int j = 0; j < rv.half; ++j)
            for (int s = 0; s < 4; ++s) {
                // Nodes are mirrored about the centre: for the range 2 to 6, the centre is 4 and
                // the half width 2, so a node of 0.5 gives 3 and 5.
                const double u = cu + (s & 1 ? -hu : hu) * ru.x[i], v = cv + (s & 2 ? -hv : hv) * rv.x[j];
                set->evaluate(u, v, values, set->context);
                addScaled(out, values, ru.w[i] * rv.w[j], set->count);
            }
    // The half widths scale the weights from the square of side 2 to the rectangle; a reversed
    // range would turn the sign.
    for (int k = 0; k < set->count; ++k) out[k] *= hu * hv;
}

void faceIntegrator::triangleRule(const integrationVertex& P0, const integrationVertex& P1,
                                  const integrationVertex& P2, bool high, double* out) const
{
    const Rule r = ruleOf(high ? finerRule(triangleRulePoints) : triangleRulePoints);
    const double a[2] = {P1.u - P0.u, P1.v - P0.v}, b[2] = {P2.u - P0.u, P2.v - P0.v};
    double values[kMaxValues];
    clear(out, set->count);
    // The square collapsed onto the triangle at P1.
    forEachSquareNode(r, [&](double x, double y, double w) {
        // f runs from 0 to 1 and g from 0 to 1 - f, so the points stay inside the triangle: x = y
        // = 0 gives f = 0.5 and g = 0.25. The factor 1 - f in the weight below makes up for the
        // shrinking width towards P1.
        const double f = 0.5 * (1.0 + x), g = 0.5 * (1.0 + y) * (1.0 - f);
        set->evaluate(P0.u + f * a[0] + g * b[0], P0.v + f * a[1] + g * b[1], values, set->context);
        addScaled(out, values, w * (1.0 - f) * 0.25, set->count);
    });
    // This is twice the triangle's area; the weights above sum to one half for a constant
    // integrand. The absolute value makes the result independent of the vertex order.
    const double area = std::fabs(a[0] * b[1] - a[1] * b[0]);
    for (int k = 0; k < set->count; ++k) out[k] *= area;
}

void faceIntegrator::quadRule(const double (*C)[2], bool high, double* out) const
{
    const Rule r = ruleOf(high ? finerRule(triangleRulePoints) : triangleRulePoints);
    double values[kMaxValues];
    clear(out, set->count);
    forEachSquareNode(r, [&](double x, double y, double w) {
        // Bilinear weights of the corners, which are ordered as the lower pair (0, 1) and then the
        // upper pair (2, 3). Their common factor of 0.25 is applied where they are used.
        const double n[4] = {(1 - x) * (1 - y), (1 + x) * (1 - y), (1 - x) * (1 + y), (1 + x) * (1 + y)};
        double p[2] = {0.0, 0.0}, dx[2], dy[2];
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < 4; ++k) p[c] += 0.25 * n[k] * C[k][c];
            dx[c] = 0.25 * ((1 - y) * (C[1][c] - C[0][c]) + (1 + y) * (C[3][c] - C[2][c]));
            dy[c] = 0.25 * ((1 - x) * (C[2][c] - C[0][c]) + (1 + x) * (C[3][c] - C[1][c]));
        }
        set->evaluate(p[0], p[1], values, set->context);
        // The Jacobian keeps its sign, so the corner order matters. For the unit square it is 0.25
        // everywhere, and weights summing to 4 give an area of 1; swapping corners 0 and 1 along
        // with 2 and 3 would give -1.
        addScaled(out, values, w * (dx[0] * dy[1] - dx[1] * dy[0]), set->count);
    });
}

void faceIntegrator::collapsedSideQuad(const integrationVertex& A, const integrationVertex& B, int k, double* low,
                                       double* high) const
{
    // The quadrilateral spans from the chord AB to the surface's range end on side k: 0 is the low
    // v end, 1 the high u end, 2 the high v end, and the rest the low u end. The corners are
    // placed so that a counterclockwise triangle gives a positive Jacobian, with A and B passed in
    // reverse of the triangle's order.
    const SpTgeomBSPLsrf& S = *set->surface;
    const double u0 = S.rangeStart(0), u1 = S.rangeEnd(0), v0 = S.rangeStart(1), v1 = S.rangeEnd(1);
    double C[4][2];
    auto put = [&C](int i, double u, double v) {
        C[i][0] = u;
        C[i][1] = v;
    };
    switch (k) {
    case 0: put(0, A.u, v0), put(1, B.u, v0), put(2, A.u, A.v), put(3, B.u, B.v); break;
    case 1: put(0, A.u, A.v), put(1, u1, A.v), put(2, B.u, B.v), put(3, u1, B.v); break;
    case 2: put(0, B.u, B.v), put(1, A.u, A.v), put(2, B.u, v1), put(3, A.u, v1); break;
    default: put(0, u0, B.v), put(1, B.u, B.v), put(2, u0, A.v), put(3, A.u, A.v); break;
    }
    quadRule(C, false, low);
    quadRule(C, true, high);
}

// ---- triangles -------------------------------------------------------------------------------

double vertexAngleCosine(const integrationVertex& A, const integrationVertex& B, const integrationVertex& C)
{
    // Returns the negated cosine of the angle at B, so a larger value means a wider angle: 60
    // degrees gives -0.5, 90 degrees 0, and nearly straight close to 1.
    const double a[2] = {A.u - B.u, A.v - B.v}, c[2] = {C.u - B.u, C.v - B.v};
    const double lengths = std::hypot(a[0], a[1]) * std::hypot(c[0], c[1]);
    // A side of no length has no angle; 8 lies outside the range of a cosine and marks this for
    // the callers.
    if (lengths < DBL_MIN) return 8.0;
    return -(a[0] * c[0] + a[1] * c[1]) / lengths;
}

double triangleQuality(const integrationVertex& A, const integrationVertex& B, const integrationVertex& C)
{
    // The smallest value belongs to the sharpest corner. An equilateral triangle scores -0.5, the
    // highest a proper triangle can reach, and slivers approach -1.
    const double values[3] = {vertexAngleCosine(C, A, B), vertexAngleCosine(A, B, C), vertexAngleCosine(B, C, A)};
    double smallest = DBL_MAX;
    for (double c : values) {
        if (c == 8.0) return 0.0;
        smallest = std::min(smallest, c);
    }
    return smallest;
}

void orderTriangleByAngles(const integrationVertex* V, int* largest, int* smallest)
{
    const double c[3] = {vertexAngleCosine(V[2], V[0], V[1]), vertexAngleCosine(V[0], V[1], V[2]),
                         vertexAngleCosine(V[1], V[2], V[0])};
    // When two vertices coincide, at least one of these two angles is undefined, so fixed distinct
    // indices are returned.
    if (c[0] == 8.0 || c[1] == 8.0) {
        *largest = 0;
        *smallest = 1;
        return;
    }
    // For angles of 30, 60 and 90 degrees the values are about -0.87, -0.5 and 0: this line picks
    // L = 1 and S = 0, and the third vertex then moves L to 2.
    int L = c[1] > c[0] ? 1 : 0, S = c[1] < c[0] ? 1 : 0;
    if (c[2] != 8.0) {
        if (c[2] > c[L]) L = 2;
        if (c[2] < c[S]) S = 2;
    }
    // Equal angles can leave both indices the same. They must differ, because the caller finds the
    // third vertex as 3 - L - S.
    if (L == S) L = (L + 1) % 3;
    *largest = L;
    *smallest = S;
}

void faceIntegrator::acceptTriangle(const integrationVertex* V, SpTdbEDGEuse* const* uses, const double* high,
                                    bool corrected, double* out)
{
    // The finer result is the base value. With corrected set, each side on a use that is not
    // listed in straightUses adds the region between its chord and its p-curve; for a straight
    // p-curve there is no such region.
    std::copy(high, high + set->count, out);
    if (!corrected) return;
    double correction[kMaxValues];
    for (int i = 0; i < 3; ++i) {
        if (!uses[i] || straightUses.count(uses[i])) continue;
        pcurveSideCorrection(uses[i], V[i], V[(i + 1) % 3], correction);
        addScaled(out, correction, 1.0, set->count);
    }
}

void faceIntegrator::integrateFaceTriangle(const integrationVertex* V, SpTdbEDGEuse* const* uses, double parentError,
                                           double* out)
{
    DepthStep step(depth);
    double low[kMaxValues], high[kMaxValues];
    // Looks for a vertex whose flags name a side of the parameter range. If there is one, it also
    // becomes the point where a later subdivision starts.
    int start = -1;
    for (int i = 0; i < 3 && start < 0; ++i)
        if (V[i].flags & kSideBits) start = i;
    if (start >= 0) {
        // A pole vertex stands for its whole side; two of them leave no area.
        if ((V[(start + 1) % 3].flags & kSideBits) || (V[(start + 2) % 3].flags & kSideBits)) {
            clear(out, set->count);
            return;
        }
        // The side bits hold the side number plus one, so that zero can mean no side.
        collapsedSideQuad(V[(start + 2) % 3], V[(start + 1) % 3], (V[start].flags & kSideBits) - 1, low, high);
    } else {
        int L = 0, S = 1;
        orderTriangleByAngles(V, &L, &S);
        const int third = 3 - L - S;
        // The vertex with the smallest angle is passed as P1, where the square collapses and the
        // nodes crowd together. It is also the start of the strip if the triangle is split.
        triangleRule(V[L], V[S], V[third], false, low);
        triangleRule(V[L], V[S], V[third], true, high);
        start = S;
    }
    const double b = largestDifference(high, low);
    // Splitting also ends when the error is larger than the parent's, since refinement is then not
    // helping. In that case, and at the depth limit, the result is taken without side corrections.
    if (b <= tolerance || depth > kMaxDepth || b > parentError) {
        acceptTriangle(V, uses, high, b <= tolerance, out);
        return;
    }
    SpTsidePOLYGON polygon;
    subdivideTriangleSides(polygon, subdivisionCount(b), start, V, uses);
    // No side received a new point, so recursion would meet the same triangle again.
    if (polygon.count <= 3) {
        acceptTriangle(V, uses, high, false, out);
        return;
    }
    clear(out, set->count);
    integrationVertex T[3];
    SpTdbEDGEuse* Tuses[3];
    double part[kMaxValues];
    // The children receive this triangle's error as their bound, and their own accepted results
    // already contain their side corrections.
    while (nextStripTriangle(polygon, T, Tuses)) {
        integrateFaceTriangle(T, Tuses, b, part);
        addScaled(out, part, 1.0, set->count);
    }
}

void faceIntegrator::subdivideTriangleSides(SpTsidePOLYGON& polygon, int count, int start,
                                            const integrationVertex* V, SpTdbEDGEuse* const* uses) const
{
    double P[3][3];
    // Side lengths are measured between surface points in space, because distances in the
    // parameter plane can be stretched very differently from side to side.
    for (int i = 0; i < 3; ++i) set->surface->evalDerivs(V[i].u, V[i].v, 0, P[i], nullptr, false);
    double lengths[3], longest = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double* a = P[i];
        const double* b = P[(i + 1) % 3];
        lengths[i] = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
        longest = std::max(longest, lengths[i]);
    }
    polygon.count = 0;
    const double knotTolerance = tol->sameKnotTolerance;
    // uses[j] belongs to the side that leaves points[j]. With count at most 20, a side has at most
    // 20 parts, so the three sides ask for no more than 60 points.
    auto push = [&polygon](const integrationVertex& p, SpTdbEDGEuse* use) {
        if (polygon.count >= SpTsidePOLYGON::kMaxPoints) return;
        polygon.points[polygon.count] = p;
        polygon.uses[polygon.count++] = use;
    };
    for (int k = 0; k < 3; ++k) {
        const int i = (start + k) % 3;
        const integrationVertex& A = V[i];
        const integrationVertex& B = V[(i + 1) % 3];
        SpTdbEDGEuse* use = uses[i];
        push(A, use);
        // The longest side gets count parts and the others a proportional share. With count = 4
        // and lengths 1, 0.5 and 0.1, the sides get 4, 2 and 1 parts.
        const int parts = longest > 0.0 ? std::max(1, int(std::floor(lengths[i] / longest * count + 0.4))) : 1;
        if (parts <= 1) continue;
        if (use) {
            // A vertex flagged kOnUse carries its own parameter; without the flag it is taken to
            // be the end of the use on that side.
            const double w = A.flags & kOnUse ? A.t : use->pcurveStartParam();
            const double W = B.flags & kOnUse ? B.t : use->pcurveEndParam();
            if (W - w < 2.0 * knotTolerance) continue;
            for (int m = 1; m < parts; ++m) {
                integrationVertex p;
                // New points are placed on the p-curve and not on the chord, so the finer polygon
                // follows the boundary. Their parameter and flag are kept because later splits and
                // corrections need the exact stretch between neighbours.
                p.t = w + (W - w) * m / parts;
                double uv[3];
                int piece = 0;
                use->evalPcurves(p.t, uv, 0, &piece);
                p.u = uv[0];
                p.v = uv[1];
                p.flags = kOnUse;
                push(p, use);
            }
            continue;
        }
        // An inner side stays whole when its parts would fall below about two knot tolerances,
        // measured as the sum of the u and v differences.
        if (parts * 2.0 * knotTolerance > std::fabs(B.u - A.u) + std::fabs(B.v - A.v)) continue;
        for (int m = 1; m < parts; ++m) {
            integrationVertex p;
            p.u = A.u + (B.u - A.u) * m / parts;
            p.v = A.v + (B.v - A.v) * m / parts;
            push(p, nullptr);
        }
    }
    polygon.cursor = 0;
    polygon.last = polygon.count - 1;
}

bool nextStripTriangle(SpTsidePOLYGON& poly, integrationVertex* T, SpTdbEDGEuse** uses)
{
    // Peels triangles off the polygon between an index moving up from the front and one moving
    // down from the back. A polygon of n points gives n - 2 triangles: 5 points give the opening
    // one, one chosen by quality, and the closing one.
    const int a = poly.cursor, L = poly.last;
    auto give = [&](int i, int j, int k, SpTdbEDGEuse* ui, SpTdbEDGEuse* uj, SpTdbEDGEuse* uk) {
        T[0] = poly.points[i], T[1] = poly.points[j], T[2] = poly.points[k];
        uses[0] = ui, uses[1] = uj, uses[2] = uk;
    };
    if (L < 2 || L <= a + 1) return false;
    if (a == 0) {
        // The opening triangle cuts off the start vertex. Its side from 1 to L is marked as a
        // diagonal, so the polygon must have at least four points, which the caller checks.
        give(0, 1, L, poly.uses[0], nullptr, poly.uses[L]);
        poly.cursor = 1;
        return true;
    }
    if (L == a + 2) {
        // The closing triangle has two polygon sides; lowering last then makes the next call
        // return false.
        give(a, a + 1, L, poly.uses[a], poly.uses[a + 1], nullptr);
        poly.last = L - 1;
        return true;
    }
    // Two diagonals are possible here, and the one whose triangle scores higher is used. Diagonals
    // get a null use, so no boundary correction is applied to them and they are split in a
    // straight line.
    const double q1 = triangleQuality(poly.points[a], poly.points[L - 1], poly.points[L]);
    const double q2 = triangleQuality(poly.points[a], poly.points[a + 1], poly.points[L]);
    if (q1 > q2) {
        give(a, L - 1, L, nullptr, poly.uses[L - 1], nullptr);
        poly.last = L - 1;
    } else {
        give(a, a + 1, L, poly.uses[a], nullptr, nullptr);
        poly.cursor = a + 1;
    }
    return true;
}

// ---- boundary corrections ----------------------------------------------------------------------

void faceIntegrator::pcurveSideCorrection(SpTdbEDGEuse* use, const integrationVertex& V0, const integrationVertex& V1,
                                          double* out)
{
    clear(out, set->count);
    double d[2] = {V1.u - V0.u, V1.v - V0.v};
    const double length = std::hypot(d[0], d[1]);
    // A chord this short has no usable direction, and the correction stays zero.
    if (length < tol->computationalAccuracy) return;
    d[0] /= length;
    d[1] /= length;
    const double t0 = V0.flags & kOnUse ? V0.t : use->pcurveStartParam();
    const double t1 = V1.flags & kOnUse ? V1.t : use->pcurveEndParam();
    const double origin[2] = {V0.u, V0.v}, near = 2.1 * tol->sameKnotTolerance;
    double part[kMaxValues];
    for (SpTpLiter<SpTgeomBSPLcrv> it(use->pcurves); it.advance();) {
        SpTgeomBSPLcrv* piece = it.item();
        if (!piece) continue;
        // The use's curve may consist of several pieces, so the wanted stretch is clipped to the
        // range of each one.
        double c = std::max(t0, piece->rangeStart()), e = std::min(t1, piece->rangeEnd());
        if (e - c < near) continue;
        // Span by span, so that every rule sees a smooth curve.
        const double* k = piece->knots();
        // With degree 2, knots 0, 0, 0, 0.5, 1, 1, 1 and the stretch 0.2 to 0.9, this handles 0.2
        // to 0.5 and then 0.5 to 0.9. Spans that end at or before c are skipped without moving c,
        // which also covers repeated knots.
        for (int i = piece->degree(); i <= piece->n() && c < e - near; ++i) {
            const double spanEnd = std::min(e, k[i + 1]);
            if (spanEnd - c < near) continue;
            chordRegionAdaptive(origin, d, *piece, c, spanEnd, part);
            addScaled(out, part, 1.0, set->count);
            c = spanEnd;
        }
    }
}

// The signed region between the chord line (origin, direction d) and the curve over [q0, q1],
// integrated along the curve: -int s'(q) int_0^t(q) f dt dq in the chord frame (s along d, t
// across), which is the region on the right of the chord counted positive.
void faceIntegrator::chordRegionRule(const double* o, const double* d, SpTgeomBSPLcrv& piece, double q0, double q1,
                                     bool high, double* out) const
{
    // The point counts are fixed at 2 and 4 here, whatever rules the integrator was built with.
    const Rule r = ruleOf(high ? 4 : 2);
    const double hq = 0.5 * (q1 - q0), cq = 0.5 * (q1 + q0);
    double values[kMaxValues], inner[kMaxValues];
    clear(out, set->count);
    for (int i = 0; i < r.half; ++i)
        for (int si = 0; si < 2; ++si) {
            double P[6];
            piece.evalDerivs(cq + (si ? -hq : hq) * r.x[i], 1, P, false, false);
            // s is measured along the chord and t to its left. A curve running 0.1 to the right of
            // a unit chord has t = -0.1, and with the final minus sign a constant integrand of 1
            // gives +0.1.
            const double s = (P[0] - o[0]) * d[0] + (P[1] - o[1]) * d[1];
            const double t = -(P[0] - o[0]) * d[1] + (P[1] - o[1]) * d[0];
            const double ds = P[3] * d[0] + P[4] * d[1];
            clear(inner, set->count);
            for (int j = 0; j < r.half; ++j)
                for (int sj = 0; sj < 2; ++sj) {
                    // The inner nodes lie between the chord and the curve point; the matching
                    // factor 0.5 * t is applied when the inner sum is added to out.
                    const double tt = 0.5 * t * (1.0 + (sj ? -r.x[j] : r.x[j]));
                    set->evaluate(o[0] + d[0] * s - d[1] * tt, o[1] + d[1] * s + d[0] * tt, values, set->context);
                    addScaled(inner, values, r.w[j], set->count);
                }
            addScaled(out, inner, r.w[i] * ds * 0.5 * t, set->count);
        }
    // Scales the outer weights to the parameter interval and applies the sign that makes regions
    // on the right positive.
    for (int k = 0; k < set->count; ++k) out[k] *= -hq;
}

void faceIntegrator::chordRegionAdaptive(const double* o, const double* d, SpTgeomBSPLcrv& piece, double q0, double q1,
                                         double* out)
{
    DepthStep step(depth);
    double low[kMaxValues];
    chordRegionRule(o, d, piece, q0, q1, false, low);
    // The finer result goes directly into out, so the early return below already leaves the answer
    // in place.
    chordRegionRule(o, d, piece, q0, q1, true, out);
    const double error = largestDifference(out, low);
    // Besides tolerance and depth, an interval shorter than ten knot tolerances ends the
    // splitting.
    if (error <= tolerance || depth > kMaxChordDepth || q1 - q0 < 10.0 * tol->sameKnotTolerance) return;
    const int parts = subdivisionCount(error);
    double part[kMaxValues];
    clear(out, set->count);
    for (int m = 0; m < parts; ++m) {
        // The last part ends exactly at q1, so rounding leaves no gap or overlap at the end.
        const double a = q0 + (q1 - q0) * m / parts, b = m + 1 == parts ? q1 : q0 + (q1 - q0) * (m + 1) / parts;
        chordRegionAdaptive(o, d, piece, a, b, part);
        addScaled(out, part, 1.0, set->count);
    }
}

// ---- rectangles ------------------------------------------------------------------------------

void faceIntegrator::integrateRectangle(const double* uRange, const double* vRange)
{
    // This is an outermost entry, so the depth count starts afresh.
    depth = 0;
    const double near = 2.1 * tol->sameKnotTolerance;
    double HH[kMaxValues], other[kMaxValues];
    // The fine rule in both directions is the reference; lowering one direction at a time shows
    // which of them causes the error.
    rectangleRule(uRange, vRange, true, true, HH);
    double eu = 0.0, ev = 0.0;
    if (uRange[1] - uRange[0] > near) {
        rectangleRule(uRange, vRange, false, true, other);
        eu = largestDifference(HH, other);
    }
    if (eu > tolerance && vRange[1] - vRange[0] > near) {
        rectangleRule(uRange, vRange, true, false, other);
        ev = largestDifference(HH, other);
    }
    if (eu <= tolerance || ev <= tolerance) {
        addScaled(sums, HH, 1.0, set->count);
        return;
    }
    // Both errors are above the tolerance at this point, and the recursion chooses the direction
    // to split from them.
    const double errors[2] = {eu, ev};
    integrateRectangleAdaptive(uRange, vRange, errors, other);
    addScaled(sums, other, 1.0, set->count);
}

void faceIntegrator::integrateRectangleAdaptive(const double* uRange, const double* vRange, const double* errors,
                                                double* out)
{
    DepthStep step(depth);
    // Only the direction with the larger error is split; the other range is passed on whole.
    const int d = errors[0] > errors[1] ? 0 : 1;
    const double* range = d == 0 ? uRange : vRange;
    const int parts = subdivisionCount(errors[d]);
    const double near = 2.1 * tol->sameKnotTolerance;
    double HH[kMaxValues], low[kMaxValues], part[kMaxValues];
    clear(out, set->count);
    for (int m = 0; m < parts; ++m) {
        double piece[2] = {range[0] + (range[1] - range[0]) * m / parts,
                           m + 1 == parts ? range[1] : range[0] + (range[1] - range[0]) * (m + 1) / parts};
        const double* u = d == 0 ? piece : uRange;
        const double* v = d == 0 ? vRange : piece;
        rectangleRule(u, v, true, true, HH);
        // A strip this narrow is not worth splitting again, so its fine result is taken without an
        // error estimate.
        if (piece[1] - piece[0] <= near) {
            addScaled(out, HH, 1.0, set->count);
            continue;
        }
        // Lowers the rule just in the split direction, so h can be compared with that direction's
        // earlier error.
        rectangleRule(u, v, d != 0, d == 0, low);
        const double h = largestDifference(HH, low);
        if (h <= tolerance || depth > kMaxDepth || h > errors[d]) {
            addScaled(out, HH, 1.0, set->count);
            continue;
        }
        // The other direction keeps the error it came with, so the split can change direction.
        // With errors 8 and 5 and a tolerance of 1, u is cut into 3 parts; a part with h = 2
        // passes on 2 and 5, and v is split next.
        double next[2] = {errors[0], errors[1]};
        next[d] = h;
        integrateRectangleAdaptive(u, v, next, part);
        addScaled(out, part, 1.0, set->count);
    }
}
