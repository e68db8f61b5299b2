// Integration over a face's trimmed parameter domain: nested Gauss rule pairs over grid
// rectangles and boundary triangles, refined where a pair disagrees, each triangle side on a
// boundary use corrected by the thin region between its chord and the use's p-curve.
#pragma once

#include <unordered_set>

class SpTdbEDGEuse;
class SpTgeomBSPLsrf;
class SpTtolerances;

// What is integrated: count values (at most 7) at a (u, v), the surface area element included.
struct SpTintegrandSET {
    int count = 1;
    void (*evaluate)(double u, double v, double* values, void* context) = nullptr;
    void* context = nullptr;
    // Gives the sides of the parameter box (poles) and the 3-D side lengths of a triangle.
    SpTgeomBSPLsrf* surface = nullptr;
};

// Side bits (the low three) name the collapsed side of the parameter box a vertex stands for:
// 1 v start, 2 u end, 3 v end, 4 u start. kOnUse: t is the parameter on the side's use's chain.
struct integrationVertex {
    double u = 0.0;
    double v = 0.0;
    double t = 0.0;
    int flags = 0;
};
inline constexpr int kSideBits = 0x7;
inline constexpr int kOnUse = 0x20;

// Points of a subdivided triangle's sides, each with the use of the side that starts there.
struct SpTsidePOLYGON {
    static constexpr int kMaxPoints = 3 * 20;
    integrationVertex points[kMaxPoints];
    SpTdbEDGEuse* uses[kMaxPoints] = {};
    int count = 0;
    int cursor = 0;
    int last = 0;
};

class faceIntegrator {
public:
    static constexpr int kMaxValues = 7;
    // Rules of n points (2, 4 or 8) in u and v; the triangle pair starts at the smaller.
    faceIntegrator(const SpTintegrandSET& set, double tolerance, int uRule, int vRule, SpTtolerances& tol);

    // The top-level call passes DBL_MAX as the parent error (and resets depth first).
    void integrateFaceTriangle(const integrationVertex* vertices, SpTdbEDGEuse* const* uses, double parentError,
                               double* out);
    // Adds the rectangle's integral to sums.
    void integrateRectangle(const double* uRange, const double* vRange);

    void rectangleRule(const double* uRange, const double* vRange, bool uHigh, bool vHigh, double* out) const;
    void triangleRule(const integrationVertex& P0, const integrationVertex& P1, const integrationVertex& P2,
                      bool high, double* out) const;
    // Corners mapped from (-1, -1), (1, -1), (-1, 1), (1, 1); the determinant taken signed.
    void quadRule(const double (*corners)[2], bool high, double* out) const;
    void collapsedSideQuad(const integrationVertex& A, const integrationVertex& B, int sideKind, double* low,
                           double* high) const;
    // The region between the chord from V0 to V1 and the use's p-curve chain between them.
    void pcurveSideCorrection(SpTdbEDGEuse* use, const integrationVertex& V0, const integrationVertex& V1,
                              double* out);
    void subdivideTriangleSides(SpTsidePOLYGON& polygon, int count, int start, const integrationVertex* vertices,
                                SpTdbEDGEuse* const* uses) const;
    int subdivisionCount(double error) const;
    double largestDifference(const double* a, const double* b) const;

    double sums[kMaxValues] = {};
    double tolerance;
    int uRule, vRule, triangleRulePoints;
    int depth = 0;
    const SpTintegrandSET* set;
    SpTtolerances* tol;
    // Uses whose chain is one straight line: their sides need no correction.
    std::unordered_set<const SpTdbEDGEuse*> straightUses;

private:
    void acceptTriangle(const integrationVertex* vertices, SpTdbEDGEuse* const* uses, const double* high,
                        bool corrected, double* out);
    void integrateRectangleAdaptive(const double* uRange, const double* vRange, const double* errors, double* out);
    void chordRegionAdaptive(const double* origin, const double* d, class SpTgeomBSPLcrv& piece, double q0,
                             double q1, double* out);
    void chordRegionRule(const double* origin, const double* d, SpTgeomBSPLcrv& piece, double q0, double q1,
                         bool high, double* out) const;
};

// Next triangle of the strip over a side polygon (points P0 ... PL); false when the strip is done.
bool nextStripTriangle(SpTsidePOLYGON& polygon, integrationVertex* vertices, SpTdbEDGEuse** uses);

// -((A - B) . (C - B)) / (|A - B| |C - B|) at B; 8 when the lengths vanish.
double vertexAngleCosine(const integrationVertex& A, const integrationVertex& B, const integrationVertex& C);
// The smallest vertex value of the triangle (0 when one cannot be computed).
double triangleQuality(const integrationVertex& A, const integrationVertex& B, const integrationVertex& C);
// Indexes (0 to 2) of the vertex of the largest angle and of the smallest.
void orderTriangleByAngles(const integrationVertex* vertices, int* largest, int* smallest);
