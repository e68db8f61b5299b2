// Where the loops of a face touch at a point: a vertex of one loop on an edge of another loop of
// the same face, and the points that edge keeps beside the touch.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

class SpTdbEDGE;
class SpTdbFACE;
class SpTdbVERTEX;
class SpTgeomBSPLcrv;
class SpTtolerances;

// A vertex of another loop of one of the edge's faces on (or within the linear accuracy of) the
// edge.
struct SpTloopTOUCH {
    const SpTdbVERTEX* vertex = nullptr;
    const SpTdbFACE* face = nullptr;
    double param = 0.0; // the edge's parameter at the vertex's foot
    double reach = 0.0; // how far from the edge the other loop still matters to its chords
};

// The curve's point nearest a point beside it.
struct SpTcurveFOOT {
    double param;             // where on the curve
    double distance;          // how far the point lies from it
    bool besideTouch = false; // a point of another loop beside a touch of the two
};

// The face of the edge in which the vertex lies on a loop other than the edge's own; null when
// none (the vertex is on the edge's own loop, or on no loop of its faces).
const SpTdbFACE* faceWhereLoopsTouch(const SpTdbEDGE* edge, const SpTdbVERTEX* vertex);

// The feet on the edge's curve of the other loop's curve points beside the touch, out to where
// that loop runs farther than the touch's reach from the edge. Both loops pass through the touch
// point, where they are tangent: a chord of the edge from there that is longer than the other
// loop's first chord leaves it at a shallower angle and dips under that loop's first points, and
// the face's ring crosses itself there. With a point of the edge beside each of the other loop's,
// the edge's chords run outside those of the other loop. Points at halved distances toward the
// touch come too: the other edge's own points may be others than the samples (fitted to an
// export's accuracy, or grid points), and none may lie under the edge's chords there.
std::vector<SpTcurveFOOT> feetBesideTouch(const SpTdbEDGE* edge, SpTgeomBSPLcrv& curve, const SpTloopTOUCH& touch,
                                          SpTtolerances& tol, double size);

// Where the curve and another loop's curve come within the linear accuracy of each other away
// from the ends of both: the loops touch there though no vertex marks it (a pocket placed against
// a top's rim, by rounding a few tenths of a millionth inside it).
struct SpTcurveTOUCH {
    double own;      // the curve's parameter at its point nearest the other curve
    double other;    // the other curve's at that point's foot
    double distance; // between them
};
// Searched from the curve's samples t (one per point given) when one lies within the
// reach of the other curve, or within half a step of it; only samples that near the box of the
// other curve's control points (`box`, lowest corner first, which holds that curve) are
// measured. False when the curves touch nowhere between their ends.
bool curvesTouch(SpTgeomBSPLcrv& curve, const double* t, const std::vector<std::array<double, 3>>& points,
                 const SpTdbEDGE* other, const double (&box)[2][3], double reach, SpTtolerances& tol, double size,
                 SpTcurveTOUCH& touch);

// Does the other edge run in another loop of the face than the edge?
bool onOtherLoopOfFace(const SpTdbEDGE* edge, const SpTdbEDGE* other, const SpTdbFACE* face);

// Where a vertex of the edge lies on an edge of another loop of one of its faces (the loops touch
// there as above, the touched edge keeping feet of this one's points): the feet on the edge of
// that edge's curve points on either side of the vertex's foot on it (otherParam), out to where it
// runs farther than the reach from the edge. The edge's chord from the vertex may as well be the
// longer one and dip under the other loop's first point.
std::vector<SpTcurveFOOT> feetBesideOwnVertex(SpTgeomBSPLcrv& curve, double vertexParam, const SpTdbEDGE* other,
                                             double otherParam, double reach, SpTtolerances& tol, double size);
