// The chain check of a spline face's p-curves: ends on the vertices, each starting where the one
// before ends, each loop closing, in the parameter plane up to whole periods.
#include "platform/kernel/PcurveChains.h"

#include "platform/kernel/Geometry.h"
#include "platform/kernel/SplineGeometry.h"
#include "platform/kernel/Topology.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace {

struct Plane {
    bs3_surface surface = nullptr;
    double period[2] = {0, 0};
    double tol = 0;            // in space
    double parTol[2] = {0, 0}; // in each parameter direction
};

Plane parameterPlane(bs3_surface s, double relative)
{
    Plane p;
    p.surface = s;
    p.tol = std::max(relative * bs3_surface_net_size(s), get_resabs());
    const BsplineDirection* dirs[2] = {&s->u, &s->v};
    for (int d = 0; d < 2; ++d) {
        const double range = bs_direction_range(*dirs[d]).length();
        if (dirs[d]->form == 2) p.period[d] = range;
        p.parTol[d] = relative * range;
    }
    return p;
}

// The gap from a to b with whole periods taken off.
SPApar_vec gapBetween(const Plane& p, const SPApar_pos& a, const SPApar_pos& b)
{
    double gap[2] = {b.u - a.u, b.v - a.v};
    for (int d = 0; d < 2; ++d)
        if (p.period[d] > 0) gap[d] -= std::round(gap[d] / p.period[d]) * p.period[d];
    return SPApar_vec(gap[0], gap[1]);
}

// Samples across a gap in the parameters that the surface maps onto one point: a collapsed side.
constexpr int kCollapsedSamples = 16;

// Whether the p-curve ending at a and the one starting at b meet at the vertex: in the parameters
// up to whole periods, or across a side the surface collapses onto the vertex (a pole), where the
// loop closes along that side.
bool meets(const Plane& p, const SPApar_pos& a, const SPApar_pos& b, const SPAposition& vertex)
{
    const SPApar_vec gap = gapBetween(p, a, b);
    if (std::fabs(gap.du) <= p.parTol[0] && std::fabs(gap.dv) <= p.parTol[1]) return true;
    for (int k = 1; k < kCollapsedSamples; ++k) {
        const double f = double(k) / kCollapsedSamples;
        const SPApar_pos q(a.u + f * gap.du, a.v + f * gap.dv);
        if (!((bs3_surface_position(q, p.surface) - vertex).len() <= p.tol)) return false;
    }
    return true;
}

bool onVertex(const Plane& p, const SPApar_pos& uv, const VERTEX* v)
{
    if (!v || !v->geometry()) return false;
    return (bs3_surface_position(uv, p.surface) - v->geometry()->coords()).len() <= p.tol;
}

bool loopChains(const Plane& p, const LOOP* loop)
{
    std::unordered_set<const COEDGE*> seen;
    bool any = false;
    SPApar_pos first, previous;
    const VERTEX* firstVertex = nullptr;
    for (const COEDGE* c = loop->start(); c && seen.insert(c).second; c = c->next()) {
        if (!c->edge() || !c->edge()->geometry()) continue;
        SPApar_pos start, end;
        if (!coedge_pcurve_ends(c, start, end)) return false;
        if (!onVertex(p, start, c->start()) || !onVertex(p, end, c->end())) return false;
        if (any && !meets(p, previous, start, c->start()->geometry()->coords())) return false;
        if (!any) {
            first = start;
            firstVertex = c->start();
        }
        any = true;
        previous = end;
    }
    return !any || meets(p, previous, first, firstVertex->geometry()->coords());
}

} // namespace

bool coedge_pcurve_ends(const COEDGE* c, SPApar_pos& start, SPApar_pos& end)
{
    const PCURVE* p = c ? c->geometry() : nullptr;
    if (!p || p->reference_index() != 0) return false;
    const pcurve& eq = p->equation();
    const bs2_curve b = eq.cur();
    const SPAinterval range = b ? bs_direction_range(b->dir) : SPAinterval();
    if (range.empty()) return false;
    const SPApar_vec& o = eq.offset();
    auto at = [&](double t) {
        const SPApar_pos q = bs2_curve_position(t, b);
        return SPApar_pos(q.u + o.du, q.v + o.dv);
    };
    start = at(range.start_pt());
    end = at(range.end_pt());
    if (eq.reversed()) std::swap(start, end);
    return true;
}

bool pcurves_chain_through_vertices(const FACE* face, double relative_tol)
{
    const SURFACE* s = face ? face->geometry() : nullptr;
    if (!s || s->identity(2) != SPLINE_TYPE) return false;
    const bs3_surface b = static_cast<const SPLINE*>(s)->equation().sur();
    if (!b || bs_direction_range(b->u).empty() || bs_direction_range(b->v).empty()) return false;
    const Plane p = parameterPlane(b, relative_tol);
    std::unordered_set<const LOOP*> seen;
    for (const LOOP* l = face->loop(); l && seen.insert(l).second; l = l->next())
        if (!loopChains(p, l)) return false;
    return true;
}
