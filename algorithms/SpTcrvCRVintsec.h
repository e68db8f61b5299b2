// Sets of 2-D curves with a lazily built two-level box hierarchy (one box per curve, one per
// Bezier segment), intersected set against set; and the record the intersections append.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTboxREC.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTgeomBEZcrv;
class SpTtolerances;

// One meeting of a curve of the first set (a straight segment, parameter 0 to 1) with a curve of
// the second. Point records (kind 0 crossing, 4 touching): lineParam, curveParam and the point
// (x, y). Overlap records (kind 2 the curve runs with the segment, 1 against it): the segment
// interval [lineParam, x] and the curve interval [curveParam, y], curveParam <= y.
struct curveIntersectionRecord {
    double lineParam;
    double curveParam;
    double x;
    double y;
    int32_t lineIndex;  // curve of the first set; -1 marks a record dropped by a merge
    int32_t curveIndex; // curve of the second set
    int32_t kind;
};

using SpTintsecLIST = SpTbasicARRAY<curveIntersectionRecord>;

inline bool isOverlapRecord(const curveIntersectionRecord& r) { return (r.kind & 3) != 0; }

// Squared distances and points compare against this: the parameter-plane tolerance (top of the
// parameter-scale stack, 1 when nothing is pushed, times the top relative accuracy).
double parameterPlaneTolerance(const SpTtolerances& tol);

class SpTcrvCRVintsec {
public:
    // The segment boxes of one curve.
    class BBOXarray : public SpTrCOUNT {
    public:
        explicit BBOXarray(int32_t count);
        ~BBOXarray() override;
        BBOXarray(const BBOXarray&) = delete;
        BBOXarray& operator=(const BBOXarray&) = delete;

        int32_t count;
        SpTboxREC* boxes;
    };

    // The curves are not owned and must outlive the set; nothing but the overall box is built here.
    SpTcrvCRVintsec(SpTgeomBSPLcrv* const* curves, int32_t count, int32_t straightSegments);
    ~SpTcrvCRVintsec();
    SpTcrvCRVintsec(const SpTcrvCRVintsec&) = delete;
    SpTcrvCRVintsec& operator=(const SpTcrvCRVintsec&) = delete;

    // Bezier decomposition and segment boxes of curve i (slots grow as needed).
    void buildSegmentBoxes(int32_t i);
    // Appends the meetings of this set's curves with the other's (computed only when this set is
    // made of straight segments); returns 1.
    int intersect(SpTcrvCRVintsec& other, SpTintsecLIST& results, SpTtolerances& tol);
    // The record's point; for an overlap the other set's curve at its start (or end) parameter.
    void resultPoint(const curveIntersectionRecord& record, SpTcrvCRVintsec& other, bool atEnd, double* out) const;

    int32_t curveCount() const { return curves.count; }
    SpTgeomBSPLcrv* curve(int32_t i) const { return curves.items[i]; }

    int32_t straightSegments;
    SpTboxREC box{2};
    SpTbasicARRAY<SpTgeomBSPLcrv*> curves;
    SpTbasicARRAY<SpTgeomBEZcrv*> bezier;
    SpTbasicARRAY<BBOXarray*> segmentBoxes;
};
