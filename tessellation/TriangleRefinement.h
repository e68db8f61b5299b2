// Recursive refinement of triangles to the tessellation accuracy and angle: a face's triangles,
// whose boundary edges follow the model edges, and an untrimmed surface patch's triangles. A
// triangle is replaced in place: its first piece takes its three records, the others are appended.
#pragma once
#include "tessellation/EdgeSubdivision.h"

#include <cstdint>

class SpTuvPOLYGONset;

// Refines the triangle of records a, a + 1, a + 2; true only when it made no progress (its area
// is its parent's, or its shortest edge vanishes). Callers pass parent area -1 and depth 0.
bool refineFaceTriangle(SpTrefineCONTEXT& rc, int32_t a, SpTtessVERTEXarray& array, double parentArea, int depth);
bool refineSurfaceTriangle(int32_t a, SpTsrfTRIlist& list, double parentArea, SpTgeomBSPLsrf& surface,
                           bool collapsed, int depth, SpTtolerances& tol, SpTrefineBUDGET* budget = nullptr);

// The surface point nearest the triangle's centroid, for out (normal negated with flip): false
// when it is to be inserted, true when the search failed or it lies within the accuracy.
bool centroidSplitPoint(const SpTtessVERTEX& A, const SpTtessVERTEX& B, const SpTtessVERTEX& C,
                        SpTgeomBSPLsrf& surface, double accuracy, SpTtessVERTEX& out, SpTtolerances& tol, double size,
                        bool flip);
bool centroidSplitPoint(const SpTpatchVERTEX& A, const SpTpatchVERTEX& B, const SpTpatchVERTEX& C,
                        SpTgeomBSPLsrf& surface, double accuracy, SpTpatchVERTEX& out, SpTtolerances& tol,
                        double size, bool flip);

// The triangles of a refined face triangle whose new points lie on one edge (a fan from the
// opposite corner) or two (a strip from the corner between them), as corner indexes into the
// polygon of its corners and edge points (corner i at corners[i], counts[i] points after it).
// Returns the number of triangles written to out (3 indexes each); 0 for any other count.
int triangulateRefinedTriangle(const double (*uv)[2], const int* corners, const int* counts, int* out);
// Pieces of such a polygon (n triangles of its indexes) where one joins the two corners of an edge
// with points (the kernel cuts off points bulging beyond the edge's chord that way) would make a
// second edge between the same two points, and the points kept by end points would be taken for it
// too: the pieces between that diagonal and the edge's points are merged with the piece across it
// and fanned from its third corner, in place (the count stays). False when the pieces do not take
// that shape.
bool keepSplitEdgeEndsApart(const int* corners, const int* counts, int* triangles, int n);
