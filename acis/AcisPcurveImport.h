// Kernel p-curves as model p-curves: the 2-D curve with its parameter offset, cut to the model edge
// curve's range and turned along its coedge, brought into the period of a closed surface or
// dropped when it strays outside, cleaned and refined on the surface; and the check that a loop's
// p-curves chain end to start (gaps allowed only across a collapsed side).
#pragma once
#include "platform/kernel/BsplineDefinitions.h"

#include <cstdint>

class COEDGE;
class pcurve;
class SpTdbEDGE;
class SpTdbEDGEuse;
class SpTdbLOOP;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

// The 2-D curve with the offset added to every control point (knots as they come).
SpTgeomBSPLcrv* bs2CurveToModelCurve(bs2_curve definition, const SPApar_vec& offset);
// The p-curve over the model edge curve's range, running along its coedge; null when nothing of it
// lies in that range.
SpTgeomBSPLcrv* pcurveToModelCurve(bs2_curve definition, bool pcurveReversed, const SPApar_vec& offset,
                                   bool coedgeReversed, const SpTgeomBSPLcrv& edgeCurve);
// From five samples of the curve against the surface's parameter box: -2 inside, -1 to be dropped
// (outside in a direction that does not close, or partly outside), 0 to shift in u, 1 in v, 2 in
// both.
int classifyPcurveInBox(SpTgeomBSPLcrv& curve, const uint8_t* periodic, SpTgeomBSPLsrf& surface);
// deviation: the projection's distance for a planar surface, else -1. bodyScale scales the
// tolerance of collapsed end segments.
SpTgeomBSPLcrv* convertPcurve(const pcurve& equation, bool coedgeReversed, SpTgeomBSPLcrv& edgeCurve,
                              SpTgeomBSPLsrf& surface, const uint8_t* periodic, double* deviation,
                              double bodyScale = 1.0);
// Appends the coedge's p-curve, when it has one that converts, to the edge use's chain.
void convertCoedgePcurve(COEDGE* coedge, SpTdbEDGEuse* use, SpTdbEDGE* edge, SpTgeomBSPLsrf* surface,
                         const uint8_t* periodic);

// Installs the kernel's p-curve projection (sg_add_pcurves_to_entity): the edge curve marched
// onto the spline's model surface by the surface closest-point search. Idempotent.
void installAcisPcurveProjection();
