// Parameter curves of kernel coedges on spline faces, from the model edge uses the coedges were
// made from: the kernel's projection, a use's own p-curve over its edge's range on a rotational
// spline, and the p-curve an intersection curve already stores, referred to instead of a copy.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"

class COEDGE;
class CURVE;
class FACE;
class SURFACE;
class SpTdbEDGEuse;

// The model edge use the coedge was made from (its "SpTdbEDGEuse*" mark), null without one.
SpTdbEDGEuse* findModelEdgeUse(const COEDGE* coedge);
// Whether the kernel surface closes on itself in u or in v.
bool isPeriodicKernelSurface(const SURFACE* surface);
// The use's p-curve over [p0, p1] (over [-p1, -p0] for a reversed use), u and v exchanged on a
// face of reversed sense; the use's own piece is left as it was. Null without p-curves.
bs2_curve rangedPcurveToBs2(SpTdbEDGEuse& use, bool periodic, double p0, double p1);
// The coedge's own p-curve replaced by a reference to the one its edge's intersection curve
// stores for the use, when it stores it; a reference is moved by the seam offset the use carries.
void adoptCoedgePcurve(COEDGE* coedge, CURVE* edgeCurve);
// Gives every coedge of the face that was made from a model use its p-curve, when the face lies on
// a spline.
void addPcurvesToFace(FACE* face);
