// Loops from ordered boundary curves.
#include "algorithms/LoopFromCurves.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveLength.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/LoopBuilders.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool isTwoPointLine(const SpTgeomBSPLcrv& c) { return c.degree() == 1 && c.n() == 1; }

void endPoint(const SpTgeomBSPLcrv& c, int end, double* out)
{
    if (end == 0) c.getStartPoint(out);
    else c.getEndPoint(out);
}

// e = min(max(accuracy, X), size-stack top) x relative accuracy, X the extent of the curves' box.
double workingTolerance(const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves, SpTtolerances& tol)
{
    SpTboxREC box;
    for (int32_t i = 0; i < curves.count; ++i) extendBoxByBox(&box, curves[i]->getBoundingBox());
    const double x = std::fmax(tol.computationalAccuracy, boxLargestExtent(&box));
    return std::fmin(x, tol.currentScale()) * tol.currentAccuracy();
}

void extendNames(SpTbasicARRAY<SpTwstr>& names, int32_t count)
{
    while (names.count < count) names.append(SpTwstr());
}

template <class T>
void reverseSlots(SpTbasicARRAY<T>& a, int32_t count)
{
    std::reverse(a.items, a.items + std::min(count, a.count));
}

// The far joint of curve i (not the last) with curve i + 1; h is the end of curve i behind it.
struct FarJoint {
    double point[3];
    int nextEnd = 0;
    bool forward = true;
    double squaredGap = 0.0;
};

FarJoint farJoint(const SpTbasicARRAY<SpTgeomBSPLcrv*>& c, int32_t i, int h, int q, double f)
{
    FarJoint j;
    j.forward = h == 0;
    if (c.count == 2) {
        bool both = false;
        j.squaredGap = matchCurveEndToCurve(*c[0], 1 - h, *c[1], f, j.point, &j.nextEnd, &both);
        if (both) j.nextEnd = 0;
        return j;
    }
    int endOfThis = 0;
    const int excluded = i + 1 == c.count - 1 ? q : -1;
    j.squaredGap = pairCurveEnds(*c[i], *c[i + 1], j.point, &endOfThis, &j.nextEnd, h, excluded, f);
    j.forward = endOfThis == 1;
    return j;
}

SpTdbVERTEX* newVertex(const double* at, SpTdbNAMEregistry* registry, SpTrefARRAY<SpTdbVERTEX>& vertices)
{
    auto* v = new SpTdbVERTEX(at, registry, nullptr);
    vertices.append(v);
    return v;
}

struct LoopBuild {
    const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves;
    const SpTbasicARRAY<SpTgeomBSPLcrv*>* pcurves;
    SpTbasicARRAY<SpTwstr>& names;
    SpTdbNAMEregistry* registry;
    SpTtolerances& tol;
    double sampling;
    bool distinct;
    double e;
    SpTdbLOOP* loop;
    SpTrefARRAY<SpTdbVERTEX> vertices;

    // A curve that closes on its own vertex as a bare segment, or has almost no polygon, adds
    // nothing but a zero-length edge.
    bool dropped(SpTgeomBSPLcrv& c, SpTdbVERTEX* start, SpTdbVERTEX* far) const
    {
        return (far == start && isTwoPointLine(c)) || controlPolygonLength(c) <= 0.1 * e;
    }

    void addCurve(int32_t i, SpTdbVERTEX* start, SpTdbVERTEX* far, bool found, bool forward)
    {
        SpTgeomBSPLcrv* c = curves[i];
        SpTgeomBSPLcrv* pc = pcurves ? (*pcurves)[i] : nullptr;
        if (found && !distinct && reuseFreeEdge(far, start, c, loop, pc, registry, e, tol, sampling)) return;
        if (dropped(*c, start, far)) return;
        extendNames(names, i + 1);
        auto* edge = forward ? new SpTdbEDGE(start, far, c, registry, names[i].text())
                             : new SpTdbEDGE(far, start, c, registry, names[i].text());
        auto* use = new SpTdbEDGEuse(edge, loop, nullptr, forward, registry, nullptr, false);
        if (!pc) return;
        if (!forward) pc->reverse();
        use->addPcurve(pc);
    }

    // The vertex at a joint other than the closing one: true in *found when an earlier one is taken.
    SpTdbVERTEX* jointVertex(const double* at, SpTdbVERTEX* start, SpTgeomBSPLcrv& c, bool* found)
    {
        *found = false;
        if (distinct) return newVertex(at, registry, vertices);
        SpTdbVERTEX* v = findVertexNear(vertices, at, e);
        // A bare segment back to its own start would be an edge of no length: give it a vertex.
        if (!v || (v == start && isTwoPointLine(c))) return newVertex(at, registry, vertices);
        *found = true;
        return v;
    }
};

} // namespace

void reverseNameArray(SpTbasicARRAY<SpTwstr>& names, int count) { reverseSlots(names, count); }

bool findClosingJoint(const SpTbasicARRAY<SpTgeomBSPLcrv*>& c, double* joint, int* p, int* q, double* squaredGap,
                      double f)
{
    const SpTgeomBSPLcrv& first = *c[0];
    const SpTgeomBSPLcrv& last = *c[c.count - 1];
    if (c.count == 2) {
        bool both = false;
        *p = 0;
        *squaredGap = matchCurveEndToCurve(first, 0, last, f, joint, q, &both);
        if (both) *q = 1;
        return false;
    }
    const double direct = pairCurveEnds(last, first, joint, q, p, -1, -1, f);
    if (direct >= 0.0) {
        *squaredGap = direct;
        return true;
    }
    double mid[3];
    int firstToSecond = 0, secondEnd = 0;
    // A failed pairing of the first two curves tells nothing: assume the list runs forward.
    if (pairCurveEnds(first, *c[1], mid, &firstToSecond, &secondEnd, -1, -1, f) < 0.0) {
        bool both = false;
        int ignored = 0;
        *p = 0;
        *squaredGap = matchCurveEndToCurve(first, 0, last, f, joint, &ignored, &both);
        *q = 1;
        return false;
    }
    if (firstToSecond == *p) {
        *p = 1 - *p;
        *q = 1 - *q;
    }
    double a[3], b[3];
    endPoint(first, *p, a);
    endPoint(last, *q, b);
    for (int k = 0; k < 3; ++k) joint[k] = 0.5 * (a[k] + b[k]);
    *squaredGap = distanceSquared(a, b, 3);
    return false;
}

SpTdbLOOP* makeLoopFromCurves(const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves, SpTbasicARRAY<SpTwstr>& names,
                              const char16_t* loopName, SpTdbNAMEregistry* registry, double* largestGap,
                              SpTtolerances& tol, double sampling, const SpTbasicARRAY<SpTgeomBSPLcrv*>* pcurves,
                              bool keepJointsDistinct)
{
    if (pcurves && pcurves->count != curves.count) pcurves = nullptr;
    SpTrefARRAY<SpTgeomBSPLcrv> kept, keptP;
    for (int32_t i = 0; i < curves.count; ++i) {
        if (!curves[i] || curves[i]->form == kFormPoint) continue;
        kept.append(curves[i]);
        if (pcurves) keptP.append((*pcurves)[i]);
    }
    if (kept.count == 0) return nullptr;
    if (kept.count == 1) {
        double a[3], b[3];
        kept[0]->getStartPoint(a);
        kept[0]->getEndPoint(b);
        *largestGap = std::sqrt(distanceSquared(a, b, 3));
        extendNames(names, 1);
        return makeLoopFromClosedCurve(loopName, names[0].text(), kept[0], registry, pcurves ? keptP[0] : nullptr);
    }

    const double e = workingTolerance(kept, tol), f = e * e;
    double joint[3], gap = 0.0;
    int p = 0, q = 0;
    // The last curve's start meeting the first curve's end: the list may run against its curves.
    if (findClosingJoint(kept, joint, &p, &q, &gap, f) && q == 0 && p == 1) {
        reverseSlots(kept, kept.count);
        if (findClosingJoint(kept, joint, &p, &q, &gap, f) && q == 1 && p == 0) {
            reverseSlots(keptP, keptP.count);
            extendNames(names, kept.count);
            reverseNameArray(names, kept.count);
        } else {
            reverseSlots(kept, kept.count);
            findClosingJoint(kept, joint, &p, &q, &gap, f);
        }
    }

    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(registry, loopName));
    LoopBuild b{kept, pcurves ? &keptP : nullptr, names, registry, tol, sampling, keepJointsDistinct, e, loop.get(), SpTrefARRAY<SpTdbVERTEX>()};
    SpTdbVERTEX* firstVertex = newVertex(joint, registry, b.vertices);
    SpTdbVERTEX* start = firstVertex;
    int h = p;
    const int32_t last = kept.count - 1;
    for (int32_t i = 0; i <= last; ++i) {
        SpTdbVERTEX* far = firstVertex;
        bool found = true, forward = h == 0;
        if (i < last) {
            const FarJoint j = farJoint(kept, i, h, q, f);
            gap = std::fmax(gap, j.squaredGap);
            h = j.nextEnd;
            forward = j.forward;
            far = b.jointVertex(j.point, start, *kept[i], &found);
        }
        b.addCurve(i, start, far, found, forward);
        start = far;
    }
    *largestGap = std::sqrt(gap);
    SpTdbLOOP* result = loop.detach();
    --result->count;
    return result;
}
