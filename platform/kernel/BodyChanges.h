// Changes to whole bodies and wires: a body's transform moved into its geometry, and the coedges
// of a wire turned to run one way.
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

// Turns coedges of the wire that holds the coedge so that, walking both ways from it, each starts
// where the one before it ends. A coedge that meets its neighbour at neither end is left as it is.
outcome api_orient_wire(COEDGE* coedge, AcisOptions* ao = nullptr);
