// Moving a body's transform into its geometry, and orienting wires.
#include "platform/kernel/BodyChanges.h"

#include "platform/kernel/AnalyticSplines.h"

#include "platform/kernel/Geometry.h"
#include "platform/kernel/KernelApi.h"
#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/PcurveChains.h"
#include "platform/kernel/SplineGeometry.h"
#include "platform/kernel/Topology.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

struct BodyGeometry {
    std::vector<APOINT*> points;
    std::vector<CURVE*> curves;
    std::vector<SURFACE*> surfaces;
    std::vector<EDGE*> edges;
    std::vector<LOOP*> loops;
};

template <class T>
void addOnce(std::vector<T*>& out, std::unordered_set<const ENTITY*>& seen, T* e)
{
    if (e && seen.insert(e).second) out.push_back(e);
}

BodyGeometry gatherGeometry(BODY* body)
{
    BodyGeometry g;
    std::unordered_set<const ENTITY*> seen;
    ENTITY_LIST list;
    api_get_vertices(body, list);
    for (int i = 0; i < list.count(); ++i) addOnce(g.points, seen, static_cast<VERTEX*>(list[i])->geometry());
    list.clear();
    api_get_edges(body, list);
    for (int i = 0; i < list.count(); ++i) {
        auto* e = static_cast<EDGE*>(list[i]);
        g.edges.push_back(e);
        addOnce(g.curves, seen, e->geometry());
    }
    list.clear();
    api_get_faces(body, list);
    for (int i = 0; i < list.count(); ++i) {
        auto* f = static_cast<FACE*>(list[i]);
        addOnce(g.surfaces, seen, f->geometry());
        for (LOOP* l = f->loop(); l && seen.insert(l).second; l = l->next()) g.loops.push_back(l);
    }
    return g;
}

// Turns a loop round: each coedge swaps its next and previous and runs the other way along its
// edge.
void reverseLoop(LOOP* loop)
{
    std::vector<COEDGE*> ring;
    std::unordered_set<const COEDGE*> seen;
    for (COEDGE* c = loop->start(); c && seen.insert(c).second; c = c->next()) ring.push_back(c);
    for (COEDGE* c : ring) {
        COEDGE* next = c->next();
        c->set_next(c->previous());
        c->set_previous(next);
        c->set_sense(c->sense() == FORWARD ? REVERSED : FORWARD);
    }
}

// A failure part way is undone with the rest of the API block.
void moveBody(const BodyGeometry& g, const SPAtransf& t)
{
    // Edge ranges scale with their curves' parameters: worked out before the curves move.
    for (EDGE* e : g.edges)
        if (CURVE* c = e->geometry()) {
            const double k = c->param_scale(t);
            if (k != 1.0) e->set_param_range(SPAinterval(e->start_param() * k, e->end_param() * k));
        }
    for (APOINT* p : g.points) p->set_coords(t.transform(p->coords()));
    for (CURVE* c : g.curves)
        if (!c->apply_transf(t)) sys_error(KERNEL_NOT_SUPPORTED, std::string("a ") + c->type_name() + " cannot be moved");
    for (SURFACE* s : g.surfaces)
        if (!s->apply_transf(t)) sys_error(KERNEL_NOT_SUPPORTED, std::string("a ") + s->type_name() + " cannot be moved");
    if (t.affine().determinant() < 0)
        for (LOOP* l : g.loops) reverseLoop(l);
}

} // namespace

outcome api_change_body_trans(BODY* body, TRANSFORM* new_transform, logical, AcisOptions*)
{
    return kernel_detail::api_call([&] {
        if (!body) sys_error(KERNEL_NULL_ENTITY, "no body to change");
        SPAtransf t = body->transform() ? body->transform()->transform() : SPAtransf();
        if (new_transform) t *= new_transform->transform().inverse();
        if (!t.identity()) moveBody(gatherGeometry(body), t);
        body->set_transform(new_transform);
    });
}

outcome api_simplify_entity(ENTITY* entity, simplify_options*, AcisOptions*)
{
    return kernel_detail::api_call([&] {
        if (!entity) sys_error(KERNEL_NULL_ENTITY, "no entity to simplify");
    });
}

namespace {

// Each analytic face's exact spline, all made before any face changes so that a failure leaves the
// body as it was.
std::vector<std::pair<FACE*, SPLINE*>> splinesForFaces(const ENTITY_LIST& faces)
{
    std::vector<std::pair<FACE*, SPLINE*>> made;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        const SURFACE* s = f->geometry();
        if (!s || s->identity(2) == SPLINE_TYPE) continue;
        std::vector<SPAposition> points;
        bs3_surface b = face_extent_points(f, points) ? exact_spline_of(*s, points) : nullptr;
        // What was made goes with the failed call.
        if (!b) sys_error(KERNEL_NOT_SUPPORTED, std::string("no spline form of a ") + s->type_name());
        made.emplace_back(f, new SPLINE(spline(b)));
    }
    return made;
}

double periodOf(const BsplineDirection& d) { return d.form == 2 ? d.knots.back() - d.knots.front() : 0.0; }

// On a surface that turns about itself the projection may put a p-curve a period away from its
// neighbours (the two sides of a seam project alike): each is moved by whole periods to start where
// the one before it ends, so the loop closes in the parameter plane.
void closeLoopsInParameters(FACE* face)
{
    const bs3_surface b = static_cast<const SPLINE*>(face->geometry())->equation().sur();
    if (!b) return;
    const double period[2] = {periodOf(b->u), periodOf(b->v)};
    if (period[0] <= 0 && period[1] <= 0) return;
    std::unordered_set<const ENTITY*> seen;
    for (LOOP* l = face->loop(); l && seen.insert(l).second; l = l->next()) {
        bool havePrevious = false;
        SPApar_pos previous;
        for (COEDGE* c = l->start(); c && seen.insert(c).second; c = c->next()) {
            SPApar_pos s, e;
            if (!coedge_pcurve_ends(c, s, e)) {
                havePrevious = false;
                continue;
            }
            if (havePrevious) {
                const double du = period[0] > 0 ? std::round((previous.u - s.u) / period[0]) * period[0] : 0.0;
                const double dv = period[1] > 0 ? std::round((previous.v - s.v) / period[1]) * period[1] : 0.0;
                if (du != 0 || dv != 0) c->geometry()->shift(SPApar_vec(du, dv));
                e = SPApar_pos(e.u + du, e.v + dv);
            }
            previous = e;
            havePrevious = true;
        }
    }
}

} // namespace

namespace {

// P-curve ends within this part of the surface's size of their vertices: the projection puts them
// there to rounding, a wrong one misses by a good part of the face.
constexpr double kChainTolerance = 1e-6;

// A face made a spline is handed on with its p-curves only when they chain through its vertices;
// else the whole call fails, as for a face with no spline form, and the caller keeps model-space
// curves. Without an installed projection no face gets p-curves and there is nothing to check.
void requireChains(const FACE* face)
{
    if (!kernel_pcurve_projector || pcurves_chain_through_vertices(face, kChainTolerance)) return;
    sys_error(KERNEL_NOT_SUPPORTED, "the p-curves of a face made a spline do not chain through its vertices");
}

bs3_surface splineOf(const COEDGE* c)
{
    return static_cast<const SPLINE*>(c->loop()->face()->geometry())->equation().sur();
}

// A full circle's projection may stop half way round (its two ends are one point): from whichever
// end lies on the vertex it becomes a whole turn along the surface's period.
void makeWholeTurn(COEDGE* c)
{
    const EDGE* e = c->edge();
    const bs3_surface s = splineOf(c);
    SPApar_pos start, end;
    if (e->start() != e->end() || !s || !coedge_pcurve_ends(c, start, end)) return;
    const double tol = std::max(kChainTolerance * bs3_surface_net_size(s), get_resabs());
    const SPAposition vertex = e->start()->geometry()->coords();
    for (const SPApar_pos& from : {start, end}) {
        if ((bs3_surface_position(from, s) - vertex).len() > tol) continue;
        if (bs2_curve turn = whole_turn_pcurve(c, s, from, tol)) {
            c->set_geometry(new PCURVE(pcurve(turn, 0)));
            return;
        }
    }
}

// On a face made from a plane the p-curve of a line or a spline curve is exact; others come from
// the installed projection, full circles then made whole turns.
void addPcurve(COEDGE* c, bool converted)
{
    if (c->geometry() || !c->edge() || !c->edge()->geometry()) return;
    if (converted)
        if (bs2_curve exact = plane_pcurve_of(c, splineOf(c))) {
            c->set_geometry(new PCURVE(pcurve(exact, 0)));
            return;
        }
    if (sg_add_pcurves_to_entity(c, 1) && converted) makeWholeTurn(c);
}

} // namespace

outcome api_convert_to_spline(ENTITY* entity, convert_to_spline_options* options, AcisOptions*)
{
    const convert_to_spline_options defaults;
    const convert_to_spline_options& o = options ? *options : defaults;
    return kernel_detail::api_call([&] {
        if (!entity) sys_error(KERNEL_NULL_ENTITY, "no entity to convert to splines");
        ENTITY_LIST faces;
        api_get_faces(entity, faces);
        std::unordered_set<const FACE*> converted;
        if (o.do_faces())
            for (auto& [face, spl] : splinesForFaces(faces)) {
                face->set_geometry(spl);
                converted.insert(face);
            }
        if (!o.do_edges()) return;
        for (int i = 0; i < faces.count(); ++i) {
            auto* face = static_cast<FACE*>(faces[i]);
            const SURFACE* s = face->geometry();
            if (!s || s->identity(2) != SPLINE_TYPE) continue;
            ENTITY_LIST coedges;
            api_get_coedges(face, coedges);
            for (int k = 0; k < coedges.count(); ++k) addPcurve(static_cast<COEDGE*>(coedges[k]), converted.count(face) != 0);
            closeLoopsInParameters(face);
            if (converted.count(face)) requireChains(face);
        }
    });
}

namespace {

void flip(COEDGE* c) { c->set_sense(c->sense() == FORWARD ? REVERSED : FORWARD); }

} // namespace

outcome api_orient_wire(COEDGE* coedge, AcisOptions*)
{
    return kernel_detail::api_call([&] {
        if (!coedge) sys_error(KERNEL_NULL_ENTITY, "no coedge to orient from");
        if (!coedge->wire()) sys_error(KERNEL_WRONG_TYPE, "the coedge is not in a wire");
        // Open wires end in a coedge that links to itself or to none; a closed one comes back to
        // the first coedge. Each coedge is turned once at most.
        std::unordered_set<const COEDGE*> seen{coedge};
        for (COEDGE *before = coedge, *c = coedge->next(); c && seen.insert(c).second; before = c, c = c->next())
            if (c->start() != before->end() && c->end() == before->end()) flip(c);
        for (COEDGE *after = coedge, *c = coedge->previous(); c && seen.insert(c).second; after = c, c = c->previous())
            if (c->end() != after->start() && c->start() == after->start()) flip(c);
    });
}
