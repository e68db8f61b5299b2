// Kernel start, topology queries, boxes and deletion.
#include "platform/kernel/KernelApi.h"

#include "platform/kernel/Attributes.h"
#include "platform/kernel/Cells.h"
#include "platform/kernel/Geometry.h"
#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/Topology.h"

logical initialize_base(void*) { return 1; }
// The modeller's start maps the entity pool: a process that starts it ahead (a child copy waiting
// for its request) then does not map and fill a slab on its first read or write.
outcome api_start_modeller(int)
{
    kernel_detail::prepare_entity_pool();
    return outcome();
}
outcome api_initialize_rendering() { return outcome(); }
outcome api_logging(logical on)
{
    set_logging(on);
    return outcome();
}

namespace {

// Collects the faces, coedges, edges or vertices under or around an entity, each once. Rings are
// walked until they close or meet a coedge seen before.
class Gatherer {
public:
    explicit Gatherer(int wanted) : wanted_(wanted), mark_(kernel_detail::new_walk_mark()) {}
    ENTITY_LIST& out() { return out_; }
    void from(ENTITY* e);

private:
    bool first(ENTITY* e)
    {
        if (!e || e->mark_ == mark_) return false;
        e->mark_ = mark_;
        return true;
    }
    void take(ENTITY* e)
    {
        if (e && e->identity(1) == wanted_) out_.add(e, 0);
    }
    void body(BODY* b);
    void lump(LUMP* l);
    void shell(SHELL* s);
    void subshell(SUBSHELL* s);
    void face(FACE* f);
    void loop(LOOP* l);
    void wire(WIRE* w);
    void ring(COEDGE* start);
    void coedge(COEDGE* c);
    void edge(EDGE* e);
    void vertex(VERTEX* v);

    int wanted_;
    std::uint32_t mark_;
    ENTITY_LIST out_;
};

void Gatherer::from(ENTITY* e)
{
    if (!e) return;
    switch (e->identity(1)) {
    case BODY_TYPE: body(static_cast<BODY*>(e)); break;
    case LUMP_TYPE: lump(static_cast<LUMP*>(e)); break;
    case SHELL_TYPE: shell(static_cast<SHELL*>(e)); break;
    case SUBSHELL_TYPE: subshell(static_cast<SUBSHELL*>(e)); break;
    case FACE_TYPE: face(static_cast<FACE*>(e)); break;
    case LOOP_TYPE: loop(static_cast<LOOP*>(e)); break;
    case WIRE_TYPE: wire(static_cast<WIRE*>(e)); break;
    case CELL_TYPE: {
        const ENTITY_LIST faces = cell_faces(static_cast<CELL*>(e));
        for (int i = 0; i < faces.count(); ++i)
            if (first(faces[i])) face(static_cast<FACE*>(faces[i]));
        break;
    }
    case COEDGE_TYPE:
        if (wanted_ == FACE_TYPE) {
            if (LOOP* l = static_cast<COEDGE*>(e)->loop(); l && first(l->face())) take(l->face());
        } else {
            coedge(static_cast<COEDGE*>(e));
        }
        break;
    case EDGE_TYPE:
        if (wanted_ == FACE_TYPE || wanted_ == COEDGE_TYPE) {
            // Around the edge: its coedges and their faces.
            COEDGE* c0 = static_cast<EDGE*>(e)->coedge();
            for (COEDGE* c = c0; c && first(c); c = c->partner()) {
                if (wanted_ == COEDGE_TYPE) take(c);
                else if (LOOP* l = c->loop(); l && l->face() && first(l->face())) take(l->face());
            }
        } else {
            edge(static_cast<EDGE*>(e));
        }
        break;
    case VERTEX_TYPE:
        if (wanted_ == VERTEX_TYPE) {
            if (first(e)) take(e);
        } else {
            auto* v = static_cast<VERTEX*>(e);
            for (int i = 0; i < v->count_edges(); ++i) {
                if (wanted_ == EDGE_TYPE) {
                    if (first(v->edge(i))) take(v->edge(i));
                } else {
                    from(v->edge(i));
                }
            }
        }
        break;
    default: break;
    }
}

void Gatherer::body(BODY* b)
{
    for (LUMP* l = b->lump(); l && first(l); l = l->next()) lump(l);
    for (WIRE* w = b->wire(); w && first(w); w = w->next()) wire(w);
}

void Gatherer::lump(LUMP* l)
{
    for (SHELL* s = l->shell(); s && first(s); s = s->next()) shell(s);
}

void Gatherer::shell(SHELL* s)
{
    for (FACE* f = s->face(); f && first(f); f = f->next()) face(f);
    for (WIRE* w = s->wire(); w && first(w); w = w->next()) wire(w);
    if (s->subshell() && first(s->subshell())) subshell(s->subshell());
}

void Gatherer::subshell(SUBSHELL* s)
{
    for (FACE* f = s->face(); f && first(f); f = f->next()) face(f);
    for (WIRE* w = s->wire(); w && first(w); w = w->next()) wire(w);
    if (s->child() && first(s->child())) subshell(s->child());
    if (s->sibling() && first(s->sibling())) subshell(s->sibling());
}

void Gatherer::face(FACE* f)
{
    take(f);
    if (wanted_ == FACE_TYPE) return;
    for (LOOP* l = f->loop(); l && first(l); l = l->next()) loop(l);
}

void Gatherer::loop(LOOP* l)
{
    if (wanted_ == FACE_TYPE) {
        if (l->face() && first(l->face())) take(l->face());
        return;
    }
    ring(l->start());
}

void Gatherer::wire(WIRE* w)
{
    if (wanted_ != FACE_TYPE) ring(w->coedge());
}

void Gatherer::ring(COEDGE* start)
{
    for (COEDGE* c = start; c && first(c); c = c->next()) coedge(c);
}

void Gatherer::coedge(COEDGE* c)
{
    take(c);
    if (wanted_ == COEDGE_TYPE) return;
    if (c->edge() && first(c->edge())) edge(c->edge());
}

void Gatherer::edge(EDGE* e)
{
    take(e);
    if (wanted_ != VERTEX_TYPE) return;
    if (e->start() && first(e->start())) take(e->start());
    if (e->end() && first(e->end())) take(e->end());
}

outcome gather(ENTITY* ent, ENTITY_LIST& list, int wanted)
{
    return kernel_detail::api_call([&] {
        if (!ent) sys_error(KERNEL_NULL_ENTITY, "no entity to look in");
        Gatherer g(wanted);
        g.from(ent);
        list.add(g.out());
    });
}

} // namespace

outcome api_get_faces(ENTITY* ent, ENTITY_LIST& faces, int, AcisOptions*) { return gather(ent, faces, FACE_TYPE); }
outcome api_get_edges(ENTITY* ent, ENTITY_LIST& edges, int, AcisOptions*) { return gather(ent, edges, EDGE_TYPE); }
outcome api_get_vertices(ENTITY* ent, ENTITY_LIST& vertices, int, AcisOptions*) { return gather(ent, vertices, VERTEX_TYPE); }
outcome api_get_coedges(ENTITY* ent, ENTITY_LIST& coedges, int, AcisOptions*) { return gather(ent, coedges, COEDGE_TYPE); }

namespace {

void addPoints(ENTITY* e, SPAbox& box)
{
    if (e->identity(1) == APOINT_TYPE) {
        box |= static_cast<APOINT*>(e)->coords();
        return;
    }
    ENTITY_LIST vertices;
    if (!api_get_vertices(e, vertices).ok()) return;
    for (int i = 0; i < vertices.count(); ++i)
        if (APOINT* p = static_cast<VERTEX*>(vertices[i])->geometry()) box |= p->coords();
}

} // namespace

outcome api_get_entity_box(const ENTITY_LIST& entities, WCS*, SPAposition& min_pt, SPAposition& max_pt, AcisOptions*)
{
    SPAbox box;
    for (int i = 0; i < entities.count(); ++i)
        if (ENTITY* e = entities[i]) addPoints(e, box);
    if (box.empty()) return kernel_detail::failed_outcome(KERNEL_NOTHING_FOUND, "nothing to box");
    min_pt = box.low();
    max_pt = box.high();
    return outcome();
}

SPAbox get_face_box(FACE* face, const SPAtransf* transf, logical, SPAbox* untransformed)
{
    SPAbox box;
    if (face) addPoints(face, box);
    if (untransformed) *untransformed = box;
    if (!transf || box.empty()) return box;
    SPAbox moved;
    for (int k = 0; k < 8; ++k) {
        const SPAposition corner((k & 1 ? box.high() : box.low()).x(), (k & 2 ? box.high() : box.low()).y(),
                                 (k & 4 ? box.high() : box.low()).z());
        moved |= corner * *transf;
    }
    return moved;
}

namespace {

// Checks first, then deletes: once the checks pass nothing fails, so no block of its own is
// needed (an enclosing block still records the deletion).
outcome deleteAll(const std::vector<ENTITY*>& starts)
{
    for (ENTITY* e : starts) {
        if (!e) return kernel_detail::failed_outcome(KERNEL_NULL_ENTITY, "no entity to delete");
        const int t1 = e->identity(1);
        const bool geometry = t1 == SURFACE_TYPE || t1 == CURVE_TYPE || t1 == PCURVE_TYPE || t1 == APOINT_TYPE
                              || t1 == TRANSFORM_TYPE;
        if (geometry && e->use_count() > 0)
            return kernel_detail::failed_outcome(KERNEL_STILL_USED, "geometry still used by topology");
    }
    for (ENTITY* e : starts)
        if (e->identity(1) == ATTRIB_TYPE) static_cast<ATTRIB*>(e)->unhook();
    KernelInternals::delete_closures(starts);
    return outcome();
}

} // namespace

outcome api_del_entity(ENTITY* ent, AcisOptions*) { return deleteAll({ent}); }
outcome api_delent(ENTITY* ent, AcisOptions*) { return deleteAll({ent}); }

outcome api_del_entity_list(ENTITY_LIST& entities, AcisOptions*)
{
    std::vector<ENTITY*> all;
    for (int i = 0; i < entities.count(); ++i)
        if (entities[i]) all.push_back(entities[i]);
    outcome result = deleteAll(all);
    if (result.ok()) entities.clear();
    return result;
}
