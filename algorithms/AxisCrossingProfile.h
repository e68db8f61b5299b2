// The piece of a circle or ellipse profile, lying in a plane through the spin axis and crossing
// it, that a face of revolution lies on: turned whole, such a profile covers two surfaces at once.
#pragma once
#include "foundation/SpTbasicARRAY.h"

class SpTdbLOOP;
class SpTgeomBSPLcrv;

// A conic C + a cos t x + b sin t y (x, y unit and square).
struct ProfileConic {
    const double* centre;
    const double* x;
    const double* y;
    double a, b;
};

// The angles [t0, t1] (t0 < t1 < t0 + 2 pi) of the piece between the conic's two crossings of the
// spin axis (spinFrame: origin and z the axis) that the face lies on: the piece the loops' edges
// run on, else, when they run on neither (a face bounded by vertices on the axis), the piece whose
// spun normal, turned when the face is (turned), points out of the solid it bounds with the axis.
// False when the conic's plane misses the axis, the conic does not cross it, or the loops run on
// both pieces (a face of the whole surface).
bool conicPieceOffAxis(const ProfileConic& conic, const double* spinFrame,
                       const SpTbasicARRAY<SpTdbLOOP*>& loops, bool turned, double* t0, double* t1);

// The conic's arc from angle t0 to t1 (t0 < t1) as a new curve of two spans at least.
SpTgeomBSPLcrv* makeConicPiece(const ProfileConic& conic, double t0, double t1);

// A new profile arc of one span (a lemon of 120 degrees or less) split at its middle, the arc
// released; others as they are. Turned, one span from pole to pole gives a net of three rows,
// across which the natural boundary merges its corners by the rows' homogeneous lengths (both
// poles one vertex, the seam closed on one of them).
SpTgeomBSPLcrv* splitSingleSpan(SpTgeomBSPLcrv* arc);
