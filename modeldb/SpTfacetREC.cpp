// Facet records: building, the quad check, point and line queries, transformation, reversal
// and the stored form.
#include "modeldb/SpTfacetREC.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void sub(double* out, const double* a, const double* b)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const double* a) { return std::sqrt(dot(a, a)); }

// The right-hand normal of the first three corners; absent below 1e-4 x the computational
// accuracy, the length under which the corners count as collinear.
void setFacetNormal(SpTfacetREC& f)
{
    // Edges a and b run from corner 1 to corners 2 and 0, so a x b points to the side from which
    // the corners run counterclockwise. Corners (0,0,0), (1,0,0), (0,1,0) give a = (-1,1,0), b =
    // (-1,0,0) and the normal (0,0,1).
    double a[3], b[3], n[3], len = 0.0;
    sub(a, f.corner[2], f.corner[1]);
    sub(b, f.corner[0], f.corner[1]);
    crossProduct(n, a, b);
    normalizeVectorLength(n, n, &len, 3);
    // Written as a negated >= so that a NaN length also ends as an absent normal.
    if (!(len >= 1e-4 * toleranceSettings.computationalAccuracy)) {
        f.normal[0] = kFacetAbsent;
        f.normal[1] = f.normal[2] = 0.0;
        return;
    }
    std::memcpy(f.normal, n, sizeof n);
}

// The modulo closes the outline: side 2 of a triangle and side 3 of a quad both end at corner 0.
const double* sideEnd(const SpTfacetREC& f, int k) { return f.corner[(k + 1) % facetCornerCount(f)]; }

// Nearest point of the segment C-D to Q.
double nearestOnSegment(const double* C, const double* D, const double* Q, double* point)
{
    double s[3], w[3];
    sub(s, D, C);
    sub(w, Q, C);
    const double ss = dot(s, s);
    // A segment of no length gives 0 here instead of a division by zero, so C itself is the
    // nearest point.
    double e = ss > 0.0 ? dot(w, s) / ss : 0.0;
    e = std::clamp(e, 0.0, 1.0);
    for (int i = 0; i < 3; ++i) point[i] = C[i] + e * s[i];
    return std::sqrt(distanceSquared(point, Q, 3));
}

// Without a plane the nearest point lies on a side.
double nearestOnSides(const SpTfacetREC& f, const double* Q, double* nearest)
{
    double best = DBL_MAX;
    for (int k = 0; k < facetCornerCount(f); ++k) {
        double p[3];
        const double d = nearestOnSegment(f.corner[k], sideEnd(f, k), Q, p);
        if (d < best) {
            best = d;
            std::memcpy(nearest, p, sizeof p);
        }
    }
    return best;
}

// Corner classification of the quad and triangle check (see checkFacet).
int classifyCorners(const double* B, const double* P, const double* Q, const SpTtolREC& tol, bool quad, double* m)
{
    // Codes: 0 is a true corner at P; 1, 2 and 3 name the coinciding pair; 4, 5 and 6 mean the
    // three points lie on one line. Codes 1 to 3 return before m is written, so a caller may use m
    // only after another code.
    if (pointsCoincide(tol, P, B)) return 1;
    if (pointsCoincide(tol, Q, P)) return 2;
    if (pointsCoincide(tol, Q, B)) return 3;
    double qp[3], bp[3];
    sub(qp, Q, P);
    sub(bp, B, P);
    crossProduct(m, qp, bp);
    const double lbp = length(bp);
    // The cross product's length over the length of B-P is Q's distance from the line through B
    // and P. With B (0,0,0), P (1,0,0), Q (1,2,0) it is 2 / 1 = 2, a true corner.
    if (lbp > 0.0 && length(m) / lbp > toleranceSettings.computationalAccuracy) return 0;
    if (!quad) return 6;
    // On one line, a negative product puts P between B and Q (4). Otherwise B and Q lie on the
    // same side of P, and the longer distance tells whether Q is beyond B (5) or not (6).
    if (dot(qp, bp) < 0.0) return 4;
    if (length(qp) > lbp) return 5;
    return 6;
}

// Same corner order as setFacetNormal but not normalized, since acceptAgainstNormal uses only the
// sign of its product with the stored normal.
void cornerOrderNormal(const SpTfacetREC& f, double* m)
{
    double a[3], b[3];
    sub(a, f.corner[2], f.corner[1]);
    sub(b, f.corner[0], f.corner[1]);
    crossProduct(m, a, b);
}

// The last step of the check: a stored normal against the corner order.
bool acceptAgainstNormal(SpTfacetREC& f, const double* m, bool* reversed)
{
    // The stored normal wins: the corners are turned round and the normal stays, so the two agree
    // afterwards. A product of exactly 0 leaves the order alone.
    if (facetHasNormal(f) && dot(m, f.normal) < 0.0) {
        reverseFacet(f);
        *reversed = true;
    }
    return true;
}

bool checkTriangle(SpTfacetREC& f, const SpTtolREC& tol, bool* reversed)
{
    double m[3];
    // With quad false a collinear triple comes back as 6, so every nonzero code here is a triangle
    // without area or with coinciding corners.
    if (classifyCorners(f.corner[0], f.corner[1], f.corner[2], tol, false, m) != 0) return false;
    return acceptAgainstNormal(f, m, reversed);
}

} // namespace

SpTfacetREC emptyFacetRecord()
{
    SpTfacetREC f{};
    f.corner[3][0] = kFacetAbsent;
    f.normal[0] = kFacetAbsent;
    return f;
}

bool coordinatesCoincide(const SpTtolREC& tol, double a, double b)
{
    const double gap = std::fabs(a - b);
    // The comparison is strict, so with an absolute tolerance of 0 even equal values do not
    // coincide.
    if (tol.mode == kTolAbsolute) return gap < tol.value;
    // The larger magnitude scales the bound: at a value of 1e-6, 1000 and 1000.0005 coincide,
    // their gap of 0.0005 being below about 0.001. Near zero the accuracy takes over, as the
    // scaled bound would shrink to nothing.
    const double bound = std::max(tol.value * std::max(std::fabs(a), std::fabs(b)), toleranceSettings.computationalAccuracy);
    return gap < bound;
}

bool pointsCoincide(const SpTtolREC& tol, const double* a, const double* b)
{
    // Each axis is tested by itself, so two coinciding points may lie farther apart than the bound
    // of a single axis.
    return coordinatesCoincide(tol, a[0], b[0]) && coordinatesCoincide(tol, a[1], b[1]) &&
           coordinatesCoincide(tol, a[2], b[2]);
}

void initTriangleFacet(SpTfacetREC& f, const double* a, const double* b, const double* c)
{
    std::memcpy(f.corner[0], a, 3 * sizeof(double));
    std::memcpy(f.corner[1], b, 3 * sizeof(double));
    std::memcpy(f.corner[2], c, 3 * sizeof(double));
    f.corner[3][0] = kFacetAbsent;
    f.corner[3][1] = f.corner[3][2] = 0.0;
    setFacetNormal(f);
}

void initQuadFacet(SpTfacetREC& f, const double* a, const double* b, const double* c, const double* d)
{
    // This must come first, because it marks the fourth corner absent. The normal follows from a,
    // b and c alone; d has no part in it, even when it lies off their plane.
    initTriangleFacet(f, a, b, c);
    std::memcpy(f.corner[3], d, 3 * sizeof(double));
}

// Each weight is the signed area of the triangle Q makes with the opposite side, over the whole
// area, both measured along the normal so that Q's height drops out. For corners (0,0,0), (1,0,0),
// (0,1,0) and Q (0.25,0.25,5) the weights are 0.5, 0.25, 0.25. Outside the triangle a weight turns
// negative.
void facetBarycentric(const SpTfacetREC& f, const double* Q, double* w)
{
    const double *P0 = f.corner[0], *P1 = f.corner[1], *P2 = f.corner[2];
    if (facetHasNormal(f)) {
        double a[3], b[3], c[3];
        sub(a, P1, P0);
        sub(b, P2, P0);
        crossProduct(c, a, b);
        const double A = dot(c, f.normal);
        // Zero means the corners span no area as seen along the normal; the weights then come from
        // the longest side, as without a normal.
        if (A != 0.0) {
            const double* pairs[3][2] = {{P1, P2}, {P2, P0}, {P0, P1}};
            for (int i = 0; i < 3; ++i) {
                double u[3], v[3];
                sub(u, pairs[i][0], Q);
                sub(v, pairs[i][1], Q);
                crossProduct(c, u, v);
                w[i] = dot(c, f.normal) / A;
            }
            return;
        }
    }
    // These equal weights stand when even the longest side is shorter than the computational
    // accuracy.
    w[0] = w[1] = w[2] = 1.0 / 3.0;
    // Sides in order of preference on equal lengths: P0-P2, P0-P1, P1-P2 (near end, far end, third).
    const int sides[3][3] = {{0, 2, 1}, {0, 1, 2}, {1, 2, 0}};
    int best = 0;
    double bestLength = -1.0;
    for (int s = 0; s < 3; ++s) {
        const double l = distanceSquared(f.corner[sides[s][0]], f.corner[sides[s][1]], 3);
        // Strictly greater, so the earlier row of the table wins on equal lengths.
        if (l > bestLength) {
            bestLength = l;
            best = s;
        }
    }
    const double ca = toleranceSettings.computationalAccuracy;
    if (bestLength < ca * ca) return;
    const double* nearEnd = f.corner[sides[best][0]];
    const double* farEnd = f.corner[sides[best][1]];
    double side[3], q[3], r[3];
    sub(side, farEnd, nearEnd);
    sub(q, Q, nearEnd);
    sub(r, farEnd, Q);
    w[sides[best][2]] = 0.0;
    // bestLength is already squared, so this is the fraction of the way along the side, not
    // clamped to it. On a side from x = 0 to x = 4 with Q at x = 1, the far end gets 4/16 = 0.25
    // and the near end 12/16 = 0.75.
    w[sides[best][1]] = dot(q, side) / bestLength;
    w[sides[best][0]] = dot(r, side) / bestLength;
}

double facetDistance(const SpTfacetREC& f, const double* Q, double* nearest)
{
    if (!facetHasNormal(f)) return nearestOnSides(f, Q, nearest);
    const double* n = f.normal;
    double c0q[3];
    sub(c0q, f.corner[0], Q);
    // Signed distance along the unit normal from Q to the facet's plane; F is the foot of that
    // perpendicular.
    const double t = dot(c0q, n);
    double F[3];
    for (int i = 0; i < 3; ++i) F[i] = Q[i] + t * n[i];
    bool inside = true;
    double bestD = DBL_MAX, bestPoint[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < facetCornerCount(f); ++k) {
        const double* C = f.corner[k];
        double s[3], w[3], sw[3];
        sub(s, sideEnd(f, k), C);
        sub(w, F, C);
        const double ls = length(s);
        // A side of no length has no direction, and dividing by ls would spoil the test.
        if (ls == 0.0) continue;
        crossProduct(sw, s, w);
        // Signed distance of F from the side's line within the plane, negative outside. This
        // relies on the corners running counterclockwise about the normal, which checkFacet sets
        // up.
        const double D = dot(sw, n) / ls;
        if (!(D < 0.0)) continue;
        // Only a side F lies outside of can hold the nearest point of a convex facet.
        inside = false;
        const double e = dot(w, s) / (ls * ls);
        // Only feet strictly between the side's ends count here; the ends are left to the corner
        // search below.
        if (e > 0.0 && e < 1.0 && std::fabs(D) <= bestD) {
            bestD = std::fabs(D);
            for (int i = 0; i < 3; ++i) bestPoint[i] = C[i] + e * s[i];
        }
    }
    if (inside) {
        std::memcpy(nearest, F, sizeof F);
        return std::fabs(t);
    }
    if (bestD != DBL_MAX) {
        std::memcpy(nearest, bestPoint, sizeof bestPoint);
        // Height and in-plane distance are at right angles: 3 above the plane and 4 outside a side
        // make 5.
        return std::sqrt(t * t + bestD * bestD);
    }
    // F is outside, but beside no side between its ends, so a corner is nearest.
    double best = DBL_MAX;
    for (int k = 0; k < facetCornerCount(f); ++k) {
        const double d = distanceSquared(f.corner[k], Q, 3);
        if (d < best) {
            best = d;
            std::memcpy(nearest, f.corner[k], 3 * sizeof(double));
        }
    }
    return std::sqrt(best);
}

double intersectLineFacet(const SpTfacetREC& f, const double* P, const double* d, double* point)
{
    const int corners = facetCornerCount(f);
    if (facetHasNormal(f)) {
        double t, H[3];
        // When the line gives no plane hit, or hits outside the sides, the search over the sides
        // below decides.
        if (intersectLineWithPlane(f.corner[0], f.normal, P, d, false, &t, H) == kVecOk) {
            bool inside = true;
            for (int k = 0; k < corners && inside; ++k) {
                double s[3], h[3], c[3];
                sub(s, sideEnd(f, k), f.corner[k]);
                sub(h, H, f.corner[k]);
                crossProduct(c, s, h);
                // Zero counts as inside, so a line through a side or corner still pierces the
                // facet.
                inside = dot(c, f.normal) >= 0.0;
            }
            if (inside) {
                std::memcpy(point, H, sizeof H);
                return 0.0;
            }
        }
    }
    double best = DBL_MAX;
    for (int k = 0; k < corners; ++k) {
        const double* C = f.corner[k];
        const double* D = sideEnd(f, k);
        double along = 0.0, lineParam = 0.0, distance = DBL_MAX;
        closestApproachLineSegment(C, D, P, d, &along, &lineParam, &distance);
        if (distance < best) {
            best = distance;
            // The reported point lies on the side, not on the line.
            for (int i = 0; i < 3; ++i) point[i] = (1.0 - along) * C[i] + along * D[i];
        }
    }
    return best;
}

void transformFacet(SpTfacetREC& f, const SpTviewMATRIX& matrix)
{
    // Only present corners are transformed: a moved absent marker would no longer equal
    // kFacetAbsent, and the triangle would read as a quad.
    for (int k = 0; k < facetCornerCount(f); ++k) matrix.transformPoint(f.corner[k]);
    if (facetHasNormal(f)) matrix.transformNormal(f.normal);
}

void reverseFacet(SpTfacetREC& f)
{
    // The swapped pair differs because a triangle's slot 3 holds the absent marker, which must
    // stay there. A quad keeps its corner 0 first.
    const int a = facetCornerCount(f) == 4 ? 1 : 0;
    const int b = a == 1 ? 3 : 2;
    for (int i = 0; i < 3; ++i) std::swap(f.corner[a][i], f.corner[b][i]);
}

void removeFacetCorner(SpTfacetREC& f, int corner)
{
    if (corner < 0 || corner > 3) return;
    // Removing corner 1 of a quad leaves old corners 0, 2 and 3 in slots 0 to 2. The normal is not
    // recomputed. The record must be a quad, or the absent marker would move into slot 2.
    for (int k = corner; k < 3; ++k) std::memcpy(f.corner[k], f.corner[k + 1], 3 * sizeof(double));
    f.corner[3][0] = kFacetAbsent;
    f.corner[3][1] = f.corner[3][2] = 0.0;
}

int facetSideDirection(const SpTfacetREC& f, int corner, double* direction)
{
    double s[3];
    sub(s, sideEnd(f, corner), f.corner[corner]);
    return normalizeVector(direction, s, 3);
}

bool checkFacet(SpTfacetREC& f, const SpTtolREC& tol, int* removedCorner, bool* reversed)
{
    *removedCorner = -1;
    *reversed = false;
    if (facetCornerCount(f) == 3) return checkTriangle(f, tol, reversed);
    double m[3];
    // Corners (0,0,0), (1,0,0), (2,0,0), (0,2,0) give code 4 here: corner 1 lies on the line from
    // 0 to 2 and is dropped, leaving a good triangle.
    const int first = classifyCorners(f.corner[0], f.corner[1], f.corner[2], tol, true, m);
    // Corners 0 and 2 coincide, so the quad is folded onto itself and dropping one corner cannot
    // mend it.
    if (first == 3) return false;
    if (first != 0) {
        // The record is changed before the triangle check, so a false result can still leave it
        // one corner shorter, with removedCorner at 1.
        removeFacetCorner(f, 1);
        *removedCorner = 1;
        return checkTriangle(f, tol, reversed);
    }
    const int second = classifyCorners(f.corner[0], f.corner[1], f.corner[3], tol, true, m);
    // Corners 1 and 3 coincide: the other diagonal has collapsed, which rejects the quad as well.
    if (second == 2) return false;
    int removed = 0;
    if (second == 0) {
        // The last triple, around corner 2. On success m holds its corner-order normal, which the
        // final step compares with the stored one.
        if (classifyCorners(f.corner[1], f.corner[2], f.corner[3], tol, true, m) == 0)
            return acceptAgainstNormal(f, m, reversed);
        removed = 2;
    }
    removeFacetCorner(f, removed);
    *removedCorner = removed;
    // m may belong to a triple with the dropped corner, or be unwritten after a coincidence, so it
    // is taken again from the three corners left.
    cornerOrderNormal(f, m);
    return acceptAgainstNormal(f, m, reversed);
}

bool writeFacetNative(const SpTfacetREC& f, SpTdbWRITEstream& out)
{
    return out.writeBytes(f.corner, sizeof f.corner) && out.writeBytes(f.normal, sizeof f.normal);
}

bool readFacetNative(SpTfacetREC& f, SpTdbREADstream& in)
{
    // Raw doubles bring the absent markers back bit for bit, as the exact comparisons with
    // kFacetAbsent need. A short read can leave the record partly filled.
    return in.readBytes(f.corner, sizeof f.corner) && in.readBytes(f.normal, sizeof f.normal);
}
