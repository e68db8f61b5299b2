// The edges of a face's loops in a tree of their control polygons' boxes, and a run's trees by face.
#include "tessellation/LoopEdgeBoxes.h"

#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Uses in a leaf of the tree.
constexpr int32_t kLeafUses = 8;
// A face with fewer edge uses is walked: the walk costs less than its tree.
constexpr int32_t kTreeUses = 64;

// The order of these visits sets the use numbers of a tree. The count in addFace goes through the
// same walk, so it agrees with the number of uses a tree would hold.
template <class Visit>
void forEachCurveUse(const SpTdbFACE& face, Visit visit)
{
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            if (const SpTdbEDGE* e = u.item()->edge(); e && e->curve) visit(e);
}

// Passing one point as both corners adds that point. A NaN coordinate loses both comparisons and
// leaves the box as it was, which is why the constructor looks for NaN separately.
void widen(double* lo, double* hi, const double* otherLo, const double* otherHi)
{
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], otherLo[k]);
        hi[k] = std::max(hi[k], otherHi[k]);
    }
}

// Boxes that merely touch are not apart, so a gap exactly equal to the reach still counts as near.
bool apart(const double* lo, const double* hi, const double* queryLo, const double* queryHi)
{
    for (int k = 0; k < 3; ++k)
        if (lo[k] > queryHi[k] || hi[k] < queryLo[k]) return true;
    return false;
}

} // namespace

SpTloopEDGEboxes::SpTloopEDGEboxes(const SpTdbFACE& face)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    forEachCurveUse(face, [&](const SpTdbEDGE* e) {
        const SpTgeomBSPLcrv& curve = *e->curve;
        // The first index is taken before this curve's points are appended. It is an index rather
        // than a pointer because points may move as it grows.
        Use use{e, int32_t(points.size()), int32_t(curve.n() + 1), {kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
        bool unknown = false;
        for (int i = 0; i <= curve.n(); ++i) {
            std::array<double, 3> p;
            curve.getControlPoint(i, p.data());
            points.push_back(p);
            widen(use.lo, use.hi, p.data(), p.data());
            unknown = unknown || std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]);
        }
        // A point no box holds may be near anything.
        if (unknown) {
            std::fill_n(use.lo, 3, -kInf);
            std::fill_n(use.hi, 3, kInf);
        }
        uses.push_back(use);
    });
    order.resize(uses.size());
    // The build rearranges only this list of numbers. The uses stay in loop order, so a use number
    // remains valid for edge() and controlPoints().
    std::iota(order.begin(), order.end(), 0);
    if (!uses.empty()) build(0, int32_t(uses.size()));
}

// Splits at the median of the uses' box middles along the axis where they spread most.
int32_t SpTloopEDGEboxes::build(int32_t first, int32_t count)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Node node{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}, first, count, -1, -1};
    // The spread is measured on box middles, so one long edge does not decide the axis by its
    // length alone.
    double midLo[3] = {kInf, kInf, kInf}, midHi[3] = {-kInf, -kInf, -kInf};
    auto middle = [&](int32_t u, int k) { return 0.5 * (uses[size_t(u)].lo[k] + uses[size_t(u)].hi[k]); };
    for (int32_t i = first; i < first + count; ++i) {
        const Use& use = uses[size_t(order[size_t(i)])];
        widen(node.lo, node.hi, use.lo, use.hi);
        const double m[3] = {middle(order[size_t(i)], 0), middle(order[size_t(i)], 1), middle(order[size_t(i)], 2)};
        widen(midLo, midHi, m, m);
    }
    const int32_t at = int32_t(nodes.size());
    // The node takes its slot before its children do, which puts the root at index 0, where near()
    // starts.
    nodes.push_back(node);
    if (count <= kLeafUses) return at;
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (midHi[k] - midLo[k] > midHi[axis] - midLo[axis]) axis = k;
    const auto begin = order.begin() + first;
    std::nth_element(begin, begin + count / 2, begin + count,
                     [&](int32_t a, int32_t b) { return middle(a, axis) < middle(b, axis); });
    // The halves are by count, so the recursion ends even if all middles coincide: 20 uses become
    // 10 and 10, then leaves of 5.
    node.left = build(first, count / 2);
    node.right = build(first + count / 2, count - count / 2);
    // Stored by index after both calls, because the children's push_back may have moved the array.
    nodes[size_t(at)] = node;
    return at;
}

// Replaces the contents of out. The answer is a list of candidates by box, not by true distance: a
// query 0..1 with reach 0.5 becomes -0.5..1.5, and a box starting at 1.5 is still listed.
void SpTloopEDGEboxes::near(const double* lo, const double* hi, double reach, std::vector<int32_t>& out) const
{
    out.clear();
    // The walk below begins by reading node 0, which does not exist for a face without curve uses.
    if (nodes.empty()) return;
    const double queryLo[3] = {lo[0] - reach, lo[1] - reach, lo[2] - reach};
    const double queryHi[3] = {hi[0] + reach, hi[1] + reach, hi[2] + reach};
    std::vector<int32_t> pending{0};
    while (!pending.empty()) {
        const Node& node = nodes[size_t(pending.back())];
        pending.pop_back();
        if (apart(node.lo, node.hi, queryLo, queryHi)) continue;
        if (node.left >= 0) {
            pending.push_back(node.left);
            pending.push_back(node.right);
            continue;
        }
        for (int32_t i = node.first; i < node.first + node.count; ++i) {
            const Use& use = uses[size_t(order[size_t(i)])];
            if (!apart(use.lo, use.hi, queryLo, queryHi)) out.push_back(order[size_t(i)]);
        }
    }
    // The build shuffled the uses, so sorting the numbers brings back the loops' order.
    std::sort(out.begin(), out.end());
}

// The span looks into this object's own points and is valid only as long as they are. The use
// number is not checked against the range.
std::span<const std::array<double, 3>> SpTloopEDGEboxes::controlPoints(int32_t use) const
{
    const Use& u = uses[size_t(use)];
    return {points.data() + u.firstPoint, size_t(u.pointCount)};
}

void SpTfaceEDGEboxes::addFace(const SpTdbFACE& face)
{
    int32_t count = 0;
    forEachCurveUse(face, [&](const SpTdbEDGE*) { ++count; });
    // A face with 64 uses gets a tree, one with 63 does not. The tree is built inside the map, and
    // a face added again keeps its first one.
    if (count >= kTreeUses) faces.try_emplace(&face, face);
}

// Null means the face was below the limit or never added. A returned pointer survives later
// addFace calls, since an unordered_map does not move its elements when it grows.
const SpTloopEDGEboxes* SpTfaceEDGEboxes::find(const SpTdbFACE* face) const
{
    const auto at = faces.find(face);
    return at == faces.end() ? nullptr : &at->second;
}
