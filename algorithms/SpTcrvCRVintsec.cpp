// Curve sets and their box-pruned intersection: curve boxes first, then the boxes of the Bezier
// segments of the pairs that survive, then the closed-form segment-piece meeting.
#include "algorithms/SpTcrvCRVintsec.h"

#include "algorithms/LinePieceIntersection.h"
#include "foundation/SpTtolerances.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>

namespace {

bool boxesApart(const SpTboxREC& a, const SpTboxREC& b, double x)
{
    for (int k = 0; k < 3; ++k)
        if (a.minCorner[k] > b.maxCorner[k] + x || b.minCorner[k] > a.maxCorner[k] + x) return true;
    return false;
}

// Segment k of a decomposition as a quadratic piece; false for degrees the closed form cannot
// take (a degree-1 segment is raised to 2 exactly).
bool quadraticPiece(const SpTgeomBEZcrv& bez, int k, SpTquadPIECE* piece)
{
    const int p = bez.degree();
    if (p < 1 || p > 2) return false;
    const int dpp = bez.dim;
    // Segments share no storage: each has its own p + 1 control points, and the knots advance by p
    // + 1 per segment too. For degree 1 and knots 0 0 1 1 2 2, segment 1 reads s0 = 1 and s1 = 2.
    const double* cps = bez.pointBase + static_cast<size_t>(k) * (p + 1) * dpp;
    const double* knots = bez.knotBase + static_cast<size_t>(k) * (p + 1);
    piece->rational = !bez.nonRational;
    piece->s0 = knots[p];
    piece->s1 = knots[p + 1];
    double H[3][3];
    for (int i = 0; i <= p; ++i) {
        const double* cp = cps + static_cast<size_t>(i) * dpp;
        H[i][0] = cp[0];
        H[i][1] = cp[1];
        // A 3-D curve is read in its x-y plane.
        H[i][2] = bez.nonRational ? 1.0 : cp[dpp - 1];
    }
    if (p == 1) {
        for (int c = 0; c < 3; ++c) {
            piece->Q[0][c] = H[0][c];
            // The middle point averages all three components, weight included: (0, 0, 1) and (4,
            // 2, 1) give (2, 1, 1).
            piece->Q[1][c] = 0.5 * (H[0][c] + H[1][c]);
            piece->Q[2][c] = H[1][c];
        }
    } else {
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c) piece->Q[i][c] = H[i][c];
    }
    return true;
}

} // namespace

// An empty scale stack leaves the accuracy unscaled; otherwise the current scale multiplies it, so
// 0.5 halves the tolerance.
double parameterPlaneTolerance(const SpTtolerances& tol)
{
    const double scale = tol.parameterScaleStack.count > 0 ? tol.currentParameterScale() : 1.0;
    return scale * tol.currentAccuracy();
}

SpTcrvCRVintsec::BBOXarray::BBOXarray(int32_t n) : count(n), boxes(new SpTboxREC[static_cast<size_t>(n)]) {}

SpTcrvCRVintsec::BBOXarray::~BBOXarray() { delete[] boxes; }

SpTcrvCRVintsec::SpTcrvCRVintsec(SpTgeomBSPLcrv* const* list, int32_t count, int32_t straight)
    : straightSegments(straight), curves(std::max(count, 1)), bezier(std::max(count, 1)),
      segmentBoxes(std::max(count, 1))
{
    box.minCorner[2] = 0.0;
    box.maxCorner[2] = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        // Appended even when its box is missing or empty, so that an index in curves equals the
        // index in list. This body takes no reference on the curve.
        curves.append(list[i]);
        SpTboxREC* own = list[i]->getBoundingBox(true);
        if (own && !own->isEmpty()) {
            for (int k = 0; k < 2; ++k) {
                box.minCorner[k] = std::min(box.minCorner[k], own->minCorner[k]);
                box.maxCorner[k] = std::max(box.maxCorner[k], own->maxCorner[k]);
            }
        }
    }
}

// Gives back the one reference that buildSegmentBoxes took on each decomposition and each box
// array.
SpTcrvCRVintsec::~SpTcrvCRVintsec()
{
    for (int32_t i = 0; i < bezier.count; ++i) SpTrCOUNT::release(bezier[i]);
    for (int32_t i = 0; i < segmentBoxes.count; ++i) SpTrCOUNT::release(segmentBoxes[i]);
}

// Built on first need and kept for later pairs. Curves may be asked for out of order, so both
// arrays are padded with null up to i; a filled bezier slot means its boxes are filled too.
void SpTcrvCRVintsec::buildSegmentBoxes(int32_t i)
{
    while (bezier.count <= i) bezier.append(nullptr);
    while (segmentBoxes.count <= i) segmentBoxes.append(nullptr);
    if (bezier[i]) return;
    auto* bez = new SpTgeomBEZcrv(*curves[i]);
    SpTrCOUNT::addRef(bez);
    bezier[i] = bez;
    auto* boxes = new BBOXarray(bez->segmentCount);
    SpTrCOUNT::addRef(boxes);
    segmentBoxes[i] = boxes;
    const int p = bez->degree();
    for (int k = 0; k < bez->segmentCount; ++k) {
        const double* cps = bez->pointBase + static_cast<size_t>(k) * (p + 1) * bez->dim;
        SpTboxREC::initBox(&boxes->boxes[k], bez->is2D ? 2 : 3);
        // Boxes the control points instead of the curve: with positive weights a Bezier segment
        // lies within their hull, so the box can be too large but cannot cut the segment off.
        SpTcomputePTSbbox walk(cps, bez->dim, bez->nonRational != 0, p + 1, SpTdoubleSTRIDE{bez->dim}, &boxes->boxes[k]);
        walk.forEachPoint();
        // The walk of a 2-D curve supplies no z, so z is fixed at 0.
        if (bez->is2D) boxes->boxes[k].minCorner[2] = boxes->boxes[k].maxCorner[2] = 0.0;
    }
}

// Appends to results and returns 1 whether or not anything meets. Curve pairs whose boxes are
// apart are dropped before any decomposition is built, then segment pairs likewise.
int SpTcrvCRVintsec::intersect(SpTcrvCRVintsec& other, SpTintsecLIST& results, SpTtolerances& tol)
{
    const double x = parameterPlaneTolerance(tol);
    for (int32_t i = 0; i < curves.count; ++i) {
        for (int32_t j = 0; j < other.curves.count; ++j) {
            const SpTboxREC* a = curves[i]->getBoundingBox(false);
            const SpTboxREC* b = other.curves[j]->getBoundingBox(false);
            if (!a || !b || a->isEmpty() || b->isEmpty()) continue;
            // Copies, because flattening z through the pointers would alter the curves' own boxes.
            SpTboxREC flatA = *a, flatB = *b;
            // Both sets live in the parameter plane: z plays no part.
            flatA.minCorner[2] = flatA.maxCorner[2] = flatB.minCorner[2] = flatB.maxCorner[2] = 0.0;
            if (boxesApart(flatA, flatB, x)) continue;
            buildSegmentBoxes(i);
            other.buildSegmentBoxes(j);
            const SpTgeomBEZcrv& first = *bezier[i];
            const SpTgeomBEZcrv& second = *other.bezier[j];
            for (int k = 0; k < first.segmentCount; ++k) {
                SpTquadPIECE segment;
                // Only degrees 1 and 2 yield a piece; segments of other degrees add no records.
                if (!quadraticPiece(first, k, &segment)) continue;
                double P0[2], P2[2];
                segment.cartesian(0, P0);
                segment.cartesian(2, P2);
                // This set's segment enters as the chord between its end points, while the other
                // set's segment keeps its quadratic form.
                const SpTlinePIECE line{{P0[0], P0[1]}, {P2[0], P2[1]}};
                for (int l = 0; l < second.segmentCount; ++l) {
                    SpTboxREC ka = segmentBoxes[i]->boxes[k], lb = other.segmentBoxes[j]->boxes[l];
                    ka.minCorner[2] = ka.maxCorner[2] = lb.minCorner[2] = lb.maxCorner[2] = 0.0;
                    if (boxesApart(ka, lb, x)) continue;
                    SpTquadPIECE piece;
                    if (!quadraticPiece(second, l, &piece)) continue;
                    // Records from earlier pairs must keep their indices, so only those added by
                    // this call are stamped: with 3 before and 5 after, records 3 and 4. The
                    // stamps are curve indices, not segment indices.
                    const int before = results.count;
                    intersectLineWithPiece(line, piece, straightSegments, results, tol);
                    for (int r = before; r < results.count; ++r) {
                        results[r].lineIndex = i;
                        results[r].curveIndex = j;
                    }
                }
            }
        }
    }
    return 1;
}

// The record's curveIndex points into the set that was passed to intersect, so other must be that
// same set.
void SpTcrvCRVintsec::resultPoint(const curveIntersectionRecord& record, SpTcrvCRVintsec& other, bool atEnd,
                                  double* out) const
{
    if (!isOverlapRecord(record)) {
        out[0] = record.x;
        out[1] = record.y;
        return;
    }
    double P[3];
    // In an overlap record y is not a coordinate but the curve parameter at the end of the
    // overlap, and curveParam is the one at its start. For a single point atEnd has no effect.
    other.curves[record.curveIndex]->evalDerivs(atEnd ? record.y : record.curveParam, 0, P, false, false);
    out[0] = P[0];
    out[1] = P[1];
}
