// Hole list data: the entries of simple and step holes (their sections found by grouping the
// hole's faces by surface and measuring each group's rims along the axis), their texts, the list
// built from a body or a stored table, and the tables made from a list.
#include "repair/SpTholeLISTdata.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "measure/DimensionText.h"
#include "modeldb/EntityNames.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTholeTABLE.h"
#include "repair/HoleRecognition.h"
#include "repair/SpTahole.h"
#include "repair/SpTholeOPTIONS.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// Turns recognised holes into list rows and ties the list to the body's faces. A simple hole's
// faces are grouped by surface, each group's rims are measured along the axis, a listing direction
// is chosen, and each group becomes a row; a step hole repeats this per step in chain order. The
// list owns its holes and entries at matching indices. Faces refer back to holes through the
// "pHls" attribute, which must go before a hole is deleted. A table keeps only a face name, an ID
// and a direction per hole, so loading one searches and measures the body again.
constexpr int32_t kMsgHoleNotFound = 63064;
// Axial positions closer than this are one place.
constexpr double kAxialSlack = 1e-4;
// Stands for "no position": it marks an absent bottom, sorts groups without a measured rim last,
// and seeds the minimum and maximum of a new interval.
constexpr double kNoValue = std::numeric_limits<double>::max();

// A stretch of positions along a hole's axis. A flat rim across the axis gives a degenerate one
// such as [5, 5], while a slanted or wavy rim gives a real length, which is what later makes a
// row's values inexact.
struct Interval {
    double min, max;
    bool degenerate() const { return max - min <= kAxialSlack; }
    bool near(double x) const { return x >= min - kAxialSlack && x <= max + kAxialSlack; }
};

// Calls f for each edge use in the loops of the face. Vertex uses are left out.
template <class F>
void forEachUse(const SpTdbFACE* face, F&& f)
{
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            if (!u.item()->isVertexUse()) f(u.item());
}

// One simple hole's faces grouped by surface, with the axial extent of each group's rims.
class SpTholePROFILE {
public:
    // Measures at once, using the hole marks, so the hole's faces must be unmarked on entry: build
    // takes a marked face for one already grouped.
    SpTholePROFILE(SpTsimpleHOLE& owner, SpTtolerances& tol) : hole(&owner) { build(tol); }

    // Adds one row per group, lowest first along the listed direction. x is the position of a
    // shaped bottom, also along the listed direction, or kNoValue when there is none.
    void appendRows(std::vector<SpTholeSTEProw>& rows, double x) const;
    // Whether some group lies wholly below x, or x falls on the upper half of a long group.
    bool endsAbove(double x) const;

    SpTsimpleHOLE* hole;
    // Each group is connected across shared edges, and its first face stands for the whole group's
    // surface.
    std::vector<std::vector<SpTdbFACE*>> groups;
    // Runs parallel to groups. The intervals of one group are disjoint and always follow the
    // hole's own axis, whatever reversed says; the list is empty when no rim could be measured.
    std::vector<std::vector<Interval>> intervals;
    // 0 no cone, 1 every cone narrows along the axis, 2 every cone widens, 3 mixed.
    int coneDirection = 0;
    // Set by makeListEntry after the profile is built. It changes only how listed and makeRow read
    // the measurements, so nothing has to be measured again.
    bool reversed = false;

private:
    void build(SpTtolerances& tol);
    void growGroup(std::vector<SpTdbFACE*>& group, SpTtolerances& tol);
    void measureGroup(const std::vector<SpTdbFACE*>& group, std::vector<Interval>& out) const;
    // Intervals along the listed direction.
    std::vector<Interval> listed(size_t g) const;
    SpTholeSTEProw makeRow(size_t g, double x) const;
};

// A face without an analytic form matches nothing, so it ends up in a group of its own.
bool sameForm(SpTdbFACE* a, SpTdbFACE* b, SpTtolerances& tol)
{
    const SpTanalySRF* fa = holeFormOf(a);
    const SpTanalySRF* fb = holeFormOf(b);
    return fa && fb && fa->isSameSurface(*fb, tol, 1);
}

void SpTholePROFILE::growGroup(std::vector<SpTdbFACE*>& group, SpTtolerances& tol)
{
    // The group is its own work queue: faces added here are visited later in the same loop, which
    // therefore goes by index, as push_back may move the storage. Growth crosses shared edges
    // only, so two separate pieces of one cylinder stay two groups.
    for (size_t i = 0; i < group.size(); ++i)
        forEachUse(group[i], [&](SpTdbEDGEuse* use) {
            SpTdbFACE* across = use->getPartnerFace();
            if (!across || isHoleMarked(across) || hole->faces.indexOf(across) < 0) return;
            // Compared with the first face, not the neighbour, so small differences cannot add up
            // along a chain of faces.
            if (!sameForm(group[0], across, tol)) return;
            setHoleMark(across, true);
            group.push_back(across);
        });
}

void mergeInterval(std::vector<Interval>& list, Interval add)
{
    // Keeps the list disjoint in one pass. Adding [1, 6] to [0, 2] and [5, 7] first widens the
    // first entry to [0, 6], which then reaches the second and becomes [0, 7], and the second is
    // erased. Entries already passed need no second look: they were disjoint from the new interval
    // and from whatever it absorbs. Intervals that just touch are joined as well.
    int first = -1;
    for (size_t i = 0; i < list.size();) {
        const bool overlaps = list[i].min <= add.max && add.min <= list[i].max;
        if (!overlaps) {
            ++i;
            continue;
        }
        if (first < 0) {
            first = int(i);
            list[i].min = std::min(list[i].min, add.min);
            list[i].max = std::max(list[i].max, add.max);
            add = list[i];
            ++i;
            continue;
        }
        // The index stays put after the erase, because the following entry has moved into this
        // place.
        list[size_t(first)].min = std::min(list[size_t(first)].min, list[i].min);
        list[size_t(first)].max = std::max(list[size_t(first)].max, list[i].max);
        add = list[size_t(first)];
        list.erase(list.begin() + long(i));
    }
    if (first < 0) list.push_back(add);
}

void SpTholePROFILE::measureGroup(const std::vector<SpTdbFACE*>& group, std::vector<Interval>& out) const
{
    // With just this group marked, an edge whose partner face is also marked lies inside the
    // group, a seam included, and is skipped. What is left is the group's boundary, including
    // edges with no partner face. The marks are cleared before any curve is evaluated.
    for (SpTdbFACE* f : group) setHoleMark(f, true);
    std::vector<SpTdbEDGE*> boundary;
    for (SpTdbFACE* f : group)
        forEachUse(f, [&](SpTdbEDGEuse* use) {
            SpTdbFACE* across = use->getPartnerFace();
            if (across && isHoleMarked(across)) return;
            if (SpTdbEDGE* edge = use->edge()) boundary.push_back(edge);
        });
    for (SpTdbFACE* f : group) setHoleMark(f, false);
    for (SpTdbEDGE* edge : boundary) {
        SpTgeomBSPLcrv* c = edge->curve;
        const int n = c ? c->knotVector.n : 0;
        if (n < 1) continue;
        const double a = c->rangeStart(), b = c->rangeEnd();
        Interval span{kNoValue, -kNoValue};
        // As n is at least 1 there are two samples or more, so the division by samples - 1 is
        // valid and both ends of the range are hit. With n = 4, eight points lie 1/7 of the range
        // apart. The extent is that of the samples, not an exact bound for a curved rim.
        const int samples = 2 * n;
        for (int i = 0; i < samples; ++i) {
            double point[3];
            c->evalDerivs(a + (b - a) * i / (samples - 1), 0, point, false, false);
            const double t = axialCoordinate(*hole, point);
            span.min = std::min(span.min, t);
            span.max = std::max(span.max, t);
        }
        mergeInterval(out, span);
    }
}

void SpTholePROFILE::build(SpTtolerances& tol)
{
    // A marked face already belongs to an earlier group, so each face is grouped once.
    for (int32_t i = 0; i < hole->faces.count; ++i) {
        SpTdbFACE* face = hole->faces.items[i];
        if (isHoleMarked(face)) continue;
        setHoleMark(face, true);
        groups.push_back({face});
        growGroup(groups.back(), tol);
    }
    // All marks must be gone before measureGroup runs; a neighbour still marked from another group
    // would pass for an inner face and its shared rim would be lost.
    for (int32_t i = 0; i < hole->faces.count; ++i) setHoleMark(hole->faces.items[i], false);
    for (const auto& group : groups) {
        const SpTanalySRF* form = holeFormOf(group[0]);
        if (!form || form->type != kAnalyCirCone) continue;
        // By radiusAt, a cone with a positive half angle narrows along its own axis, so an axis
        // pointing the same way as the hole's counts as 1. Directions 1 and 2 together give 3, and
        // 3 then stays.
        const int sign = dotProduct(hole->axis, static_cast<const SpTcirCONE*>(form)->axis, 3) > 0.0 ? 1 : 2;
        coneDirection = coneDirection == 0 || coneDirection == sign ? sign : 3;
    }
    intervals.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) measureGroup(groups[g], intervals[g]);
}

std::vector<Interval> SpTholePROFILE::listed(size_t g) const
{
    // Works on a copy. Reversing negates the positions and swaps the bounds, so [2, 5] becomes
    // [-5, -2]; sorting afterwards puts the start of the listing first.
    std::vector<Interval> out = intervals[g];
    if (reversed)
        for (Interval& i : out) i = {-i.max, -i.min};
    std::sort(out.begin(), out.end(), [](const Interval& a, const Interval& b) { return a.min < b.min; });
    return out;
}

bool SpTholePROFILE::endsAbove(double x) const
{
    // Positions are along the hole's own axis, not the listed direction. For a bore with flat rims
    // at 0 and 10, an end at 10 lies above the rim at 0 and gives true, while an end at 0 gives
    // false. On a slanted rim [8, 12], an end at 11 is in the upper half and gives true even with
    // nothing below it.
    for (const auto& list : intervals)
        for (const Interval& i : list) {
            if (x > i.max + kAxialSlack) return true;
            if (!i.degenerate() && i.near(x) && x > 0.5 * (i.min + i.max)) return true;
        }
    return false;
}

double radiusAt(const SpTanalySRF* form, const double* point)
{
    // The point is expected on the hole's axis. A cone of base radius 5 and half angle 45 degrees
    // gives 5 - 1 * 2 = 3 at 2 along its axis. Planes, other surfaces and a missing form give 0.
    if (!form) return 0.0;
    if (form->type == kAnalyCirCylinder) return static_cast<const SpTcirCYLINDER*>(form)->radius;
    if (form->type == kAnalyCirCone) {
        const auto* cone = static_cast<const SpTcirCONE*>(form);
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = point[k] - cone->baseCentre[k];
        return cone->baseRadius - std::tan(cone->halfAngle) * dotProduct(d, cone->axis, 3);
    }
    if (form->type == kAnalyTorus) {
        const auto* torus = static_cast<const SpTtorus*>(form);
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = point[k] - torus->centre[k];
        const double dist = vectorLength(d, 3);
        // The inner side of the tube at the point's distance from the centre: major radius 6 and
        // minor radius 2 give 4 at the centre and 6 at distance 2. Beyond the tube the root is
        // held at 0, so the result stays at the major radius.
        return std::fabs(torus->majorRadius) - std::sqrt(std::max(0.0, torus->minorRadius * torus->minorRadius - dist * dist));
    }
    return 0.0;
}

SpTholeSTEProw SpTholePROFILE::makeRow(size_t g, double x) const
{
    const std::vector<Interval> list = listed(g);
    const SpTanalySRF* form = holeFormOf(groups[g][0]);
    const int type = form ? form->type : 0;
    SpTholeSTEProw row;
    // Without a measured rim the row keeps its default values, but it is still listed.
    if (list.empty()) return row;
    const Interval& first = list.front();
    const Interval& last = list.back();
    // Listed positions are negated when reversed, so the sign is turned back before the point is
    // placed on the real axis.
    pointOnAxis(*hole, reversed ? -first.min : first.min, row.point);
    row.radius = radiusAt(form, row.point);
    const bool hasX = x != kNoValue;
    // A rim that is not flat has no single start, so the point is inexact. The radius is inexact
    // too, except on a cylinder, where it is the same everywhere.
    if (!first.degenerate()) row.flags |= kRowPointInexact | (type == kAnalyCirCylinder ? 0 : kRowRadiusInexact);
    if (hasX && first.near(x)) row.flags |= kRowPointInexact;
    // From the start of the first rim to the far side of the last. Flat rims at 0 and 10 give an
    // exact 10; a slanted mouth [0, 2] with a flat rim at 10 also gives 10, but flagged, since the
    // depth is measured from an inexact point. Meeting a shaped bottom at either end flags it as
    // well.
    row.depth = last.max - first.min;
    if (!last.degenerate() || (row.flags & kRowPointInexact) || (hasX && last.near(x))) row.flags |= kRowDepthInexact;
    if (type == kAnalyTorus) {
        row.flags |= kRowNoTaper;
    } else if (type == kAnalyCirCone) {
        const auto* cone = static_cast<const SpTcirCONE*>(form);
        // The taper is positive when the cone narrows along the listed direction. For 45 degrees,
        // a cone axis against the hole's axis gives -1, and listing the hole in reverse turns that
        // back to 1.
        row.taper = std::tan(cone->halfAngle);
        if (dotProduct(hole->axis, cone->axis, 3) < 0.0) row.taper = -row.taper;
        if (reversed) row.taper = -row.taper;
    }
    return row;
}

void SpTholePROFILE::appendRows(std::vector<SpTholeSTEProw>& rows, double x) const
{
    std::vector<size_t> order(groups.size());
    for (size_t g = 0; g < order.size(); ++g) order[g] = g;
    auto lowest = [&](size_t g) {
        const std::vector<Interval> list = listed(g);
        return list.empty() ? kNoValue : list.front().min;
    };
    // The stable sort keeps groups that start at the same place in the order they were found, so
    // equal input gives equal rows.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lowest(a) < lowest(b); });
    for (size_t g : order) rows.push_back(makeRow(g, x));
}

// A closed end whose end faces do not all lie on one plane (a drill tip, a spherical bottom).
bool isShapedBottom(const SpTaholeEND& end, SpTtolerances& tol)
{
    // Open ends, and closed ends without end faces, count as not shaped.
    if (!end.closed) return false;
    const SpTanalySRF* first = end.endFaces.count > 0 ? holeFormOf(end.endFaces.items[0]) : nullptr;
    for (int32_t i = 0; i < end.endFaces.count; ++i) {
        const SpTanalySRF* form = holeFormOf(end.endFaces.items[i]);
        if (!form || form->type != kAnalyPlane || !first || first->type != kAnalyPlane) return true;
        if (!form->isSameSurface(*first, tol, 1)) return true;
    }
    return false;
}

// The hole given need not be the one that has the end: ends of different steps are compared by
// measuring them all along one axis.
double endCoordinate(const SpTsimpleHOLE& hole, const SpTaholeEND* end) { return axialCoordinate(hole, end->origin); }

void negate(double* v)
{
    for (int k = 0; k < 3; ++k) v[k] = -v[k];
}

// Whether the step hole's hole holds the end.
bool holdsEnd(const SpTsimpleHOLE* hole, const SpTaholeEND* end) { return hole->ends.indexOf(const_cast<SpTaholeEND*>(end)) >= 0; }

// The steps from the first open outer end through the rings; the stored order when the chain
// breaks.
std::vector<SpTsimpleHOLE*> chainSteps(const SpTstepHOLE& step)
{
    // For a counterbore over a bore, the walk starts at the counterbore's open mouth, leaves by
    // its other end, finds the ring there and enters the bore, giving counterbore then bore. It
    // stops once the chain is as long as the stored list.
    std::vector<SpTsimpleHOLE*> stored(step.steps.items, step.steps.items + step.steps.count);
    const SpTaholeEND* start = nullptr;
    for (int32_t e = 0; e < step.ends.count && !start; ++e)
        if (!step.ends.items[e]->closed) start = step.ends.items[e];
    if (!start) return stored;
    std::vector<SpTsimpleHOLE*> chain{static_cast<SpTsimpleHOLE*>(start->hole)};
    const SpTaholeEND* entered = start;
    while (chain.size() < stored.size()) {
        SpTsimpleHOLE* current = chain.back();
        const SpTaholeEND* leave = nullptr;
        for (int32_t e = 0; e < current->ends.count && !leave; ++e)
            if (current->ends.items[e] != entered) leave = current->ends.items[e];
        SpTaholeEND* next = nullptr;
        for (int32_t r = 0; leave && r < step.rings.count && !next; ++r) {
            const SpTaholeSTEP* ring = step.rings.items[r];
            // A ring's two ends come in no fixed order, so both are tried.
            if (ring->startEnd == leave) next = ring->otherEnd;
            if (ring->otherEnd == leave) next = ring->startEnd;
        }
        auto* hole = next ? static_cast<SpTsimpleHOLE*>(next->hole) : nullptr;
        // A step with no ring to go on to, or a ring leading back to a step already taken, breaks
        // the chain; the second test also keeps the walk from going round in circles.
        if (!hole || std::find(chain.begin(), chain.end(), hole) != chain.end()) return stored;
        chain.push_back(hole);
        entered = next;
    }
    return chain;
}

using SpTholePROFILES = std::vector<std::unique_ptr<SpTholePROFILE>>;

// Steps whose cones all widen along the axis are listed from the other end.
void reverseWhenAllWiden(SpTholePROFILES& profiles)
{
    // Steps without cones have no say: directions 0, 2, 2 reverse the order, while 1, 2 or a
    // single 3 leave it alone. The directions are comparable only because makeListEntry has turned
    // the steps' axes the same way beforehand.
    int common = 0;
    bool mixed = false;
    for (const auto& p : profiles) {
        if (p->coneDirection == 0) continue;
        mixed = mixed || p->coneDirection == 3 || (common != 0 && common != p->coneDirection);
        common = p->coneDirection;
    }
    if (!mixed && common == 2) std::reverse(profiles.begin(), profiles.end());
}

// Whether the mouth measured (the only open end, else the first step's last one) lies above an
// end of the last step along the first step's axis.
bool opensAboveTheLastStep(const SpTholePROFILES& profiles, const std::vector<SpTaholeEND*>& open)
{
    // With a counterbore mouth at 10 and bore ends at 6 and 0, 10 lies above 6 and the answer is
    // true, so the caller lists against the axis, from the mouth inwards. Without an open end to
    // measure the answer is false.
    const SpTaholeEND* measured = open.size() == 1 ? open[0] : nullptr;
    if (open.size() != 1)
        for (SpTaholeEND* end : open)
            if (holdsEnd(profiles.front()->hole, end)) measured = end;
    if (!measured) return false;
    const SpTsimpleHOLE& first = *profiles.front()->hole;
    const double at = endCoordinate(first, measured);
    const SpTsimpleHOLE* last = profiles.back()->hole;
    for (int32_t e = 0; e < last->ends.count; ++e)
        if (at > endCoordinate(first, last->ends.items[e])) return true;
    return false;
}

// A value that rounds to zero prints without a sign.
std::string fixed(double value, int32_t digits)
{
    // At 3 digits the limit is 0.0005, so -0.0004 prints as 0.000 and not as -0.000. A number too
    // long for the buffer comes out as "nan".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -digits)) value = 0.0;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// A negative count asks for the digits set for dimensions, which are held at 0 or more.
int32_t digitsOr(int32_t digits) { return digits >= 0 ? digits : std::max<int32_t>(0, dimensionDigits()); }

const SpTlocalSYSTEM* activeSystem()
{
    // Null when no hook is set or none is active; the texts then show the stored coordinates
    // unchanged.
    const auto hook = SpTmsgLOG::getHooks().activeLcs;
    return hook ? hook() : nullptr;
}

// The first face of the hole listed by it alone, else its first face.
SpTdbFACE* tableFace(const SpTahole* hole)
{
    // A face listed by one hole leads back to that hole without doubt when the table is loaded,
    // whereas a shared face could lead to its neighbour. Null only when the walk yields no face.
    SpTholeFACEiter it;
    it.start(hole);
    SpTdbFACE* first = nullptr;
    while (SpTdbFACE* face = it.next()) {
        if (!first) first = face;
        int32_t type = 0;
        const SpTattriVALUE v = findAttributeWithType(face->attributes, "pHls", &type);
        if (v.present() && type == kAttriPointerArray && v.count == 1) return face;
    }
    return first;
}

// The first hole of this search the face lists (another list open on the body lists its own).
SpTahole* firstListedHole(const SpTdbFACE* face, const std::unordered_set<const SpTahole*>& found)
{
    int32_t type = 0;
    const SpTattriVALUE v = findAttributeWithType(face->attributes, "pHls", &type);
    if (!v.present() || type != kAttriPointerArray) return nullptr;
    // The stored pointers are only compared with the set, not followed, until one is known to come
    // from this search.
    for (int32_t i = 0; i < v.count; ++i) {
        auto* hole = static_cast<SpTahole*>(v.pointers()[i]);
        if (found.count(hole)) return hole;
    }
    return nullptr;
}

// One place per 20 faces, kept between 5 and 100: 40 faces give 5, 600 give 30 and 5000 give 100.
int32_t holeCapacity(const SpTdbBODY* body) { return std::clamp(body->countFaces() / 20, 5, 100); }

} // namespace

// ---- entries ---------------------------------------------------------------------------------

SpTholeLISTentry* SpTsimpleHOLE::makeListEntry(bool reversedRequest, SpTtolerances& tol)
{
    SpTholePROFILE profile(*this, tol);
    SpTbasicARRAY<SpTaholeEND*> open(2);
    bool flip = false;
    // A hole with one open end is listed from its mouth inwards. Otherwise the cones decide, and
    // the listing is turned when they all widen, so that they narrow along it.
    if (openEnds(open) == 1)
        flip = profile.endsAbove(endCoordinate(*this, open.items[0]));
    else
        flip = profile.coneDirection == 2;
    // The request turns the natural direction round, so a request on a hole that is already
    // flipped lists it along its own axis.
    profile.reversed = flip != reversedRequest;
    // Needs the final direction, because the rows compare this position with listed ones. If
    // several ends are shaped, the last counts.
    double x = kNoValue;
    for (int32_t e = 0; e < ends.count; ++e)
        if (isShapedBottom(*ends.items[e], tol))
            x = profile.reversed ? -endCoordinate(*this, ends.items[e]) : endCoordinate(*this, ends.items[e]);
    auto* entry = new SpTholeLISTentry;
    for (int k = 0; k < 3; ++k) entry->axis[k] = profile.reversed ? -axis[k] : axis[k];
    profile.appendRows(entry->steps, x);
    entry->reversed = reversedRequest;
    return entry;
}

SpTholeLISTentry* SpTstepHOLE::makeListEntry(bool reversedRequest, SpTtolerances& tol)
{
    std::vector<SpTsimpleHOLE*> order = chainSteps(*this);
    if (order.empty()) return nullptr;
    for (SpTsimpleHOLE* s : order)
        if (dotProduct(s->axis, order[0]->axis, 3) < 0.9) negate(s->axis);
    SpTholePROFILES profiles;
    for (SpTsimpleHOLE* s : order) profiles.push_back(std::make_unique<SpTholePROFILE>(*s, tol));
    std::vector<SpTaholeEND*> open;
    for (int32_t e = 0; e < ends.count; ++e)
        if (!ends.items[e]->closed) open.push_back(ends.items[e]);
    // With a single open end the chain already starts at the mouth and its order must stand.
    if (open.size() != 1) reverseWhenAllWiden(profiles);
    bool flip = opensAboveTheLastStep(profiles, open);
    // Listing from the other end takes both changes: the steps in reverse order and each step's
    // rows in the opposite direction.
    if (reversedRequest) {
        std::reverse(profiles.begin(), profiles.end());
        flip = !flip;
    }
    profiles.front()->reversed = flip;
    double listedAxis[3];
    for (int k = 0; k < 3; ++k) listedAxis[k] = flip ? -profiles.front()->hole->axis[k] : profiles.front()->hole->axis[k];
    // The other steps follow the direction settled by the first one, so all rows of the entry run
    // the same way.
    for (size_t i = 1; i < profiles.size(); ++i)
        profiles[i]->reversed = !(dotProduct(profiles[i]->hole->axis, listedAxis, 3) > 0.0);
    const SpTaholeEND* bottom = nullptr;
    for (int32_t e = 0; e < ends.count; ++e)
        if (isShapedBottom(*ends.items[e], tol)) bottom = ends.items[e];
    auto* entry = new SpTholeLISTentry;
    for (int k = 0; k < 3; ++k) entry->axis[k] = listedAxis[k];
    for (const auto& p : profiles) {
        double x = kNoValue;
        // Measured afresh for each step, since positions count from that step's own axis point and
        // direction. A step that does not reach the bottom has no rim near it and gets no flag
        // from it.
        if (bottom) x = p->reversed ? -endCoordinate(*p->hole, bottom) : endCoordinate(*p->hole, bottom);
        p->appendRows(entry->steps, x);
    }
    entry->reversed = reversedRequest;
    return entry;
}

// ---- texts -----------------------------------------------------------------------------------

std::string SpTholeLISTentry::axisText(int32_t digits) const
{
    const int32_t d = digitsOr(digits);
    double v[3] = {axis[0], axis[1], axis[2]};
    if (const SpTlocalSYSTEM* lcs = activeSystem()) lcs->toLocalVector(axis, v);
    return "(" + fixed(v[0], d) + "," + fixed(v[1], d) + "," + fixed(v[2], d) + ")";
}

std::string SpTholeSTEProw::text(int32_t digits) const
{
    const int32_t d = digitsOr(digits);
    double p[3] = {point[0], point[1], point[2]};
    if (const SpTlocalSYSTEM* lcs = activeSystem()) lcs->toLocalPoint(point, p);
    // A star after a number marks it as inexact. With one digit, a point (1, 2, 0), radius 5, an
    // inexact depth of 10 and taper 0 read [(1.0,2.0,0.0),5.0,10.0*,0.0]. A row without a taper
    // ends in a star alone.
    auto star = [&](int32_t flag) { return (flags & flag) ? "*," : ","; };
    std::string out = "[(" + fixed(p[0], d) + "," + fixed(p[1], d) + "," + fixed(p[2], d) + ")" + star(kRowPointInexact);
    out += fixed(radius, d) + star(kRowRadiusInexact);
    out += fixed(depth, d) + star(kRowDepthInexact);
    out += (flags & kRowNoTaper) ? "*]" : fixed(taper, d) + "]";
    return out;
}

// ---- the list --------------------------------------------------------------------------------

SpTholeLISTdata::~SpTholeLISTdata()
{
    // The body and the gathered faces must still exist here, as their attributes are edited. The
    // "pHls" arrays hold pointers to the holes, so they are removed before the holes are deleted.
    if (body)
        for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
            for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) removeAttribute(f.item()->attributes, "HlPlCy");
    for (int32_t i = faces.count - 1; i >= 0; --i)
        if (faces.items[i]) removeAttribute(faces.items[i]->attributes, "pHls");
    entries.clear();
    for (int32_t i = 0; i < holes.count; ++i) delete holes.items[i];
}

void SpTholeLISTdata::collectFaces()
{
    for (int32_t h = 0; h < holes.count; ++h) {
        SpTholeFACEiter it;
        it.start(holes.items[h]);
        while (SpTdbFACE* face = it.next()) faces.append(face);
    }
}

void SpTholeLISTdata::buildFromBody(SpTdbBODY* listed, const SpTholeOPTIONS& options, SpTtolerances& tol)
{
    body = listed;
    const double size = SpTdbBODY::largestExtent(body);
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, size));
    holes.grow(holeCapacity(body));
    body->findHoles(holes, true, tol, true);
    // Gathered before the filter, so that the destructor also clears the attribute from faces of
    // holes the filter takes out.
    collectFaces();
    filterHoleList(holes, options, true, tol, size);
    for (int32_t i = 0; i < holes.count; ++i) {
        std::unique_ptr<SpTholeLISTentry> entry(holes.items[i]->makeListEntry(false, tol));
        // A hole without a row of its own gets an empty entry, which keeps entries and holes at
        // the same indices.
        if (!entry) entry = std::make_unique<SpTholeLISTentry>();
        entry->id = i + 1;
        entry->position = i;
        entries.push_back(std::move(entry));
    }
}

void SpTholeLISTdata::loadTable(const SpTholeTABLE& table, SpTtolerances& tol)
{
    body = table.body;
    if (!body) return;
    const double size = SpTdbBODY::largestExtent(body);
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, size));
    SpTbasicARRAY<SpTahole*> found(holeCapacity(body));
    body->findHoles(found, true, tol, true);
    std::unordered_set<const SpTahole*> ours;
    for (int32_t i = 0; i < found.count; ++i) {
        // Here selected means that a table row has claimed the hole. It starts at 0 for all, and
        // whatever is still 0 after the rows is deleted below.
        found.items[i]->selected = 0;
        ours.insert(found.items[i]);
    }
    for (int32_t r = 0; r < table.rows.count; ++r) {
        const SpTholeINFO& row = table.rows.items[r];
        SpTdbENTITY* face = row.findFace(body->getNameRegistry());
        SpTahole* hole = face ? firstListedHole(static_cast<SpTdbFACE*>(face), ours) : nullptr;
        // A second row leading to a listed hole would list it twice and delete it twice.
        if (hole && hole->selected) continue;
        if (!hole) {
            const std::string id = std::to_string(row.id);
            msgLog.appendInfoTag().appendText(formatMessage(kMsgHoleNotFound, std::u16string(id.begin(), id.end()).c_str()));
            msgLog.endLine();
            continue;
        }
        hole->selected = 1;
        holes.append(hole);
        std::unique_ptr<SpTholeLISTentry> entry(hole->makeListEntry(row.reversed != 0, tol));
        if (!entry) entry = std::make_unique<SpTholeLISTentry>();
        entry->id = row.id;
        // The ID comes from the table but the position counts what was really listed: if the
        // second of rows 1, 2, 3 is not found, IDs 1 and 3 get positions 0 and 1.
        entry->position = int32_t(entries.size());
        entries.push_back(std::move(entry));
    }
    for (int32_t i = 0; i < found.count; ++i)
        if (!found.items[i]->selected) {
            // Unlinking needs the hole's faces, so it comes first; afterwards no face refers to
            // the deleted hole.
            found.items[i]->unlinkFromFaces();
            delete found.items[i];
        }
    collectFaces();
}

void SpTholeLISTdata::removeEntry(int32_t index)
{
    // An index outside the list is ignored. The hole and its entry go together, so later indices
    // still match, and the remaining entries keep their IDs.
    if (index < 0 || index >= holes.count) return;
    holes.items[index]->unlinkFromFaces();
    delete holes.items[index];
    holes.removeAt(index);
    entries.erase(entries.begin() + index);
}

int32_t SpTholeLISTdata::entryOfFace(const SpTdbFACE* face) const
{
    // A face shared by several holes gives the first of them in list order, and a face of none
    // gives -1.
    for (int32_t h = 0; h < holes.count; ++h) {
        SpTholeFACEiter it;
        it.start(holes.items[h]);
        while (SpTdbFACE* f = it.next())
            if (f == face) return h;
    }
    return -1;
}

// ---- tables ----------------------------------------------------------------------------------

void refillHoleTable(SpTholeTABLE& table, const char16_t* name, const SpTholeLISTdata& list)
{
    table.name = SpTwstr(name);
    table.body = list.body;
    // Old rows are dropped before the new ones are added. Only the face, ID and direction are
    // stored; points, radii and depths are measured again by loadTable.
    table.rows.count = 0;
    for (int32_t h = 0; h < list.holes.count; ++h) {
        SpTholeINFO row;
        // A hole without faces still gets a row, with the default face name.
        if (SpTdbFACE* face = tableFace(list.holes.items[h])) {
            const SpTnameRECORD name = face->getNameRecord();
            row.faceName = name.base;
            row.faceNumber = name.number;
        }
        row.id = list.entries[size_t(h)]->id;
        row.reversed = list.entries[size_t(h)]->reversed;
        table.rows.append(row);
    }
}

SpTholeTABLE* makeHoleTable(const char16_t* name, const SpTholeLISTdata& list)
{
    // The new table passes to the caller, who has to delete it or hand it on.
    auto* table = new SpTholeTABLE;
    refillHoleTable(*table, name, list);
    return table;
}
