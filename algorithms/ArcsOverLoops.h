// Circles and ellipses about an axis limited to the angles a face boundary needs, as seen along
// an extrusion direction: profiles for extrusions that cover their face and no more.
#pragma once
#include "foundation/SpTbasicARRAY.h"

class SpTdbLOOP;
class SpTgeomBSPLcrv;
class SpTviewMATRIX;

// frame: 12 doubles, z the axis; its x turns to the middle of the boundary's largest gap when
// that is wider than 5 degrees. The full circle (from origin + radius x) when no gap wider than
// 30 degrees is left, else the arc outside the gap reaching 9 degrees into it at each end.
// yScale divides the frame's y before angles are taken (ellipses). A new curve for the caller.
SpTgeomBSPLcrv* arcOverLoopsRange(double* frame, double radius, const SpTbasicARRAY<SpTdbLOOP*>& loops,
                                  const SpTviewMATRIX* placement, const double* direction, double yScale);
// The same arc for the ellipse of semi-axes a along x and b along y.
SpTgeomBSPLcrv* ellipticArcOverLoopsRange(double* frame, double a, double b, const SpTbasicARRAY<SpTdbLOOP*>& loops,
                                          const SpTviewMATRIX* placement, const double* direction);
