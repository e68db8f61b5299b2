// Cells of lumps: their records, links, constructors and walks.
#include "platform/kernel/Cells.h"

#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/SaveRestore.h"

using kernel_detail::derived_identity;

namespace {

// FixVisitor tests a family mask against identity(1). CELL2D is a level 2 type below CELL, so a
// 2-D cell as owner is admitted through CELL_TYPE.
constexpr FamilyMask kCellFaceOwner = family_of(CELL_TYPE) | family_of(CSHELL_TYPE);

} // namespace

// ---- ATTRIB_CT, ATTRIB_CELL -------------------------------------------------------------------

int ATTRIB_CT::identity(int level) const { return derived_identity<ATTRIB>(this, level, ATTRIB_CT_TYPE, 2); }
// The last argument is the depth of the type below ENTITY: ATTRIB is 1, ATTRIB_CT 2 and
// ATTRIB_CELL 3. It has to follow the class hierarchy, since cell_faces and the link checks ask
// for a type at a given level.
int ATTRIB_CELL::identity(int level) const { return derived_identity<ATTRIB_CT>(this, level, ATTRIB_CELL_TYPE, 3); }

ATTRIB_CELL::ATTRIB_CELL(LUMP* owner, CELL* cell) : ATTRIB_CT(owner)
{
    cell_ = cell;
    // Every cell in the chain gets its link back to the lump, so a caller may build the cells with
    // a null lump and attach them here.
    for (CELL* c = cell; c; c = c->next()) c->set_lump(owner);
}

CELL* ATTRIB_CELL::cell() const { return static_cast<CELL*>(cell_); }
// Replaces only the head of the chain. Unlike the constructor it leaves the lump links of the new
// cells as they are, so the caller sets those.
void ATTRIB_CELL::set_cell(CELL* cell) { change<ENTITY*>(cell_, cell); }

void ATTRIB_CELL::save_common() const
{
    ATTRIB_CT::save_common();
    write_ptr(cell_);
}

void ATTRIB_CELL::restore_common()
{
    ATTRIB_CT::restore_common();
    // Until fix_pointers has run, the slot holds an encoded record index rather than an address,
    // so cell() must not be followed before then.
    cell_ = read_ptr();
}

void ATTRIB_CELL::links(LinkVisitor& v)
{
    ATTRIB_CT::links(v);
    v.visit(cell_, LinkKind::Head, family_of(CELL_TYPE));
}

// ---- CELL -------------------------------------------------------------------------------------

CELL::CELL(CELL* next, LUMP* lump)
{
    next_ = next;
    lump_ = lump;
}

int CELL::identity(int level) const { return derived_identity<ENTITY>(this, level, CELL_TYPE, 1); }

CELL* CELL::next() const { return static_cast<CELL*>(next_); }
LUMP* CELL::lump() const { return static_cast<LUMP*>(lump_); }
void CELL::set_next(CELL* next) { change<ENTITY*>(next_, next); }
void CELL::set_lump(LUMP* lump) { change<ENTITY*>(lump_, lump); }

void CELL::save_common() const
{
    ENTITY::save_common();
    // The order next, lump is the record layout and has to match restore_common. Derived cells
    // write their own fields after these.
    write_ptr(next_);
    write_ptr(lump_);
}

void CELL::restore_common()
{
    ENTITY::restore_common();
    next_ = read_ptr();
    lump_ = read_ptr();
}

void CELL::links(LinkVisitor& v)
{
    ENTITY::links(v);
    v.visit(next_, LinkKind::Next, family_of(CELL_TYPE));
    v.visit(lump_, LinkKind::Up, family_of(LUMP_TYPE));
}

// ---- CELL2D -----------------------------------------------------------------------------------

CELL2D::CELL2D(CFACE* cface, CELL* next, LUMP* lump) : CELL(next, lump)
{
    cface_ = cface;
    // The cell becomes the owner of each cell face already chained. set_cface does not do this for
    // a chain set later.
    for (CFACE* f = cface; f; f = f->next()) f->set_owner(this);
}

int CELL2D::identity(int level) const { return derived_identity<CELL>(this, level, CELL2D_TYPE, 2); }

CFACE* CELL2D::cface() const { return static_cast<CFACE*>(cface_); }
void CELL2D::set_cface(CFACE* cface) { change<ENTITY*>(cface_, cface); }

void CELL2D::save_common() const
{
    CELL::save_common();
    write_ptr(cface_);
}

void CELL2D::restore_common()
{
    CELL::restore_common();
    cface_ = read_ptr();
}

void CELL2D::links(LinkVisitor& v)
{
    CELL::links(v);
    v.visit(cface_, LinkKind::Head, family_of(CFACE_TYPE));
}

// ---- CELL3D -----------------------------------------------------------------------------------

CELL3D::CELL3D(CSHELL* cshell, CELL* next, LUMP* lump) : CELL(next, lump)
{
    cshell_ = cshell;
    // Only the shells point back at the cell. Their cell faces keep the shell as owner, which the
    // CSHELL constructor has set.
    for (CSHELL* s = cshell; s; s = s->next()) s->set_cell(this);
}

int CELL3D::identity(int level) const { return derived_identity<CELL>(this, level, CELL3D_TYPE, 2); }

CSHELL* CELL3D::cshell() const { return static_cast<CSHELL*>(cshell_); }
void CELL3D::set_cshell(CSHELL* cshell) { change<ENTITY*>(cshell_, cshell); }

void CELL3D::save_common() const
{
    CELL::save_common();
    write_ptr(cshell_);
}

void CELL3D::restore_common()
{
    CELL::restore_common();
    cshell_ = read_ptr();
}

void CELL3D::links(LinkVisitor& v)
{
    CELL::links(v);
    v.visit(cshell_, LinkKind::Head, family_of(CSHELL_TYPE));
}

// ---- CSHELL -----------------------------------------------------------------------------------

CSHELL::CSHELL(CFACE* cface, CSHELL* next, CELL3D* cell)
{
    cface_ = cface;
    next_ = next;
    cell_ = cell;
    // Owner links go to the shell, not to the cell, so the cell of a volume's cell face is reached
    // through owner() and then cell().
    for (CFACE* f = cface; f; f = f->next()) f->set_owner(this);
}

int CSHELL::identity(int level) const { return derived_identity<ENTITY>(this, level, CSHELL_TYPE, 1); }

CSHELL* CSHELL::next() const { return static_cast<CSHELL*>(next_); }
CFACE* CSHELL::cface() const { return static_cast<CFACE*>(cface_); }
CELL3D* CSHELL::cell() const { return static_cast<CELL3D*>(cell_); }
void CSHELL::set_next(CSHELL* next) { change<ENTITY*>(next_, next); }
void CSHELL::set_cface(CFACE* cface) { change<ENTITY*>(cface_, cface); }
void CSHELL::set_cell(CELL3D* cell) { change<ENTITY*>(cell_, cell); }

void CSHELL::save_common() const
{
    ENTITY::save_common();
    write_ptr(next_);
    write_ptr(cface_);
    write_ptr(cell_);
}

void CSHELL::restore_common()
{
    ENTITY::restore_common();
    next_ = read_ptr();
    cface_ = read_ptr();
    cell_ = read_ptr();
}

void CSHELL::links(LinkVisitor& v)
{
    ENTITY::links(v);
    v.visit(next_, LinkKind::Next, family_of(CSHELL_TYPE));
    v.visit(cface_, LinkKind::Head, family_of(CFACE_TYPE));
    v.visit(cell_, LinkKind::Up, family_of(CELL_TYPE));
}

// ---- CFACE ------------------------------------------------------------------------------------

CFACE::CFACE(FACE* face, REVBIT sense, CFACE* next)
{
    face_ = face;
    sense_ = sense;
    next_ = next;
}

int CFACE::identity(int level) const { return derived_identity<ENTITY>(this, level, CFACE_TYPE, 1); }

CFACE* CFACE::next() const { return static_cast<CFACE*>(next_); }
FACE* CFACE::face() const { return static_cast<FACE*>(face_); }
void CFACE::set_next(CFACE* next) { change<ENTITY*>(next_, next); }
void CFACE::set_owner(ENTITY* owner) { change(owner_, owner); }

void CFACE::save_common() const
{
    ENTITY::save_common();
    write_ptr(next_);
    write_ptr(face_);
    // The first word stands for false and the second for true, so a reversed sense is the true
    // value. restore_common passes the words in the same order; swapping them in one place alone
    // would flip the side taken.
    write_logical(sense_ == REVERSED, "forward", "reversed");
    write_ptr(owner_);
}

void CFACE::restore_common()
{
    ENTITY::restore_common();
    next_ = read_ptr();
    face_ = read_ptr();
    sense_ = read_logical("forward", "reversed") ? REVERSED : FORWARD;
    owner_ = read_ptr();
}

void CFACE::links(LinkVisitor& v)
{
    ENTITY::links(v);
    v.visit(next_, LinkKind::Next, family_of(CFACE_TYPE));
    // The lump's shells own the face.
    v.visit(face_, LinkKind::Peer, family_of(FACE_TYPE));
    v.visit(owner_, LinkKind::Up, kCellFaceOwner);
}

// ---- Walks ------------------------------------------------------------------------------------

namespace {

// Chains built in memory are not checked as restored ones are: each walk stops at an element it
// has seen.
class Walk {
public:
    // Each walk takes a new mark, so marks left on entities by earlier walks need no clearing.
    Walk() : mark_(kernel_detail::new_walk_mark()) {}
    // True the first time this walk meets the entity; false for null or a repeat. An entity holds
    // one mark at a time, so two walks in progress together must not mark the same entities.
    bool first(ENTITY* e)
    {
        if (!e || e->mark_ == mark_) return false;
        e->mark_ = mark_;
        return true;
    }

private:
    std::uint32_t mark_;
};

// Adds the faces of one chain of cell faces. The walk guards the chain and the second walk filters
// the faces, so cell faces naming A, B and A again add A, B. A cell face without a face is passed
// over and the chain goes on.
void addCellFaces(CFACE* first, Walk& walk, Walk& faces, ENTITY_LIST& out)
{
    for (CFACE* f = first; f && walk.first(f); f = f->next())
        if (faces.first(f->face())) out.add(f->face(), 0);
}

} // namespace

ENTITY_LIST cells_of(const LUMP* lump)
{
    ENTITY_LIST out;
    if (!lump) return out;
    const auto* a = static_cast<const ATTRIB_CELL*>(find_attrib(lump, ATTRIB_CT_TYPE, ATTRIB_CELL_TYPE));
    Walk walk;
    // The walk has already ruled out repeats, so the list is told not to search for them. A lump
    // without the attribute gives an empty list.
    for (CELL* c = a ? a->cell() : nullptr; c && walk.first(c); c = c->next()) out.add(c, 0);
    return out;
}

ENTITY_LIST cell_faces(const CELL* cell)
{
    ENTITY_LIST out;
    if (!cell) return out;
    // Two marks can be in use at once because one goes on cell shells and cell faces and the other
    // on faces, so neither overwrites the other. Both last for the whole cell, so a face named in
    // two shells is still listed once.
    Walk walk, faces;
    // Level 2 is where the two kinds of cell differ. A cell that is neither kind gives an empty
    // list.
    if (cell->identity(2) == CELL2D_TYPE) {
        addCellFaces(static_cast<const CELL2D*>(cell)->cface(), walk, faces, out);
    } else if (cell->identity(2) == CELL3D_TYPE) {
        for (CSHELL* s = static_cast<const CELL3D*>(cell)->cshell(); s && walk.first(s); s = s->next())
            addCellFaces(s->cface(), walk, faces, out);
    }
    return out;
}
