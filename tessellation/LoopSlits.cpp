// The edge pairs of a loop that run out and back along one curve, and the loops made of them.
#include "tessellation/LoopSlits.h"

#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <cmath>

namespace {

// The edge bounds a face besides the use's.
bool boundsAnotherFace(const SpTdbEDGEuse* use)
{
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    use->edge()->getUses(a, b);
    const SpTdbEDGEuse* other = a == use ? b : a;
    return other && other != use && other->getFace() && other->getFace() != use->getFace();
}

// Two edges this near each other, as a share of the length between the use's ends, lie on one
// curve (the reader makes vertices a hair apart one).
constexpr double kSameCurveShare = 1e-4;

bool samePlace(const SpTdbVERTEX* a, const SpTdbVERTEX* b, double reach)
{
    return a == b || (a && b && distanceSquared(a->position, b->position, 3) <= reach * reach);
}

void middleOf(SpTgeomBSPLcrv& curve, double* M)
{
    curve.evalDerivs(0.5 * (curve.rangeStart() + curve.rangeEnd()), 0, M, false, false);
}

// Points of the first curve along it lie on the second within reach. Curves whose middles lie
// half the length between their ends apart are not searched (a circle's two halves).
bool sameCurve(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, double length, double reach, SpTtolerances& tol)
{
    double Ma[3], Mb[3];
    middleOf(a, Ma);
    middleOf(b, Mb);
    if (distanceSquared(Ma, Mb, 3) > 0.25 * length * length) return false;
    const double a0 = a.rangeStart(), a1 = a.rangeEnd();
    for (const double share : {0.25, 0.5, 0.75}) {
        double M[3], foot[3], t = 0.0, distance = 0.0;
        a.evalDerivs(a0 + share * (a1 - a0), 0, M, false, false);
        const double extent = a.largestExtent();
        if (closestPoint(b, M, &t, foot, &distance, tol, extent > 0.0 ? extent : 1.0) != kGeomFound ||
            distance > reach)
            return false;
    }
    return true;
}

// The other use runs back from the use's end to its start (to vertices there, or a hair from
// them) along the same curve.
bool runsBackAlong(const SpTdbEDGEuse* use, const SpTdbEDGEuse* other, SpTtolerances& tol)
{
    if (!other || other == use || other->isVertexUse()) return false;
    const SpTdbEDGE *e = use->edge(), *f = other->edge();
    if (!f || f == e || !f->curve) return false;
    const SpTdbVERTEX *s = use->startVertex(), *t = use->endVertex();
    if (!s || !t || s == t) return false;
    const double length = std::sqrt(distanceSquared(s->position, t->position, 3)), reach = kSameCurveShare * length;
    if (!samePlace(other->startVertex(), t, reach) || !samePlace(other->endVertex(), s, reach)) return false;
    return boundsAnotherFace(use) && boundsAnotherFace(other) && sameCurve(*e->curve, *f->curve, length, reach, tol);
}

} // namespace

bool isSlitUse(const SpTdbEDGEuse* use, SpTtolerances& tol)
{
    if (!use || use->isVertexUse() || !use->edge() || !use->edge()->curve) return false;
    return runsBackAlong(use, use->nextEdgeUse(), tol) || runsBackAlong(use, use->prevEdgeUse(), tol);
}

bool opensSlitBetweenTwoVertices(const SpTdbEDGEuse* use, SpTtolerances& tol)
{
    if (!use || use->isVertexUse() || !use->edge() || !use->edge()->curve) return false;
    const SpTdbEDGEuse* back = use->nextEdgeUse();
    return runsBackAlong(use, back, tol) && back->endVertex() != use->startVertex();
}

std::vector<const SpTdbEDGEuse*> slitUsesOf(SpTdbLOOP* loop, SpTtolerances& tol)
{
    std::vector<const SpTdbEDGEuse*> out;
    if (!loop) return out;
    for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();)
        if (isSlitUse(u.item(), tol)) out.push_back(u.item());
    return out;
}

bool isSlitLoop(SpTdbLOOP* loop, SpTtolerances& tol)
{
    if (!loop) return false;
    bool any = false;
    for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) {
        if (u.item()->isVertexUse()) continue;
        if (!isSlitUse(u.item(), tol)) return false;
        any = true;
    }
    return any;
}
