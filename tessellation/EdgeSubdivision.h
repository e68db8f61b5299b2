// The subdivision of a refined triangle's edges: inside a face along the straight parameter chord
// projected onto the surface, on the face boundary along the model edge's curve so that both faces
// of the edge get the same points; both in a canonical direction, so that the two triangles of an
// edge sample it at the same places. Also the pole adjustment of chords and the edge sample lists.
#pragma once
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTsrfTRIlist.h"
#include "tessellation/SpTtessVERTEX.h"

#include <cstdint>

// Distances from the surfaces are set against the accuracy, so their foot searches run at a
// hundredth of the refinement's tolerance, never below this relative one, where double precision
// ends.
constexpr double kFootRelativeFloor = 1e-12;

class SpTdbEDGE;
class SpTdbFACE;
class SpTdbVERTEX;
class SpTedgeSPLITS;
class SpTmeshSPLITS;
class SpTrefineBUDGET;
class SpTsurfacePOINTcache;
class SpTgeomBSPLsrf;
class SpTmeshINFO;
class SpTtolerances;

// What the refinement of one face's triangles works with.
struct SpTrefineCONTEXT {
    SpTdbFACE* face = nullptr;
    SpTgeomBSPLsrf* surface = nullptr;
    // The face's normals are the negated surface normals.
    bool faceReversed = false;
    // The face grid's sampling, through which grid points give their uv.
    SpTmeshINFO* sampling = nullptr;
    bool planar = false;
    // Some side of the surface is collapsed to a point.
    bool collapsed = false;
    SpTtessCONTEXT* context = nullptr;
    SpTtolerances* tol = nullptr;
    // The largest extent of the face's body: the scale of the closest-point searches.
    double bodySize = 0.0;
    // The face's chord splits so far, shared by the two triangles of an edge; null: none kept.
    SpTedgeSPLITS* chordSplits = nullptr;
    // The model edges' boundary splits, for the closing pass over both faces; null: none kept.
    SpTmeshSPLITS* meshSplits = nullptr;
    // The face's surface points so far; null: each is evaluated where needed.
    SpTsurfacePOINTcache* points = nullptr;
    // The triangles the refinement may still add; null: no bound.
    SpTrefineBUDGET* budget = nullptr;
};

// Points one edge may get, and what three edges of a triangle may get together.
inline constexpr int kMaxEdgePoints = 8;
inline constexpr int kMaxNewPoints = 3 * kMaxEdgePoints;

// Equal pieces an edge deviating h (at least the accuracy) from its chord is cut into: the fewest
// whose chords deviate no more than the accuracy (a piece of 1/F of a curve of even bend deviates
// h / F^2), at least 2 and at most kMaxEdgePoints + 1; the pieces are checked again when their
// triangles are refined.
int edgeSampleSegments(double h, double accuracy);

// Reverses n consecutive records.
template <class V>
void reverseVertexRun(V* first, int n)
{
    for (int k = 0; k < n / 2; ++k) {
        V swap = first[k];
        first[k] = first[n - 1 - k];
        first[n - 1 - k] = swap;
    }
}

// New points of the edge P-Q along its parameter chord (optionally from or to an override uv),
// appended to out from count on in the order P to Q; returns how many. c is the cosine of the
// angle setting (-1 without), flip negates the normals written (a reversed face), size scales the
// closest-point searches.
int subdivideChord(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, const double* d, SpTgeomBSPLsrf& surface,
                   double accuracy, double c, SpTtessVERTEX* out, int& count, const double* startOverride,
                   const double* endOverride, SpTtolerances& tol, double size, bool flip,
                   SpTsurfacePOINTcache* points = nullptr);
int subdivideChord(const SpTpatchVERTEX& P, const SpTpatchVERTEX& Q, const double* d, SpTgeomBSPLsrf& surface,
                   double accuracy, double c, SpTpatchVERTEX* out, int& count, const double* startOverride,
                   const double* endOverride, SpTtolerances& tol, double size, bool flip);

// The surface point nearest the middle of the chord P-Q (searched from the middle of its
// parameters) as a new record with its normal (negated with flip); false when the search fails or
// ends on a side of the parameter range the chord does not run along.
bool chordMiddle(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTgeomBSPLsrf& surface, SpTtessVERTEX& out,
                 SpTtolerances& tol, double size, bool flip);

// New points of a boundary edge along the model edge E, made boundary points of E (linked into the
// loop's ring between P's and Q's points in link mode). Sets hold when the edge's chord is
// degenerate or a sample lies off one of E's faces by more than the accuracy.
int subdivideBoundaryEdge(SpTrefineCONTEXT& rc, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTdbEDGE* E,
                          double accuracy, double c, SpTtessVERTEX* out, int& count, bool link, bool& hold,
                          bool vertexBetween);
// The parameters of P and Q on E's curve; false when they cannot be told.
bool boundaryEdgeParams(SpTrefineCONTEXT& rc, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTdbEDGE* E,
                        bool vertexBetween, double* tP, double* tQ);

// A new curve point of E at t for the record out (point X, the given uv, status 0), kept in E's
// sample list; in link mode put into the ring between *previous and *next.
void addEdgeSample(SpTtessCONTEXT& context, SpTdbEDGE* E, double t, const double* X, const double* uv, bool reversed,
                   SpTtessVERTEX& out, bool link, SpTdispBDRYpt** previous, SpTdispBDRYpt** next,
                   SpTdispPOINTarray** cached);

// At the point X of E at t: the unit normals of this face's and of the partner face's surface
// ((1, 0, 0) without a partner) and X's distances from both (0 without a partner).
struct SpTedgeNORMALS {
    double own[3] = {1.0, 0.0, 0.0};
    double partner[3] = {1.0, 0.0, 0.0};
    double distance[2] = {0.0, 0.0};
    SpTdbFACE* partnerFace = nullptr;
};
bool edgeSampleNormals(double t, const double* X, SpTdbEDGE* E, SpTdbFACE* face, SpTedgeNORMALS& out,
                       SpTtolerances& tol);

// The first of the edges with a use on the face running from A to B; null when none.
SpTdbEDGE* findEdgeOnFaceBetween(SpTdbEDGE* const* edges, int32_t count, const SpTdbFACE* face, const SpTdbVERTEX* A,
                                 const SpTdbVERTEX* B);

// At a pole (a grid point on a vertex use) a chord from P (else to Q) runs along the constant
// line through the other end: 1 with the start override, 2 with the end override, 0 neither.
int adjustPoleEndpoint(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, double* startOverride, double* endOverride);
// The patch twin, from the ends' side indexes (the caller calls it when exactly one is set).
int adjustPatchPoleEndpoint(const SpTpatchVERTEX& P, const SpTpatchVERTEX& Q, double* startOverride,
                            double* endOverride, double sameKnotTolerance);

// The boundary points the refinement added on the edge ("oemTPts"), null when none; and their
// release with the attribute.
SpTdispPOINTarray* edgeSamplesOf(const SpTdbEDGE* edge);
void freeEdgeSamples(SpTdbEDGE* edge);
// Whether freeEdgeSamples would free anything (the attribute, even without points).
bool holdsEdgeSamples(const SpTdbEDGE* edge);
