// Section segment chaining over a hash of quantised end points: each coordinate's cell is a run of
// 32 neighbouring floats (wider than the relative match distance), values near zero share one
// cell, so a search looks at a handful of cells, not at every segment.
#include "algorithms/SectionChaining.h"

#include "modeldb/SpTdbEDGE.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Both limits are compared with sectionPointDistance, so they are relative to a coordinate's size:
// at 100 the first allows a difference of about 5e-5.
constexpr float kSameSegment = 5e-7f;
constexpr float kLinked = 1e-6f;
// Coordinates below this share the cell that absolute comparisons near zero need.
constexpr float kNearZero = 1e-5f;
// Float bits shifted down by 5 stay within about 2^26 in magnitude, so no ordinary cell can take
// this number.
constexpr int64_t kZeroCell = INT64_MIN;

// The difference is divided by a, so swapping the arguments can change the result slightly. Where
// either value is below FLT_MIN the quotient would explode or be undefined, and the plain
// difference is used.
float coordinateDistance(float a, float b)
{
    const bool aTiny = std::fabs(a) < FLT_MIN, bTiny = std::fabs(b) < FLT_MIN;
    if (aTiny && bTiny) return 0.0f;
    if (aTiny || bTiny) return std::fabs(a - b);
    return std::fabs((a - b) / a);
}

// Neighbouring floats get neighbouring integers, across zero too.
int64_t orderedBits(float c)
{
    // Reading the sign-magnitude bits and negating the magnitude of negative values makes the
    // integers rise with the floats; -0.0 and 0.0 both give 0.
    int32_t bits = 0;
    std::memcpy(&bits, &c, sizeof bits);
    return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : static_cast<int64_t>(bits);
}

int64_t cellOf(float c) { return std::fabs(c) < kNearZero ? kZeroCell : orderedBits(c) >> 5; }

// The cells of every value that may lie within the link distance of c.
void cellsNear(float c, std::vector<int64_t>& out)
{
    out.clear();
    // The reach is twice the link distance, which leaves room for rounding to float. For c = 1 the
    // range is 0.999998 to 1.000002, from 34 floats below 1 to 17 above, and touches three cells.
    const double reach = std::fabs(c) < FLT_MIN ? kLinked : 2.0 * kLinked * std::fabs(c);
    const float lo = static_cast<float>(c - reach), hi = static_cast<float>(c + reach);
    if (std::fabs(lo) < kNearZero || std::fabs(hi) < kNearZero || (lo < 0.0f && hi > 0.0f)) out.push_back(kZeroCell);
    auto addRun = [&](float a, float b) {
        // The negated test also rejects NaN. One of the two runs is normally empty, because a
        // range around a positive c has no part below -kNearZero, and the reverse.
        if (!(a <= b)) return;
        for (int64_t k = orderedBits(a) >> 5, last = orderedBits(b) >> 5; k <= last; ++k) out.push_back(k);
    };
    addRun(std::max(lo, kNearZero), hi);
    addRun(lo, std::min(hi, -kNearZero));
}

struct CellKey {
    int64_t c[3];
    bool operator==(const CellKey& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
};

struct CellHash {
    size_t operator()(const CellKey& k) const
    {
        uint64_t h = 1469598103934665603ull;
        // The multiplication after each xor makes the hash depend on coordinate order; keys that
        // still collide are told apart by CellKey's comparison.
        for (int64_t v : k.c) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

// Which segments are still present, and where their ends lie.
class EndIndex {
public:
    // The index keeps a reference to the caller's segments, so that vector must outlive it and
    // must not be resized meanwhile.
    explicit EndIndex(const std::vector<SpTsectionSEGMENT>& segments) : segments(segments), present(segments.size(), 1)
    {
        for (size_t s = 0; s < segments.size(); ++s)
            for (int e = 0; e < 2; ++e) {
                const SpTsectionEND& end = segments[s].ends[e];
                // A segment with both ends in one cell is entered there twice; near() removes the
                // repeat.
                cells[{{cellOf(end.x), cellOf(end.y), cellOf(end.z)}}].push_back(static_cast<int32_t>(s));
            }
    }

    // The present segments with an end near p (each once, in store order).
    const std::vector<int32_t>& near(const SpTsectionEND& p)
    {
        // The result is a member that the next call overwrites. It holds candidates by cell only,
        // so callers still have to measure the exact distance.
        found.clear();
        cellsNear(p.x, xs);
        cellsNear(p.y, ys);
        cellsNear(p.z, zs);
        for (int64_t x : xs)
            for (int64_t y : ys)
                for (int64_t z : zs) {
                    auto it = cells.find({{x, y, z}});
                    if (it == cells.end()) continue;
                    for (int32_t s : it->second)
                        if (present[s]) found.push_back(s);
                }
        // Sorting is needed for unique to work, and it also makes the choice between equal
        // candidates in nextSegment independent of hash order.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    const std::vector<SpTsectionSEGMENT>& segments;
    // 1 while a segment may still be used. Entries in cells are never removed, so clearing this
    // flag is what takes a segment out of later searches.
    std::vector<uint8_t> present;

private:
    std::unordered_map<CellKey, std::vector<int32_t>, CellHash> cells;
    std::vector<int32_t> found;
    std::vector<int64_t> xs, ys, zs;
};

bool bothKind(const SpTsectionSEGMENT& s, int kind) { return s.ends[0].kind == kind && s.ends[1].kind == kind; }

// A kind-4 end on another edge than the segment's other end.
bool onOtherEdge(const SpTsectionSEGMENT& s, int e) { return s.ends[e].kind == 4 && s.ends[e].edge != s.ends[1 - e].edge; }

// A duplicate may be stored in the opposite direction, so both pairings of the ends count.
bool sameSegment(const SpTsectionSEGMENT& a, const SpTsectionSEGMENT& b)
{
    const auto& A = a.ends;
    const auto& B = b.ends;
    return (sectionPointDistance(A[0], B[0]) < kSameSegment && sectionPointDistance(A[1], B[1]) < kSameSegment) ||
           (sectionPointDistance(A[0], B[1]) < kSameSegment && sectionPointDistance(A[1], B[0]) < kSameSegment);
}

// True when A goes, false when B goes.
bool dropFirstOfPair(const SpTsectionSEGMENT& a, const SpTsectionSEGMENT& b)
{
    if (bothKind(a, 0)) return true;
    if (bothKind(b, 0) || bothKind(a, 2)) return false;
    if (bothKind(b, 2)) return true;
    // A goes only if it does not join two different edges while B does. With A along edge E and B
    // from E to F, A goes; if both or neither cross, B goes and the earlier segment stays.
    const bool aOnEdge = (a.ends[0].kind == 4 || a.ends[1].kind == 4) && a.ends[0].edge != a.ends[1].edge;
    const bool bCrossesEdges = onOtherEdge(b, 0) || onOtherEdge(b, 1);
    return !(aOnEdge || !bCrossesEdges);
}

void dropDuplicates(EndIndex& index)
{
    const auto& segs = index.segments;
    for (size_t a = 0; a < segs.size(); ++a) {
        if (!index.present[a]) continue;
        // Searching from end 0 alone is enough, since a duplicate must have one of its two ends
        // there.
        std::vector<int32_t> later = index.near(segs[a].ends[0]);
        for (int32_t b : later) {
            // Taking only higher indices judges each pair once, with the earlier segment as A.
            if (b <= static_cast<int32_t>(a) || !index.present[b] || !sameSegment(segs[a], segs[b])) continue;
            if (dropFirstOfPair(segs[a], segs[b])) {
                index.present[a] = 0;
                break;
            }
            index.present[b] = 0;
        }
    }
}

// An end on an edge lets the chain pass only if its segment runs along that edge: the other end is
// on the same edge, or is a boundary end at one of the edge's vertices. A segment arriving from
// inside the face stops there.
bool stopsChain(const SpTsectionSEGMENT& s, int e)
{
    const SpTsectionEND& end = s.ends[e];
    const SpTsectionEND& other = s.ends[1 - e];
    if (end.kind == 0) return false;
    if (end.kind & 2) return true;
    if (other.kind == 4 && other.edge == end.edge) return false;
    if (!(other.kind & 2)) return true;
    const bool atEdgeVertex = end.edge && other.vertex && (other.vertex == end.edge->start || other.vertex == end.edge->end);
    return !atEdgeVertex;
}

bool special(const SpTsectionSEGMENT& s, int e) { return s.ends[e].kind == 2 || onOtherEdge(s, e); }

// The next segment at p and its continuing end; false when none.
bool nextSegment(EndIndex& index, const SpTsectionEND& p, int32_t* segment, int* continuing)
{
    const auto& segs = index.segments;
    struct Candidate {
        int32_t s;
        int end;
        float d;
    };
    std::vector<Candidate> candidates;
    for (int32_t s : index.near(p)) {
        const float d0 = sectionPointDistance(p, segs[s].ends[0]), d1 = sectionPointDistance(p, segs[s].ends[1]);
        const float d = std::min(d0, d1);
        if (d < kLinked) candidates.push_back({s, d1 < d0 ? 1 : 0, d});
    }
    if (candidates.empty()) return false;
    // Segments of practically no length are taken first, the last in store order leading; left
    // behind, one would stay present and could start a chain of its own.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const SpTsectionSEGMENT& s = segs[it->s];
        if (!(sectionPointDistance(s.ends[0], s.ends[1]) < kSameSegment)) continue;
        int c = sectionPointDistance(s.ends[1], p) > sectionPointDistance(s.ends[0], p) ? 1 : 0;
        // With both ends at nearly the same point, the end on a boundary or crossing an edge is
        // preferred, so that stopsChain gets to see it.
        if (!special(s, c) && special(s, 1 - c)) c = 1 - c;
        *segment = it->s;
        *continuing = c;
        return true;
    }
    const Candidate* best = &candidates[0];
    // The strict comparison gives ties to the earliest segment. The chain then leaves by the end
    // opposite the touching one.
    for (const Candidate& c : candidates)
        if (c.d < best->d) best = &c;
    *segment = best->s;
    *continuing = 1 - best->end;
    return true;
}

// Adds the given end, then one end for each segment linked on, so a joint appears once. The caller
// must have cleared the starting segment's flag; each step clears one more, which bounds the loop
// even on a closed ring.
void walk(EndIndex& index, int32_t segment, int end, SpTsectionPOLYLINE& line)
{
    for (;;) {
        const SpTsectionEND& current = index.segments[segment].ends[end];
        line.push_back(&current);
        if (stopsChain(index.segments[segment], end)) return;
        int32_t next = -1;
        int continuing = 0;
        if (!nextSegment(index, current, &next, &continuing)) return;
        index.present[next] = 0;
        segment = next;
        end = continuing;
    }
}

} // namespace

float sectionPointDistance(const SpTsectionEND& a, const SpTsectionEND& b)
{
    const float d = std::max({coordinateDistance(a.x, b.x), coordinateDistance(a.y, b.y), coordinateDistance(a.z, b.z)});
    return std::max(d, FLT_MIN);
}

void chainSectionSegments(const std::vector<SpTsectionSEGMENT>& segments, std::vector<SpTsectionPOLYLINE>& polylines)
{
    EndIndex index(segments);
    dropDuplicates(index);
    for (size_t s = 0; s < segments.size(); ++s) {
        if (!index.present[s]) continue;
        index.present[s] = 0;
        SpTsectionPOLYLINE line;
        walk(index, static_cast<int32_t>(s), 1, line);
        // The first walk runs outwards from end 1, so it is turned round before the second
        // continues from end 0. A closed ring of four inner segments gives five points, the first
        // and last coinciding.
        std::reverse(line.begin(), line.end());
        walk(index, static_cast<int32_t>(s), 0, line);
        if (line.size() == 2 && sectionPointDistance(*line[0], *line[1]) < kSameSegment) line.clear();
        polylines.push_back(std::move(line));
    }
}
