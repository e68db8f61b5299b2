// The knot vector of one B-spline direction: span search with its stored hint, basis functions
// and their derivatives, breakpoints and multiplicities, checks, fills and edits of the knots,
// collocation matrices and the knot header of the native model stream.
#pragma once
#include <cstdint>
#include <memory>

class SpTdbREADstream;
class SpTdbWRITEstream;

// The evaluation scratch holds the knot differences of one span: degrees up to this.
constexpr int kMaxBasisDegree = 99;

struct SpTknotVEC {
    int32_t n = 0;               // index of the last control point
    int32_t degree = 0;          // p
    double* knots = nullptr;     // n + p + 2 values, non-decreasing
    int32_t spanHint = 0;        // span of the last search (read and written as a relaxed atomic)
    int32_t breakpointCount = 0; // 0: list not built
    double* breakpoints = nullptr;
    // The knots last found ascending by a span search (a relaxed atomic; null: not known). Edits
    // in place that may break the order go through forgetKnotOrder or clearBreakpointList.
    const double* ascendingKnots = nullptr;

    int knotCount() const { return n + degree + 2; }
    int lastIndex() const { return n + degree + 1; }
    double rangeStart() const { return knots[degree]; }
    double rangeEnd() const { return knots[n + 1]; }
};

// ---- span search ---------------------------------------------------------------------------
// Both answer what a knot-by-knot walk from the hint answers, for any knots; several threads may
// search one vector at once.
int findKnotSpan(SpTknotVEC& kv, double t, bool leftBias);
int findKnotSpanOrEnd(SpTknotVEC& kv, double t);
// Sets where the next search starts; safe while other threads search the same vector.
void storeSpanHint(SpTknotVEC& kv, int hint);
// Sets the hint and forgets the order check: for knots edited or replaced in place.
void forgetKnotOrder(SpTknotVEC& kv, int hint = 0);

// ---- basis functions (caller storage). 1 done; 8 when the degree exceeds kMaxBasisDegree or the
// span lies outside p..n + 1 (nothing is written then).
// Rows of p + 1 doubles: row k holds the k-th derivatives (k = 0..d, d <= 2).
int evalBasisDerivs(const SpTknotVEC& kv, double t, int span, int d, bool derivativesOnly,
                    double* out);
// Functions of degrees b..c packed by degree, highest first (see basisTableOffset).
int evalBasisTable(const SpTknotVEC& kv, double t, int span, int b, int c, double* out);
int evalBasisTableWithInverses(const SpTknotVEC& kv, double t, int span, const double* inverses,
                               int b, int c, double* out);
// Offset of the degree-q row in a table of degree p.
inline int basisTableOffset(int p, int q) { return ((p + 1) * (p + 2) - (q + 1) * (q + 2)) / 2; }
// (n + 1) x p doubles: [i][j - 1] = 1 / (knots[i + j] - knots[i]), 0 for differences not above
// sameKnotTolerance (row 0 is zero).
std::unique_ptr<double[]> inverseKnotDifferences(const SpTknotVEC& kv);

// ---- breakpoints, runs and multiplicities --------------------------------------------------
// Rebuilds the list (after an edit of the knots; one thread only).
void buildBreakpoints(SpTknotVEC& kv);
// Builds the list when it is missing; safe while other threads evaluate the same knots.
void ensureBreakpoints(SpTknotVEC& kv);
void clearBreakpointList(SpTknotVEC& kv);
// mode 0 leftwards (k to the run's first index), 1 rightwards (k to its last), 2 both (k to last).
int knotRunLength(const SpTknotVEC& kv, int* k, int mode);
int knotMultiplicityNear(SpTknotVEC& kv, double t, double tol, int* index);
int interiorKnotMultiplicity(SpTknotVEC& kv, double t, bool excludeEnds);
int nextKnotWithMultiplicity(const SpTknotVEC& kv, int k, double t, int m);
int knotRunEnd(const SpTknotVEC& kv, int k, bool forward);
int indexBeyondKnotRun(const SpTknotVEC& kv, int k, bool forward);
bool knotRunsAllLongerThan(const SpTknotVEC& kv, int m);
// step -1 locate, 1 next, 0 previous; bracket = (left, right) knot indices.
bool findSmoothPiece(const SpTknotVEC& kv, double* t, int smoothness, int bracket[2], int step,
                     bool wrap, bool closed);

// ---- checks and repair ---------------------------------------------------------------------
int normalizeKnotVector(SpTknotVEC& kv);
bool isValidKnotVector(const SpTknotVEC& kv);
bool knotsAreNonDecreasing(const SpTknotVEC& kv);
// True when the knots of the parameter range (indices p..n + 1) never decrease and none is NaN:
// what the span counting of the sampling code relies on.
bool rangeKnotsAscending(const SpTknotVEC& kv);

// ---- filling (n and degree set). The bool forms answer false, writing nothing, when the
// vector's counts do not fit the layout asked for.
bool setSingleSpanKnots(SpTknotVEC& kv, double a, double b);
void setEndKnots(SpTknotVEC& kv, double a, double b);
bool setBezierKnots(SpTknotVEC& kv, const double* values, int mode);
bool setUniformBezierKnots(SpTknotVEC& kv, int segments);
void setUniformClampedKnots(SpTknotVEC& kv);
bool setClampedCubicKnots(SpTknotVEC& kv, const double* values);
void setKnotsByAveraging(SpTknotVEC& kv, const double* params);
void setKnotRunValue(SpTknotVEC& kv, int runs, double value);

// ---- changes -------------------------------------------------------------------------------
void reverseKnotVector(SpTknotVEC& kv);
void scaleKnots(SpTknotVEC& kv, double factor);
void reparametrizeKnots(SpTknotVEC& kv, double a, double b);
bool reparametrizeKnotsFlagged(SpTknotVEC& kv, double a, double b);
bool widenShortSpans(SpTknotVEC& kv);

// ---- derived data --------------------------------------------------------------------------
double grevilleAbscissa(const SpTknotVEC& kv, int i);
std::unique_ptr<double[]> grevilleAbscissae(const SpTknotVEC& kv);
// out holds knotCount() + *count values; *count is reduced by the knots dropped.
void mergeKnotsCapped(const SpTknotVEC& kv, int* count, const double* newKnots, double* out);
std::unique_ptr<double[]> mergeNormalizedKnotVectors(const SpTknotVEC* const* vectors, int count,
                                                     int* outCount);
// Cubic, n >= 4: 3m - 2 doubles (d0, l1, u0, d1, l2, u1, ..., d(m-1)); null otherwise.
std::unique_ptr<double[]> cubicInterpolationMatrix(SpTknotVEC& kv, double* firstCoupling,
                                                   double* lastCoupling, int* m);
std::unique_ptr<double[]> bandCollocationMatrix(SpTknotVEC& kv, const double* params);

// ---- native stream and lifetime ------------------------------------------------------------
// 1, or 8 for a short read or a header no knot vector can have (degree outside 0..99, n < degree,
// a knot count that overflows); the record is left unchanged then. A hint outside 0..n + 1 is
// read as 0.
int readKnotVectorHeader(SpTknotVEC& kv, SpTdbREADstream& stream);
bool writeKnotVectorHeader(const SpTknotVEC& kv, SpTdbWRITEstream& stream);
void destroyKnotVector(SpTknotVEC& kv);
