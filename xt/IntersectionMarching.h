// Points on the intersection of two XT surfaces: the relaxation of a point onto both, the start
// of a march at a given point, and the march between two points that gives a chart to an
// intersection curve the file gives none; the sagitta allowance of a chord between two tangents.
#pragma once
#include <cstddef>
#include <vector>

class SpTtolerances;
class SpTxtSURFACE;

// Moves P onto both surfaces (at most 51 passes), the (u, v) pairs in as hints (the largest real
// for none) and out; D becomes the unit cross product of the normals when it can be formed,
// turned like the incoming D unless keepFree. The last squared gap between the two feet goes to
// squaredGap. False when a foot is not found or the passes run out.
bool relaxOntoIntersection(double* P, double* D, SpTxtSURFACE& s1, double* uv1, SpTxtSURFACE& s2, double* uv2,
                           double squaredTolerance, double* squaredGap, bool keepFree, SpTtolerances& tol);

// Q's feet on both surfaces give the (u, v) pairs and the unit direction of the intersection
// there (the cross product of the normals); the point itself is not moved.
bool startOnIntersection(const double* Q, SpTxtSURFACE& s1, double* uv1, SpTxtSURFACE& s2, double* uv2,
                         double* direction);

// The lists of a march: the first entries are its start.
struct XtMarchLISTS {
    std::vector<double> points, tangents, uv1, uv2;
    size_t count() const { return points.size() / 3; }
    void keepFirst(size_t n);
    void append(const double* p, const double* t, const double* a, const double* b);
};

// One march from the lists' start towards end with the base step b and the longest step c b;
// true when the end is reached (not appended).
bool marchIntersectionOnce(SpTxtSURFACE& s1, SpTxtSURFACE& s2, XtMarchLISTS& lists, const double* end, double b,
                           double c, bool closed, bool keepFree);
// The march with the step factor halved (200, 100, 50, 25) while it fails or stores fewer than 5
// points; baseStep > 0 gives the base step baseStep / 200.
bool marchIntersection(SpTxtSURFACE& s1, SpTxtSURFACE& s2, XtMarchLISTS& lists, const double* end, bool closed,
                       double baseStep, bool keepFree);

// The allowance 1.6 sigma of the chord p -> q between the unit tangents (n: the points of the
// curve; chordal and angular errors of its chart, or negative for none); false for a chord
// shorter than 1e-7.
bool segmentSagitta(const double* p, const double* Tp, const double* q, const double* Tq, int n, double chordalError,
                    double angularError, double* allowance);

// Reverses the boundary points and parameters when they run against the traced ones.
void orientBoundaryLike(const std::vector<double>& traced, const std::vector<double>& tracedParams,
                        std::vector<double>& boundary, std::vector<double>& boundaryParams, bool help);

// The traced points (unit tangents beside them) with the boundary points that lie between
// consecutive ones within twice their chord's allowance, in order; boundary points at a traced
// point or behind the start are left out. Without traced points, the boundary points.
std::vector<double> mergeBoundaryPoints(const std::vector<double>& points, const std::vector<double>& tangents,
                                        const std::vector<double>& boundary, double chordal, double angular);

// The guess for the j-th of k points inserted from C towards the chord's end E, half way between
// the chord and the tangent T at a share of what is left; false once C lies within 1e-4 of E.
bool insertionGuess(const double* C, const double* E, const double* T, int k, int j, double* guess);
