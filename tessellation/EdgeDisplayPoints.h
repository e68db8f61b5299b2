// The display points of an edge: start vertex point, the grid points of its uses and the samples
// of its curve in edge-parameter order, end vertex point, one vertex point shared by every edge
// at a vertex. The edge task of a tessellation run fills them, in parallel over the edges.
#pragma once
#include "tessellation/SpTdispBDRYpt.h"

#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

class SpTdbEDGE;
class SpTdbEDGEuse;
class SpTdbVERTEX;
class SpTtolerances;
class SpTfaceEDGEboxes;

// A new empty display point array on the edge.
SpTdispPOINTarray* createDisplayArray(SpTdbEDGE* edge);
// The edge's display points, null before the edge task ran.
SpTdispPOINTarray* displayPointsOf(const SpTdbEDGE* edge);
// A use's grid points sorted by use parameter, null when it has none.
SpTdispPOINTarray* gridPointsOf(const SpTdbEDGEuse* use);
// Appends the use's grid points in the edge's sense (a reversed use from its last to its first).
void appendGridPointsInEdgeOrder(const SpTdbEDGEuse* use, SpTdispPOINTarray& out);
// The vertex's point ("dispBdry"), made on first demand under the pool's data lock; also serves
// a vertex use whose vertex ends no edge.
SpTdispBDRYpt* vertexPoint(SpTdbVERTEX* vertex, SpTtessCONTEXT& context);
// The edge task: fills the display points of an edge that has none yet. Parameters closer than
// 0.001 x size on the curve count as one point. At an accuracy the edges near it are found in the
// run's boxes of its faces' loop edges, when given, as the loops' walk finds them.
void computeEdgeDisplayPoints(SpTdbEDGE* edge, SpTtessCONTEXT& context, double size, SpTtolerances& tol,
                              const SpTfaceEDGEboxes* boxes = nullptr);

class SpTdbLOOP;

// The place of the edge point at t on the use's p-curves (uv, chain parameter and piece) and the
// result code of the p-curve query, searched to a thousandth of the query's own stop. That stop
// lies the relative accuracy times the surface's size off (0.003 on a plane 42 wide): along a
// short edge whose points lie closer (a small face's dense grid beside it) the places took the
// points out of order, and a large face's ring crossed itself there. distance: the found point's
// distance from the edge point, NaN where the search did not give one.
int edgePointOnUse(double t, SpTdbEDGEuse* use, double* uv, SpTtolerances& tol, double* pcurveParam, int* piece,
                   double* distance = nullptr);
// The uv of the point's edge parameter on the given use's p-curves (curve and vertex points keep
// it) and its parameter on the use's chain (useParam, NaN when not found); the result code of the
// p-curve query. A point the use runs through after one at chain parameter after is not taken
// from the chain behind it.
int setUvFromUse(SpTdispBDRYpt& point, SpTdbEDGEuse* use, SpTtolerances& tol,
                 double after = std::numeric_limits<double>::lowest());
// The same on the partner of the point's use (its chain parameter into pcurveParam when given);
// 8 when there is none.
int uvOnPartner(const SpTdispBDRYpt& point, double* uv, SpTtolerances& tol, double* pcurveParam = nullptr);

// The partner face's grid points as uvOnPartner places them, each searched once per mesh: the
// p-curve search is the dearest step of a boundary walk, and one mesh asks for the same point as
// it walks the cells, checks the ring's sides and places the points on their uses.
class SpTpartnerUVs {
public:
    int find(const SpTdispBDRYpt& point, double* uv, double* pcurveParam, SpTtolerances& tol);
    void clear() { known.clear(); }

private:
    struct Place {
        double uv[2];
        double t;
        int code;
    };
    std::unordered_map<const SpTdispBDRYpt*, Place> known;
};
// The boundary ring of a loop for the face mesher, through the points' next members: each use
// gives its edge's points from a copy of its start point (carrying the use and its p-curve start)
// to the point before its end. A seam's two sides get their own copies of the shared points. The
// edges of a cut of no width (LoopSlits.h) are left out.
// Faces that share an edge must not build their rings at the same time.
// A cut that opens between two vertices a hair apart is left out all the same, its tip's point
// recorded in slitTips with the points before and after it on the ring, when asked for.
SpTdispBDRYpt* buildFaceBoundaryRing(SpTdbLOOP* loop, SpTtessCONTEXT& context, SpTtolerances& tol,
                                     std::vector<std::array<SpTdispBDRYpt*, 3>>* slitTips = nullptr);

class SpTdbFACE;
class SpTmeshINFO;

// The point's uv on the face being meshed: curve and vertex points carry it, cell corners and
// grid points of the face's own uses have it from the grid, the partner face's grid points from
// the p-curve query; false when it cannot be known (a partner point grouped at a vertex that has
// vertex uses, or a failed query).
// The partner's points come from known when given.
bool uvOnFace(const SpTdispBDRYpt& point, const SpTmeshINFO& sampling, const SpTdbFACE* face, double* uv,
              SpTtolerances& tol, SpTpartnerUVs* known = nullptr);
// Walks the ring from point's next towards end: true when end is reached within 10 points and
// every passed point whose uv is known lies within squared uv distance 10 x accuracy^2 of A or B.
// touchesVertex is set when a vertex point was passed.
bool ringStaysNear(const SpTdispBDRYpt& point, const SpTdispBDRYpt* end, const double* uvA, const double* uvB,
                   const SpTmeshINFO& sampling, const SpTdbFACE* face, SpTtolerances& tol, bool* touchesVertex,
                   SpTpartnerUVs* known = nullptr);

// A grid point's edge parameter: its surface position (grid uv on the use's surface, into xyz)
// projected onto the edge curve from its use parameter (mirrored for a reversed use), accepted
// within max(10 x the use's p-curve accuracy, 10 x scale x accuracy); otherwise the (mirrored)
// use parameter. meshScale is the body's largest extent. Returns 1 when the projection was taken.
int computeEdgeParam(SpTdispBDRYpt& point, SpTdbEDGEuse* use, const SpTmeshINFO& sampling, double* xyz,
                     SpTtolerances& tol, double meshScale);
