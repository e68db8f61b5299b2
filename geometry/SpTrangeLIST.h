// Lists of closed ranges (angles in [0, 2 pi] or plain parameter ranges): merging, subtracting,
// the hull, and the gaps between ranges around the circle.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cfloat>

struct SpTrange {
    double lo = DBL_MAX;
    double hi = -DBL_MAX;
    bool isEmpty() const { return !(lo <= hi); }
};

// The empty marker, also the answer "none" of the gap queries.
constexpr SpTrange kNoRange{DBL_MAX, -DBL_MAX};

class SpTrangeLIST {
public:
    explicit SpTrangeLIST(int32_t growStep = 10) : ranges(growStep) {}

    int32_t count() const { return ranges.count; }
    const SpTrange& operator[](int32_t i) const { return ranges.items[i]; }

    // Unites the range with every non-empty range that overlaps or touches it, kept in the first
    // of them (the others are emptied); appended when none does.
    void mergeRange(const SpTrange& range);
    // The smallest range holding every non-empty range; kNoRange when there is none.
    SpTrange hull() const;
    void insertRange(const SpTrange& range, int32_t index);
    // On a sorted list of disjoint ranges: removes (a, b) from them; emptied ranges are removed.
    void subtractRange(double a, double b);
    // Drops empty ranges keeping the order, then sorts by lo.
    void finish();

    // Gaps between consecutive ranges around the circle (wrapping past 2 pi), as (start, end).
    SpTrange largestGap() const;
    SpTrange nthLargestGap(int32_t k) const;
    SpTrange nthLongestRange(int32_t k) const;
    // The largest gap when no other gap comes near it (see the rule in the source).
    SpTrange soleLargestGap(double minEdgeGap) const;

    SpTbasicARRAY<SpTrange> ranges;

private:
    void removeAt(int32_t i) { ranges.removeAt(i); }
    // Length of the gap after range i up to the next non-empty range; -1 for an empty range.
    double gapAfter(int32_t i) const;
};
