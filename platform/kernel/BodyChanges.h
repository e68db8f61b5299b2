// Changes to whole bodies and wires: a body's transform moved into its geometry, its faces made
// splines with p-curves, and the coedges of a wire turned to run one way.
#pragma once
#include "platform/kernel/ENTITY.h"

class BODY;
class COEDGE;
class TRANSFORM;

// Moves the body's geometry by its transform followed by the inverse of the new one, and makes the
// new one the body's, so the body stays where it was in space; with no new transform the old one
// is applied and removed. A reflection also turns every loop round, so that loops keep running
// anticlockwise seen from outside. Fails, with nothing changed, when geometry that must move is of
// a kind the kernel keeps only as read. The negate flag is accepted and has no effect.
outcome api_change_body_trans(BODY* body, TRANSFORM* new_transform, logical negate = 0, AcisOptions* ao = nullptr);

// The simplification's choices; accepted, as the kernel simplifies nothing.
class simplify_options {
public:
    void set_do_approximate(logical) {}
    void set_do_force_simplification(logical) {}
};

// Keeps every surface and curve as it is: the kernel replaces no spline by an analytic form.
outcome api_simplify_entity(ENTITY* entity, simplify_options* options = nullptr, AcisOptions* ao = nullptr);

class convert_to_spline_options {
public:
    void set_do_edges(logical on) { edges_ = on; }
    void set_do_faces(logical on) { faces_ = on; }
    void set_in_place(logical) {}
    logical do_edges() const { return edges_; }
    logical do_faces() const { return faces_; }

private:
    logical edges_ = 1;
    logical faces_ = 1;
};

// With faces on, each face on a plane, cone or cylinder, sphere or torus goes onto an exact
// rational spline of its surface (the plane and the cone over the face's extent, turns about an
// axis whole), its normal the way the surface's was; a face the kernel makes no spline of fails the
// call with nothing changed. With edges on, every coedge of a spline face that has no p-curve gets
// one: on a face made from a plane a line or spline edge gets its exact map (plane_pcurve_of),
// others come from sg_add_pcurves_to_entity (a coedge the projection finds none for is left
// without), a full circle on a face made a spline then taken as a whole turn (whole_turn_pcurve);
// on a surface that turns about itself each p-curve of a loop is moved by whole periods to start
// where the one before it ends. A face made a spline whose p-curves then do not run through its vertices
// and chain round its loops (pcurves_chain_through_vertices) fails the call with nothing changed,
// as a face with no spline form does. The body is always changed in place.
outcome api_convert_to_spline(ENTITY* entity, convert_to_spline_options* options = nullptr, AcisOptions* ao = nullptr);

// Turns coedges of the wire that holds the coedge so that, walking both ways from it, each starts
// where the one before it ends. A coedge that meets its neighbour at neither end is left as it is.
outcome api_orient_wire(COEDGE* coedge, AcisOptions* ao = nullptr);
