// Range lists: merge, subtract, hull and the circular gap queries.
#include "geometry/SpTrangeLIST.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Maintains a list of closed ranges and answers questions about the gaps they leave on a circle.
// mergeRange may leave emptied entries behind; finish drops them and sorts by lo, the order that
// subtractRange and the gap queries rely on. The gap queries measure from each range to its next
// non-empty neighbour through gapAfter, wrapping by 2 pi, except that largestGap treats a lone
// range directly. Gaps are returned as start and end, and the end may lie beyond 2 pi.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Stable insertion sort: the lists are short, and it needs no temporary buffer.
template <class T, class Before>
void insertionSort(T* first, T* last, Before before)
{
    // Needs at least one element, as first + 1 is formed before the test; both callers check this.
    for (T* i = first + 1; i < last; ++i) {
        T value = *i;
        T* j = i;
        for (; j > first && before(value, *(j - 1)); --j) *j = *(j - 1);
        *j = value;
    }
}

// The k-th entry by decreasing value (earliest index on ties) among values >= 0; -1 when none.
int32_t nthLargestIndex(const std::vector<double>& values, int32_t k)
{
    // Indices are sorted instead of values, so the answer still points at its range: values {2, 5,
    // 5} give the order 1, 2, 0. k counts from 0 and must not be negative.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < static_cast<int32_t>(values.size()); ++i)
        if (values[i] >= 0.0) order.push_back(i);
    if (!order.empty())
        insertionSort(order.data(), order.data() + order.size(), [&](int32_t a, int32_t b) { return values[a] > values[b]; });
    return k < static_cast<int32_t>(order.size()) ? order[k] : -1;
}

} // namespace

void SpTrangeLIST::mergeRange(const SpTrange& range)
{
    // One pass is enough while the stored ranges are disjoint: whatever touches the grown range
    // then touches the given one too. Merging [1, 2] into [0, 1], [2, 3] makes the first entry [0,
    // 2], then [0, 3], and empties the second.
    SpTrange merged = range;
    int32_t first = -1;
    for (int32_t i = 0; i < ranges.count; ++i) {
        SpTrange& r = ranges.items[i];
        if (r.isEmpty() || r.hi < merged.lo || r.lo > merged.hi) continue;
        merged.lo = std::min(merged.lo, r.lo);
        merged.hi = std::max(merged.hi, r.hi);
        if (first < 0) {
            first = i;
        } else {
            r = kNoRange;
        }
        ranges.items[first] = merged;
    }
    if (first < 0) ranges.append(range);
}

SpTrange SpTrangeLIST::hull() const
{
    // Starting from the reversed limits lets the first non-empty range set both ends without a
    // special case.
    SpTrange h = kNoRange;
    for (int32_t i = 0; i < ranges.count; ++i) {
        const SpTrange& r = ranges.items[i];
        if (r.isEmpty()) continue;
        h.lo = std::min(h.lo, r.lo);
        h.hi = std::max(h.hi, r.hi);
    }
    return h;
}

void SpTrangeLIST::insertRange(const SpTrange& range, int32_t index)
{
    index = std::clamp(index, 0, ranges.count);
    ranges.append(range);
    // The append only makes room; the entries from index on then move up by one, copied from the
    // back because source and target overlap.
    std::copy_backward(ranges.items + index, ranges.items + ranges.count - 1, ranges.items + ranges.count);
    ranges.items[index] = range;
}

void SpTrangeLIST::subtractRange(double a, double b)
{
    const int32_t n = ranges.count;
    // i becomes the first range reaching past a, and j the last one that (a, b) can touch. For [0,
    // 2], [4, 6], [8, 10] minus (1, 9), i is 0 and j is 2, which leaves [0, 1], [9, 10].
    int32_t i = 0;
    while (i < n && !(ranges.items[i].hi > a)) ++i;
    if (i == n) return;
    int32_t j = i;
    while (j < n && !(ranges.items[j].hi >= b)) ++j;
    if (j == n || ranges.items[j].lo > b) --j;
    // j falls before i when (a, b) lies wholly in a gap, so there is nothing to cut.
    if (j < 0 || j < i) return;
    if (i == j) {
        SpTrange& r = ranges.items[i];
        if (r.lo < a) {
            if (b >= r.hi) {
                r.hi = a;
            } else {
                // The cut lies inside the range and splits it: [0, 10] minus (3, 5) gives [0, 3]
                // and [5, 10]. The tail is saved before hi is overwritten.
                const SpTrange tail{b, r.hi};
                r.hi = a;
                insertRange(tail, i + 1);
            }
        } else if (b < r.hi) {
            r.lo = b;
        } else {
            removeAt(i);
        }
        return;
    }
    // Ranges strictly between i and j go; then j and i are cut (j first, so i's index holds).
    for (int32_t k = j - 1; k > i; --k) removeAt(k);
    // With the middle ranges gone, the last affected range sits directly after i.
    j = i + 1;
    if (b >= ranges.items[j].hi) removeAt(j);
    else ranges.items[j].lo = b;
    if (ranges.items[i].lo >= a) removeAt(i);
    else ranges.items[i].hi = a;
}

void SpTrangeLIST::finish()
{
    SpTrange* end = std::remove_if(ranges.items, ranges.items + ranges.count, [](const SpTrange& r) { return r.isEmpty(); });
    ranges.count = static_cast<int32_t>(end - ranges.items);
    if (ranges.count > 1)
        insertionSort(ranges.items, ranges.items + ranges.count, [](const SpTrange& x, const SpTrange& y) { return x.lo < y.lo; });
}

double SpTrangeLIST::gapAfter(int32_t i) const
{
    const SpTrange& r = ranges.items[i];
    if (r.isEmpty()) return -1.0;
    // Running up to a full turn brings the search back to range i itself, so a lone non-empty
    // range among empty ones still finds a neighbour.
    for (int32_t step = 1; step <= ranges.count; ++step) {
        const SpTrange& next = ranges.items[(i + step) % ranges.count];
        if (next.isEmpty()) continue;
        // A neighbour starting below r.hi is taken as lying one turn further on: from [3, 6] to
        // [1, 2] the gap is 1 + 2 pi - 6, about 1.28.
        return next.lo < r.hi ? next.lo + kTwoPi - r.hi : next.lo - r.hi;
    }
    return -1.0;
}

SpTrange SpTrangeLIST::largestGap() const
{
    if (ranges.count == 0) return kNoRange;
    if (ranges.count == 1) {
        const SpTrange& r = ranges.items[0];
        // A range covering the full circle leaves no gap, while a single point leaves the whole
        // circle. Otherwise the gap runs from hi round to lo, so [1, 2] gives about [2, 7.28].
        if (r.isEmpty() || r.hi - r.lo >= kTwoPi) return kNoRange;
        if (r.hi - r.lo == 0.0) return SpTrange{0.0, kTwoPi};
        return SpTrange{r.hi, r.lo + kTwoPi};
    }
    int32_t best = -1;
    double bestGap = -1.0;
    for (int32_t i = 0; i < ranges.count; ++i) {
        const double g = gapAfter(i);
        // The strict test keeps the earliest of equal gaps, and the -1 of an empty range never
        // beats the start value.
        if (g > bestGap) {
            best = i;
            bestGap = g;
        }
    }
    if (best < 0) return kNoRange;
    return SpTrange{ranges.items[best].hi, ranges.items[best].hi + bestGap};
}

SpTrange SpTrangeLIST::nthLargestGap(int32_t k) const
{
    if (k >= ranges.count) return kNoRange;
    std::vector<double> gaps(ranges.count);
    for (int32_t i = 0; i < ranges.count; ++i) gaps[i] = std::max(0.0, gapAfter(i));
    const int32_t i = nthLargestIndex(gaps, k);
    if (i < 0) return kNoRange;
    return SpTrange{ranges.items[i].hi, ranges.items[i].hi + gaps[i]};
}

SpTrange SpTrangeLIST::nthLongestRange(int32_t k) const
{
    if (k >= ranges.count) return kNoRange;
    std::vector<double> lengths(ranges.count);
    for (int32_t i = 0; i < ranges.count; ++i) {
        const SpTrange& r = ranges.items[i];
        // An empty range ranks with length 0; if it is picked, the entry returned is itself empty
        // and reads as none.
        lengths[i] = r.isEmpty() ? 0.0 : r.hi - r.lo;
    }
    const int32_t i = nthLargestIndex(lengths, k);
    return i < 0 ? kNoRange : ranges.items[i];
}

// The largest gap stands alone when the second largest is no longer than twice the largest gap
// between edges (or practically zero when the edges leave none).
SpTrange SpTrangeLIST::soleLargestGap(double minEdgeGap) const
{
    if (ranges.count == 0) return kNoRange;
    // A lone range has no second gap to compare with, and largestGap handles its full-circle and
    // single-point cases.
    if (ranges.count == 1) return largestGap();
    const SpTrange second = nthLargestGap(1);
    // With minEdgeGap 0.1 the limit is 0.2: a second gap of 0.15 lets the largest through, one of
    // 0.5 gives kNoRange.
    const double limit = minEdgeGap < 1e-10 ? 1e-12 : 2.0 * minEdgeGap;
    if (second.isEmpty() || second.hi - second.lo <= limit) return nthLargestGap(0);
    return kNoRange;
}
