// The second step of the closest-point and extreme-point searches: the collected candidates that
// can come within a band of the best value are refined with the exact local solvers (an edge
// candidate may move onto one of its faces, a surface candidate along a boundary side), and the
// record's best values and best candidates are set.
#pragma once

class SpTdbEDGE;
class SpTdbFACE;
class SpTdrawPATH;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;
class SpTextremeSEARCH;
struct SpTextremeCAND;

// Closest-point pass over row 0: the best distance (the box's minimum x) and best slot 0.
void evaluateClosestCandidates(SpTextremeSEARCH& search, SpTtolerances& tol);
// The exact distance from the point near the candidate; params gets (t, 0) or (u, v). An edge
// candidate whose nearest point lies inside an adjacent face turns into that face's candidate; a
// face candidate whose foot is not inside its trims turns into its nearest edge's.
bool refineClosestCandidate(SpTextremeCAND& cand, const double* point, SpTextremeSEARCH& search, double* distance,
                            double* params, SpTtolerances& tol);
// Extreme pass over the six rows, or row 3 alone with the record's given direction.
void evaluateExtremeCandidates(SpTextremeSEARCH& search, SpTtolerances& tol);
// The largest value of direction . point near the candidate, in the search's frame.
bool refineExtremeCandidate(SpTextremeCAND& cand, const double* direction, SpTextremeSEARCH& search, double* value,
                            double* params, SpTtolerances& tol);

// From the edge point at t onto the faces of its first use and partner (only the restricting face
// when one is given; faces blanked on the path skipped): the nearest face point.
bool closestPointOnAdjacentFaces(SpTdbEDGE& edge, const SpTdbFACE* restrictTo, double t, const SpTdrawPATH* path,
                                 const double* point, SpTdbFACE** face, double* uv, double* distance,
                                 SpTtolerances& tol);
// The twin for extremes: edgeDirection in the edge's coordinates drives the face search, the
// point is mapped by the transform (may be null) and measured along searchDirection.
bool extremeOnAdjacentFaces(SpTdbEDGE& edge, const SpTdbFACE* restrictTo, double t, const SpTdrawPATH* path,
                            const double* edgeDirection, const SpTviewMATRIX* transform,
                            const double* searchDirection, SpTdbFACE** face, double* uv, double* value,
                            SpTtolerances& tol);
// A model direction in the coordinates of an entity placed by transform (null: the identity), unit
// length; false when it has none.
bool directionIntoEntity(const SpTviewMATRIX* transform, const double* direction, double* out);
// Along the boundary side (u sides first) that (u, v) lies on within the same-knot tolerance, unless
// it is collapsed: the running parameter is updated in uv, the fixed one kept.
bool closestPointOnBoundarySide(SpTgeomBSPLsrf& surface, double* uv, const double* point, double* distance,
                                SpTtolerances& tol);
bool extremeOnBoundarySide(SpTgeomBSPLsrf& surface, double* uv, const double* direction, SpTtolerances& tol);
