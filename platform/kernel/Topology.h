// Topology: BODY, LUMP, SHELL, SUBSHELL, FACE, LOOP, COEDGE, EDGE, VERTEX and WIRE, with their
// constructors, links and navigation.
//
// Constructors link what they are given the way callers build bodies bottom up: an EDGE becomes
// the first edge of vertices that have none; a COEDGE follows its previous coedge, precedes its
// next one and joins the partner ring of its edge (the edge's first coedge when it had none); a
// LOOP or WIRE owns every coedge of its ring; a FACE owns its loops, a SHELL its faces, a LUMP its
// shells and a BODY its lumps. Linking calls (set_*) change one link only. The trailing logical of
// the set_ calls is accepted and has no effect.
#pragma once
#include "platform/kernel/ENTITY.h"

#include <vector>

// Declares the entities that make up a solid or wire model, from a body down to the vertices that
// bound its edges. Ownership runs down through single links to the first item, and the siblings
// follow through each item's own next link; back links lead up from coedge to loop or wire, face,
// shell, lump and body. Links are stored as plain ENTITY pointers, and the typed accessors turn
// them into the concrete class. Geometry hangs off the side: surfaces on faces, curves on edges,
// p-curves on coedges and points on vertices. Every class can be built without arguments, which
// leaves its links null until the setters or restore_common fill them.
class BODY;
class LUMP;
class SHELL;
class SUBSHELL;
class FACE;
class LOOP;
class COEDGE;
class EDGE;
class VERTEX;
class WIRE;
class APOINT;
class SURFACE;
class CURVE;
class PCURVE;
class TRANSFORM;

// Shared by FACE, COEDGE and EDGE, each of which keeps a sense of its own. Reversing one changes
// neither of the other two.
enum REVBIT { FORWARD = 0, REVERSED = 1 };
enum FACE_SIDES { SINGLE_SIDED = 0, DOUBLE_SIDED = 1 };
enum FACE_CONTAINMENT { BOTH_OUTSIDE = 0, BOTH_INSIDE = 1 };
// Edge convexity; files write the word.
enum EDGE_convexity {
    // The values are implicit and run from 0 here to 9 for EDGE_unknown, so inserting a word in
    // the middle renumbers the ones after it.
    EDGE_convex,
    EDGE_concave,
    EDGE_tangent,
    EDGE_tangent_convex,
    EDGE_tangent_concave,
    EDGE_tangent_inflect,
    EDGE_inflect,
    EDGE_knife,
    EDGE_mixed,
    EDGE_unknown,
};
// Which side of a wire's body is material.
enum WIRE_CONTAINMENT { ALL_OUTSIDE = 0, ALL_INSIDE = 1, WIRE_CONT_UNKNOWN = 2 };

// A body can hold solid material and wires side by side: the lumps and the wires are two separate
// chains, and either head may be null.
class BODY : public ENTITY {
public:
    // The default argument makes this the default constructor as well; explicit keeps a LUMP
    // pointer from turning silently into a BODY.
    explicit BODY(LUMP* lump = nullptr);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "body"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    // The accessor cannot be defined inline here, because LUMP is still an incomplete type at this
    // point and the stored ENTITY pointer cannot be cast down to it safely.
    LUMP* lump() const;
    WIRE* wire() const;
    TRANSFORM* transform() const;
    // Replaces the head of the chain only. The new lump's body() stays as it was, so a lump moved
    // in by hand needs LUMP::set_body too, as does each lump chained after it.
    void set_lump(LUMP* lump, logical reset_pattern = 1);
    void set_wire(WIRE* wire, logical reset_pattern = 1);
    void set_transform(TRANSFORM* transform, logical reset_pattern = 1);

private:
    ENTITY* lump_ = nullptr;
    ENTITY* wire_ = nullptr;
    ENTITY* transform_ = nullptr;
};

// One link in a body's chain of lumps, and itself the head of a chain of shells.
class LUMP : public ENTITY {
public:
    explicit LUMP(SHELL* shell = nullptr, LUMP* next = nullptr);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "lump"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    LUMP* next(int = 0) const;
    SHELL* shell() const;
    BODY* body() const;
    void set_next(LUMP* next, logical reset_pattern = 1);
    void set_shell(SHELL* shell, logical reset_pattern = 1);
    void set_body(BODY* body, logical reset_pattern = 1);

private:
    ENTITY* next_ = nullptr;
    ENTITY* shell_ = nullptr;
    ENTITY* body_ = nullptr;
};

class SHELL : public ENTITY {
public:
    SHELL() = default;
    // The two three-argument constructors differ only in the type of the first pointer. A bare
    // nullptr there is ambiguous and does not compile; pass a typed null pointer, or use the
    // default constructor and the setters.
    SHELL(FACE* face, SUBSHELL* subshell, SHELL* next);
    SHELL(WIRE* wire, SUBSHELL* subshell, SHELL* next);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "shell"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    SHELL* next(int = 0) const;
    SUBSHELL* subshell() const;
    FACE* face() const;
    WIRE* wire() const;
    LUMP* lump() const;
    // Closed when it has faces and every coedge of them has a partner (no free edge).
    logical is_closed() const;
    void set_next(SHELL* next, logical reset_pattern = 1);
    void set_subshell(SUBSHELL* subshell, logical reset_pattern = 1);
    void set_face(FACE* face, logical reset_pattern = 1);
    void set_wire(WIRE* wire, logical reset_pattern = 1);
    void set_lump(LUMP* lump, logical reset_pattern = 1);

private:
    ENTITY* next_ = nullptr;
    // Root of an optional tree of subshells. Subshells hold faces and wires of their own, so face_
    // and wire_ are not the only places where the contents of a shell can hang.
    ENTITY* subshell_ = nullptr;
    ENTITY* face_ = nullptr;
    ENTITY* wire_ = nullptr;
    ENTITY* lump_ = nullptr;
};

// A node of a tree kept as first child and next sibling. With three children A, B and C, child()
// gives A, A's sibling() gives B and B's gives C. There is no link to the shell; it can be found
// through a face, which keeps both its shell and its subshell.
class SUBSHELL : public ENTITY {
public:
    SUBSHELL() = default;
    int identity(int level = 0) const override;
    const char* type_name() const override { return "subshell"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    SUBSHELL* parent() const;
    SUBSHELL* child() const;
    SUBSHELL* sibling() const;
    FACE* face() const;
    WIRE* wire() const;
    void set_parent(SUBSHELL* parent, logical reset_pattern = 1);
    void set_child(SUBSHELL* child, logical reset_pattern = 1);
    void set_sibling(SUBSHELL* next, logical reset_pattern = 1);
    void set_face(FACE* face, logical reset_pattern = 1);
    void set_wire(WIRE* wire, logical reset_pattern = 1);

private:
    ENTITY* parent_ = nullptr;
    ENTITY* child_ = nullptr;
    // Read through sibling() and written through set_sibling(); it chains nodes under the same
    // parent and never leads down the tree.
    ENTITY* next_ = nullptr;
    ENTITY* face_ = nullptr;
    ENTITY* wire_ = nullptr;
};

class FACE : public ENTITY {
public:
    FACE() = default;
    FACE(LOOP* loop, FACE* next, SURFACE* geometry, REVBIT sense);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "face"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    FACE* next(int = 0) const;
    LOOP* loop() const;
    SHELL* shell() const;
    SUBSHELL* subshell() const;
    SURFACE* geometry() const;
    REVBIT sense() const { return sense_; }
    FACE_SIDES sides() const { return sides_; }
    FACE_CONTAINMENT cont() const { return cont_; }
    void set_next(FACE* next, logical reset_pattern = 1);
    void set_loop(LOOP* loop, logical reset_pattern = 1);
    void set_shell(SHELL* shell, logical reset_pattern = 1);
    void set_subshell(SUBSHELL* subshell, logical reset_pattern = 1);
    void set_geometry(SURFACE* geometry, logical reset_pattern = 1);
    // Takes the enum, so a plain integer needs a cast here, unlike in the two setters that follow.
    void set_sense(REVBIT sense, logical reset_pattern = 1);
    // Takes an int, and the unscoped enumerators convert to it: set_sides(DOUBLE_SIDED) passes 1.
    void set_sides(int sides, logical reset_pattern = 1);
    void set_cont(int cont, logical reset_pattern = 1);
    // Drops a cached box; the kernel keeps none.
    void set_bound(const class SPAbox*) {}

private:
    ENTITY* next_ = nullptr;
    ENTITY* loop_ = nullptr;
    // The shell and the subshell are separate links, so moving a face between subshells of one
    // shell leaves shell_ valid, while moving it to another shell means updating both.
    ENTITY* shell_ = nullptr;
    ENTITY* subshell_ = nullptr;
    ENTITY* geometry_ = nullptr;
    REVBIT sense_ = FORWARD;
    FACE_SIDES sides_ = SINGLE_SIDED;
    FACE_CONTAINMENT cont_ = BOTH_OUTSIDE;
};

class LOOP : public ENTITY {
public:
    // Finish the coedge ring before building the loop. A coedge spliced in afterwards is not given
    // this loop as its owner and needs set_owner.
    explicit LOOP(COEDGE* start = nullptr, LOOP* next = nullptr);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "loop"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    LOOP* next(int = 0) const;
    COEDGE* start() const;
    FACE* face() const;
    void set_next(LOOP* next, logical reset_pattern = 1);
    void set_start(COEDGE* start, logical reset_pattern = 1);
    void set_face(FACE* face, logical reset_pattern = 1);
    // Accepts the call and does nothing. Naming the class inside the parameter declares it, so no
    // header for the box is needed.
    void set_bound(const class SPAbox*) {}

private:
    ENTITY* next_ = nullptr;
    ENTITY* start_ = nullptr;
    ENTITY* face_ = nullptr;
};

// One use of an edge by a loop or a wire. Two rings pass through it: next and previous run around
// the owner, while partner runs around the edge through its other uses.
class COEDGE : public ENTITY {
public:
    COEDGE() = default;
    // Building in order closes a ring: for a triangle, the third coedge takes the second as
    // previous and the first as next, which ties the last link back to the start.
    COEDGE(EDGE* edge, REVBIT sense, COEDGE* previous, COEDGE* next);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "coedge"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    COEDGE* next() const;
    COEDGE* previous() const;
    COEDGE* partner() const;
    EDGE* edge() const;
    REVBIT sense() const { return sense_; }
    // The loop or wire the coedge belongs to.
    ENTITY* owner() const { return owner_; }
    // Both loop() and wire() draw on the single owner_ link, so a coedge belongs to one or the
    // other and callers should expect null from the one that does not apply.
    LOOP* loop() const;
    WIRE* wire() const;
    PCURVE* geometry() const;
    // The vertices at its start and end, as the coedge runs.
    VERTEX* start() const;
    // For an edge from A to B, a REVERSED coedge starts at B and ends at A, so in a ring the end
    // of one coedge is the start of the next.
    VERTEX* end() const;
    // The second argument is the direction, not the trailing logical of the other setters:
    // set_next(c, 1) passes a direction of 1.
    void set_next(COEDGE* next, int direction = 0, logical reset_pattern = 1);
    void set_previous(COEDGE* previous, int direction = 0, logical reset_pattern = 1);
    void set_partner(COEDGE* partner, logical reset_pattern = 1);
    void set_edge(EDGE* edge, logical reset_pattern = 1);
    void set_sense(REVBIT sense, logical reset_pattern = 1);
    void set_owner(ENTITY* owner, logical reset_pattern = 1);
    void set_geometry(PCURVE* pcurve, logical reset_pattern = 1);

private:
    ENTITY* next_ = nullptr;
    ENTITY* prev_ = nullptr;
    // Null on a free edge. With two uses each is the other's partner; with more, follow the link
    // until it returns to the starting coedge. A walk has to stop on either condition.
    ENTITY* partner_ = nullptr;
    ENTITY* edge_ = nullptr;
    ENTITY* owner_ = nullptr;
    ENTITY* pcurve_ = nullptr;
    REVBIT sense_ = FORWARD;
    // Has no accessor, so only this class's own members can read it or write it.
    int binaryField_ = 0; // a number binary files hold before the p-curve
};

class EDGE : public ENTITY {
public:
    EDGE() = default;
    EDGE(VERTEX* start, VERTEX* end, CURVE* geometry, REVBIT sense, EDGE_convexity convexity = EDGE_unknown,
         const SPAinterval& range = SPAinterval());
    int identity(int level = 0) const override;
    const char* type_name() const override { return "edge"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    VERTEX* start() const;
    VERTEX* end() const;
    // Gives one use of the edge; the others are reached from it through COEDGE::partner().
    COEDGE* coedge() const;
    CURVE* geometry() const;
    REVBIT sense() const { return sense_; }
    EDGE_convexity get_convexity() const { return convexity_; }
    double start_param() const { return startParam_; }
    double end_param() const { return endParam_; }
    SPAinterval param_range() const { return SPAinterval(startParam_, endParam_); }
    void set_start(VERTEX* start, logical reset_pattern = 1);
    void set_end(VERTEX* end, logical reset_pattern = 1);
    void set_coedge(COEDGE* coedge, logical reset_pattern = 1);
    void set_geometry(CURVE* geometry, logical reset_pattern = 1);
    void set_sense(REVBIT sense, logical reset_pattern = 1);
    void set_param_range(const SPAinterval& range);
    // Hands the field and the new value to change() instead of assigning directly; a plain
    // assignment would bypass whatever that call does.
    void set_convexity(EDGE_convexity convexity) { change(convexity_, convexity); }

private:
    ENTITY* start_ = nullptr;
    ENTITY* end_ = nullptr;
    ENTITY* coedge_ = nullptr;
    ENTITY* geometry_ = nullptr;
    // A default-built edge has the range 0 to 0. param_range() builds a new interval from the two
    // numbers at each call, so altering the result does not alter the edge.
    double startParam_ = 0, endParam_ = 0;
    REVBIT sense_ = FORWARD;
    EDGE_convexity convexity_ = EDGE_unknown;
};

class VERTEX : public ENTITY {
public:
    explicit VERTEX(APOINT* point = nullptr);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "vertex"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    // The first edge at the vertex, and all of them when more were added.
    EDGE* edge() const;
    // Counts the edges recorded on the vertex, not every edge that ends there. Building a second
    // edge at a vertex that already has one does not make it the first edge; add_edge records it.
    int count_edges() const;
    EDGE* edge(int i) const;
    APOINT* geometry() const;
    void set_edge(EDGE* edge, logical reset_pattern = 1);
    void add_edge(EDGE* edge);
    void set_geometry(APOINT* point, logical reset_pattern = 1);

private:
    ENTITY* edge_ = nullptr;
    ENTITY* geometry_ = nullptr;
    // Holds the further edges beside edge_, so the common case of one recorded edge needs no
    // allocation.
    std::vector<ENTITY*> moreEdges_;
};

class WIRE : public ENTITY {
public:
    explicit WIRE(COEDGE* coedge = nullptr, WIRE* next = nullptr);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "wire"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    WIRE* next(int = 0) const;
    COEDGE* coedge() const;
    // The body or shell that holds the wire.
    ENTITY* owner() const { return owner_; }
    // There is one owner_ field for body and shell alike, so a wire sits in one of them at a time,
    // and setting either replaces the other.
    BODY* body() const;
    SHELL* shell() const;
    SUBSHELL* subshell() const;
    WIRE_CONTAINMENT cont() const { return cont_; }
    void set_next(WIRE* next, logical reset_pattern = 1);
    void set_coedge(COEDGE* coedge, logical reset_pattern = 1);
    void set_owner(ENTITY* owner, logical reset_pattern = 1);
    void set_body(BODY* body, logical reset_pattern = 1);
    void set_shell(SHELL* shell, logical reset_pattern = 1);
    void set_subshell(SUBSHELL* subshell, logical reset_pattern = 1);
    void set_cont(int cont, logical reset_pattern = 1);

private:
    ENTITY* next_ = nullptr;
    ENTITY* coedge_ = nullptr;
    ENTITY* owner_ = nullptr;
    // Kept apart from owner_, so a wire can name its subshell while its owner remains the shell.
    ENTITY* subshell_ = nullptr;
    // Starts as ALL_OUTSIDE, not as WIRE_CONT_UNKNOWN; a wire whose side is not known has to be
    // marked with set_cont(WIRE_CONT_UNKNOWN).
    WIRE_CONTAINMENT cont_ = ALL_OUTSIDE;
};
