// The check that a spline face's p-curves run through its vertices and chain round each loop in
// the surface's parameters, used before a face made a spline is handed on with them.
#pragma once
#include "platform/kernel/KernelValues.h"

class COEDGE;
class FACE;

// The ends of the coedge's p-curve in the parameters, its offset included, the start first (a
// reversed p-curve's ends swapped); false for none or a reference to an intersection curve's.
bool coedge_pcurve_ends(const COEDGE* coedge, SPApar_pos& start, SPApar_pos& end);

// True when, on the face's spline, every coedge on a curve has a p-curve whose ends lie on the
// coedge's start and end vertices; each p-curve starts where the one before it in the loop ends and
// the last ends where the first starts, in the parameters up to whole periods of the surface or
// across a side the surface collapses onto the vertex (a pole). Distances count against
// relative_tol times the surface's size (never below the kernel's resabs), gaps in the parameters
// against relative_tol times the parameter range. A coedge with no curve (a point loop) is passed
// over. False for a face not on a spline.
bool pcurves_chain_through_vertices(const FACE* face, double relative_tol);
