// The facet record through which all code sees one triangle or quad of a polygon entity, the
// tolerance record that compares coordinates, and the record's building, quad check, point and
// line queries, transformation, reversal and stored form. Drawing lives with the tessellation.
#pragma once
#include <cfloat>
#include <cstdint>

class SpTdbREADstream;
class SpTdbWRITEstream;
class SpTviewMATRIX;

// Marks an absent fourth corner (a triangle) and an absent normal (a degenerate facet) in x.
inline constexpr double kFacetAbsent = DBL_MAX;

// 15 doubles: four corners, then the unit normal; stored as they are laid out here.
struct SpTfacetREC {
    double corner[4][3];
    double normal[3];
};
static_assert(sizeof(SpTfacetREC) == 15 * sizeof(double));

// A freshly made record: fourth corner and normal absent, the rest zero.
SpTfacetREC emptyFacetRecord();
inline int facetCornerCount(const SpTfacetREC& f) { return f.corner[3][0] != kFacetAbsent ? 4 : 3; }
inline bool facetHasNormal(const SpTfacetREC& f) { return f.normal[0] != kFacetAbsent; }

// Mode 0 compares coordinates absolutely against the value, mode 1 relative to their size.
struct SpTtolREC {
    int32_t mode = 1;
    double value = 0.0;
};
inline constexpr int32_t kTolAbsolute = 0;
inline constexpr int32_t kTolRelative = 1;
// Strictly below the tolerance; a relative bound is raised to the computational accuracy.
bool coordinatesCoincide(const SpTtolREC& tol, double a, double b);
bool pointsCoincide(const SpTtolREC& tol, const double* a, const double* b);

void initTriangleFacet(SpTfacetREC& f, const double* a, const double* b, const double* c);
void initQuadFacet(SpTfacetREC& f, const double* a, const double* b, const double* c, const double* d);

// Weights of the point's projection on the triangle (corners 0-2); along the longest side when
// the record has no normal.
void facetBarycentric(const SpTfacetREC& f, const double* Q, double* weights);
// Distance from Q to the facet and the nearest point on it.
double facetDistance(const SpTfacetREC& f, const double* Q, double* nearest);
// 0 and the point where the line pierces the facet, or the smallest distance of the line to the
// facet's sides and the nearest side point.
double intersectLineFacet(const SpTfacetREC& f, const double* P, const double* d, double* point);

// Corners as points, a present normal as a normal; absent markers stay.
void transformFacet(SpTfacetREC& f, const SpTviewMATRIX& matrix);
// A quad swaps corners 1 and 3, a triangle 0 and 2; the normal stays.
void reverseFacet(SpTfacetREC& f);
// The later corners move down one slot; the record becomes a triangle.
void removeFacetCorner(SpTfacetREC& f, int corner);
// Unit direction of the side leaving the corner; 1, or 8 for a side of no length.
int facetSideDirection(const SpTfacetREC& f, int corner, double* direction);
// The check run when facets are added: false rejects; true accepts, possibly after dropping a
// coincident corner (reported in removedCorner, else -1) and reversing the corner order to
// agree with a stored normal (reported in reversed).
bool checkFacet(SpTfacetREC& f, const SpTtolREC& tol, int* removedCorner, bool* reversed);

// The stored form: 12 corner doubles, then 3 normal doubles, markers included.
bool writeFacetNative(const SpTfacetREC& f, SpTdbWRITEstream& out);
bool readFacetNative(SpTfacetREC& f, SpTdbREADstream& in);
