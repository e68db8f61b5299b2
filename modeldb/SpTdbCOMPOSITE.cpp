// Composite curves: segments, native record, boxes, orientation of the chain, lengths and joins.
#include "modeldb/SpTdbCOMPOSITE.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/CurveLength.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/EntityServices.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Below these fractions of a length the end point itself is taken.
constexpr double kEndFraction = 0.001;

// No colour counts as the default. The test compares addresses with entry 0 of the table, so an
// equal colour held elsewhere is not taken for the default.
bool isDefaultColor(const SpTcolor* color)
{
    return !color || color == colorTable.predefinedColor(0);
}

} // namespace

SpTdbCOMPOSITE::SpTdbCOMPOSITE() : SpTdbTOPent(kTypeCompCrv, nullptr) {}

SpTdbCOMPOSITE::SpTdbCOMPOSITE(SpTdbMODEL* model, const char16_t* wanted) : SpTdbTOPent(kTypeCompCrv, model)
{
    if (model) setName(&model->names, wanted);
}

SpTdbCOMPOSITE::SpTdbCOMPOSITE(const SpTdbCOMPOSITE& source, SpTdbMODEL* model) : SpTdbCOMPOSITE(model, nullptr)
{
    blanked = source.blanked;
    // Null without a model; the segment copies are then made without a registry.
    SpTdbNAMEregistry* registry = model ? &model->names : nullptr;
    for (int32_t i = 0; i < source.segments.count; ++i) {
        const SpTdbBSPLcrv* from = source.segments.items[i];
        auto* segment = new SpTdbBSPLcrv(*from, registry);
        SpTcolor* color = from->getColor();
        // The wrapper's copy constructor brings the geometry only, so a colour of its own has to
        // be carried over here. A default colour is skipped and the copy gets none set.
        if (!isDefaultColor(color)) segment->setColor(color);
        // Adds the reference that the destructor gives back.
        appendSegment(segment);
    }
    SpTcolor* color = source.getColor();
    if (!isDefaultColor(color)) setColor(color);
}

SpTdbCOMPOSITE::~SpTdbCOMPOSITE()
{
    // There is one list per segment and at least one: three segments delete three lists, an empty
    // composite deletes one. This must come before the count is set to zero below.
    if (displayList != 0 && displayHooks.deleteDisplayLists)
        displayHooks.deleteDisplayLists(displayList, std::max(segments.count, 1));
    // A borrowed array does not own its references, so they are not released.
    if (!segments.borrowed)
        for (int32_t i = segments.count - 1; i >= 0; --i) SpTrCOUNT::release(segments.items[i]);
    segments.count = 0;
}

// A null segment is ignored, so the list does not grow by an empty entry.
void SpTdbCOMPOSITE::appendSegment(SpTdbBSPLcrv* segment)
{
    if (!segment) return;
    SpTrCOUNT::addRef(segment);
    segments.append(segment);
}

// Null for an index outside the list, an empty entry or a wrapper without a curve. Callers rely on
// this and pass indices unchecked: getEndPoint asks for -1 when there are no segments.
SpTgeomBSPLcrv* SpTdbCOMPOSITE::curveAt(int32_t i) const
{
    return i >= 0 && i < segments.count && segments.items[i] ? segments.items[i]->curve : nullptr;
}

// ---- native record -----------------------------------------------------------------------

bool SpTdbCOMPOSITE::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbTOPent::writeNative(out)) return false;
    // The array header comes first, then one reference per segment, then the two settings;
    // readNative follows the same order.
    writeArrayHeader(out, arrayHeaderOf(segments));
    for (int32_t i = 0; i < segments.count; ++i) writeEntityRef(segments.items[i], out);
    out.writeValue<int32_t>(lineFont);
    out.writeValue<int32_t>(lineSetting);
    return !out.failed();
}

bool SpTdbCOMPOSITE::readNative(SpTdbREADstream& in)
{
    if (!SpTdbTOPent::readNative(in)) return false;
    // The references go into a temporary array first, so a damaged record is refused before the
    // present segments are touched.
    SpTbasicARRAY<SpTdbENTITY*> read;
    if (!readRefArray(read, in)) return false;
    // Every segment is a curve wrapper: a null or another class is damage, never a cast.
    for (int32_t i = 0; i < read.count; ++i)
        if (!read.items[i] || read.items[i]->type != kTypeNurbsCrv) return false;
    // The old references must go before applyArrayHeader reshapes the array that lists them.
    for (int32_t i = segments.count - 1; i >= 0; --i) SpTrCOUNT::release(segments.items[i]);
    // Gives segments the size of the array just read, so the loop below can fill the slots by
    // index.
    applyArrayHeader(segments, arrayHeaderOf(read));
    for (int32_t i = 0; i < read.count; ++i) {
        segments.items[i] = static_cast<SpTdbBSPLcrv*>(read.items[i]);
        SpTrCOUNT::addRef(segments.items[i]);
    }
    // Records older than version 90 do not store the two settings, so they get the values of a new
    // composite.
    lineFont = 1;
    lineSetting = 2;
    if (in.version() < 90) return true;
    return in.readValue(lineFont) && in.readValue(lineSetting);
}

// ---- entity operations -------------------------------------------------------------------

SpTdbTOPent* SpTdbCOMPOSITE::cloneInto(SpTdbMODEL* target)
{
    return new SpTdbCOMPOSITE(*this, target);
}

// Builds a new box on each call, which the caller must free. The boxes of the curves are only read
// and stay theirs. Segments without a curve add nothing, and with no segments the box stays empty.
SpTboxREC* SpTdbCOMPOSITE::getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*)
{
    auto* box = new SpTboxREC(3);
    callerFrees = true;
    for (int32_t i = 0; i < segments.count; ++i)
        if (SpTgeomBSPLcrv* c = curveAt(i)) extendBoxByBox(box, c->getBoundingBox());
    return box;
}

void SpTdbCOMPOSITE::transform(const SpTviewMATRIX& matrix)
{
    for (int32_t i = 0; i < segments.count; ++i)
        if (SpTgeomBSPLcrv* c = curveAt(i)) c->transform(matrix, true);
}

void SpTdbCOMPOSITE::visitPathChildren(const SpTdrawPATH* prefix, const SpTpathVISITOR& visit)
{
    for (int32_t i = 0; i < segments.count; ++i)
        if (segments.items[i]) visit(segments.items[i], prefix);
}

// ---- orientation -------------------------------------------------------------------------

bool SpTdbCOMPOSITE::orientSegments(SpTtolerances& tol)
{
    const int32_t n = segments.count;
    if (n < 2) return true;
    // The steps below dereference the curves without asking again, so one missing curve ends the
    // work here.
    for (int32_t i = 0; i < n; ++i)
        if (!curveAt(i)) return false;
    // A closed first segment has no free end to chain from, so everything is left as it is and
    // counts as done.
    if (curveAt(0)->isClosed()) return true;

    bool ownBox = false;
    SpTboxREC* box = getBoundingBox(ownBox, false, nullptr);
    // The floor keeps the scale above zero when all segments shrink to one point.
    const double size = std::max(boxLargestExtent(box), tol.computationalAccuracy);
    if (ownBox) delete box;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(size);
    // The joint tolerance grows with the size of the chain, and its square is what the gaps are
    // compared with. If the size is 200 and the current accuracy 1e-6, t is 2e-4 and t2 is 4e-8.
    const double t = size * tol.currentAccuracy();
    const double t2 = t * t;

    struct Joint {
        double mid[3];
    };
    std::vector<Joint> joints(static_cast<size_t>(n));
    // touching[i]: the end of segment i that meets segment i + 1 (0 start, 1 end).
    std::vector<int> touching(static_cast<size_t>(n), 1);
    // The ends of segments 0 and 1 that meet, 0 for a start and 1 for an end. With a = 0 and b = 1
    // the two touch by the start of the first and the end of the second, so the chain goes on from
    // the start of segment 1 and both are reversed later.
    int a = 0, b = 0;
    const double first = pairCurveEnds(*curveAt(0), *curveAt(1), joints[0].mid, &a, &b, -1, -1, t2);
    // No pair at all is no joint: the chain is broken, however many segments it has.
    if (first < 0.0 || first > t2) return false;
    touching[0] = a;
    int freeEnd = 1 - b;
    int freeOfFirst = a;
    bool closed = true;
    // Each segment is matched from its free end with the next one, and the last with segment 0 to
    // find out whether the chain closes. Nothing is changed in this loop, so each return from it
    // leaves the curves as they were.
    for (int32_t i = 1; i < n; ++i) {
        const int32_t next = i + 1 < n ? i + 1 : 0;
        int end = 0;
        bool bothWithin = false;
        const double gap =
            matchCurveEndToCurve(*curveAt(i), freeEnd, *curveAt(next), t2, joints[i].mid, &end, &bothWithin);
        // A segment shorter than the tolerance gives no direction: the chain is left as it is.
        if (bothWithin) return true;
        // A gap between neighbours breaks the chain; a gap from the last segment back to the first
        // only means that it is open.
        if (gap > t2) {
            if (next != 0) return false;
            closed = false;
        }
        touching[i] = freeEnd;
        if (next == 0)
            freeOfFirst = 1 - end;
        else
            freeEnd = 1 - end;
    }
    // A closing segment must meet the end of segment 0 that segment 1 does not use. If both meet
    // its end, touching[0] is 1 but freeOfFirst is 0, and the chain is refused.
    if (closed && freeOfFirst != touching[0]) return false;

    // A segment that meets its successor with its start runs backwards. After this pass the end of
    // each segment lies at the start of the next.
    for (int32_t i = 0; i < n; ++i)
        if (touching[i] == 0) curveAt(i)->reverse();
    // An open chain has one joint fewer, and the midpoint of its last entry is not used. With
    // three segments a closed chain snaps joints 0, 1 and 2, the last one between segment 2 and
    // segment 0; an open one snaps only 0 and 1.
    const int32_t snapped = closed ? n : n - 1;
    for (int32_t j = 0; j < snapped; ++j) {
        curveAt(j)->setEndPoint(joints[j].mid);
        curveAt((j + 1) % n)->setStartPoint(joints[j].mid);
    }
    // Must follow the reversals and the snapping, since values cached before them describe the old
    // shape.
    for (int32_t i = 0; i < n; ++i) curveAt(i)->clearCaches(true);
    return true;
}

// ---- lengths and joins -------------------------------------------------------------------

SpTgeomBSPLcrv* SpTdbCOMPOSITE::joinSegments() const
{
    if (segments.count == 0 || !joinCurves) return nullptr;
    SpTrefLIST<SpTgeomBSPLcrv> curves;
    // A segment without a curve is left out, so its neighbours go to the join one after the other.
    for (int32_t i = 0; i < segments.count; ++i)
        if (SpTgeomBSPLcrv* c = curveAt(i)) curves.append(c);
    return curves.isEmpty() ? nullptr : joinCurves(curves.count(), curves, 0);
}

void SpTdbCOMPOSITE::segmentLengths(SpTbasicARRAY<double>& lengths, SpTtolerances& tol) const
{
    // One length is appended per segment, 0 for a missing curve, so entry i belongs to segment i.
    // pointAtLengthFraction depends on that and passes an empty array.
    lengths.growStep = std::max(segments.count, 1);
    for (int32_t i = 0; i < segments.count; ++i) {
        SpTgeomBSPLcrv* c = curveAt(i);
        lengths.append(c ? arcLengthBetween(*c, c->rangeStart(), c->rangeEnd(), tol) : 0.0);
    }
}

int SpTdbCOMPOSITE::pointAtLengthFraction(double f, double* point, SpTtolerances& tol) const
{
    if (segments.count == 0) return 8;
    // Fractions below 0.001, negative ones included, take the start of the chain, and those above
    // 0.999 its end, without measuring any length.
    if (f < kEndFraction) {
        getStartPoint(point);
        return 1;
    }
    if (f > 1.0 - kEndFraction) {
        getEndPoint(point);
        return 1;
    }
    SpTbasicARRAY<double> lengths;
    segmentLengths(lengths, tol);
    double total = 0.0;
    for (int32_t i = 0; i < lengths.count; ++i) total += lengths.items[i];
    const double target = f * total;
    // Finds the segment in which the target length falls. For lengths 2, 3 and 5 and f = 0.4 the
    // target is 4: segment 0 is passed, before becomes 2, and segment 1 is kept because 4 is less
    // than 5. A target right on a joint goes to the later segment, and the bound on i keeps
    // rounding from running past the last.
    int32_t i = 0;
    double before = 0.0;
    while (i + 1 < lengths.count && target >= before + lengths.items[i]) before += lengths.items[i++];
    SpTgeomBSPLcrv* c = curveAt(i);
    if (!c) return 8;
    // The fraction within the segment, (4 - 2) / 3 or about 0.667 in the example above. A segment
    // of no length gives 0 and so its start point.
    const double g = lengths.items[i] > 0.0 ? (target - before) / lengths.items[i] : 0.0;
    if (g < kEndFraction) {
        c->getStartPoint(point);
        return 1;
    }
    if (g > 1.0 - kEndFraction) {
        c->getEndPoint(point);
        return 1;
    }
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(total, tol.computationalAccuracy));
    // The range ends are passed along with the wanted fraction; only the middle parameter is used
    // afterwards.
    const double fractions[3] = {0.0, g, 1.0};
    double params[3] = {0.0, 0.0, 0.0};
    if (paramsAtLengthFractions(*c, fractions, 3, params, tol) != 1) return 8;
    double p[3];
    c->evalDerivs(params[1], 0, p, false, false);
    std::copy(p, p + 3, point);
    return 1;
}

// Without a first curve the point is left unwritten, so a caller that may have an empty composite
// should set it beforehand.
void SpTdbCOMPOSITE::getStartPoint(double* point) const
{
    if (SpTgeomBSPLcrv* c = curveAt(0)) c->getStartPoint(point);
}

void SpTdbCOMPOSITE::getEndPoint(double* point) const
{
    if (SpTgeomBSPLcrv* c = curveAt(segments.count - 1)) c->getEndPoint(point);
}

SpTcolor* SpTdbCOMPOSITE::getSegmentColor() const
{
    return segments.count > 0 && segments.items[0] ? segments.items[0]->getColor() : nullptr;
}
