// The B-spline curve: a knot vector and polynomial or rational, 2-D or 3-D control points in one
// block, its cached box and mesh info, point access and layout conversions, in-place edits,
// end matching, evaluation (points, derivatives, tangents, frames, chord deviation) and the
// hooks through which later subsystems fill in what the curve calls.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTknotVEC.h"

#include <cstdint>

class SpTattri;
struct SpTboxREC;
class SpTmeshINFO;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;
struct PointArray;
template <class T> class SpTbasicARRAY;

// IGES rational B-spline curve forms.
enum : int32_t {
    kFormPoint = -1,
    kFormGeneral = 0,
    kFormLine = 1,
    kFormCircularArc = 2,
    kFormEllipticArc = 3,
    kFormParabolicArc = 4,
    kFormHyperbolicArc = 5,
};

// Converts count points between layouts; source and destination may be one array (large enough
// for the longer layout).
void convertControlPoints(const double* source, bool sourceIs2D, bool sourceNonRational,
                          double* destination, bool destIs2D, bool destNonRational, int count);
bool pointsWeightsDiffer(int count, int stride, const double* points);
bool pointsHaveNonzeroZ(int count, int stride, bool polynomial, const double* points);

class SpTgeomBSPLcrv : public SpTrCOUNT {
public:
    // A given block (knots, then points) is adopted; without one a block is allocated.
    SpTgeomBSPLcrv(int n, int degree, uint8_t nonRational, uint8_t is2D, double* block = nullptr,
                   int form = kFormGeneral);
    SpTgeomBSPLcrv(const SpTgeomBSPLcrv& other);
    SpTgeomBSPLcrv& operator=(const SpTgeomBSPLcrv&) = delete;
    ~SpTgeomBSPLcrv() override;

    static int doublesPerPoint(bool nonRational, bool is2D) { return 4 - nonRational - is2D; }
    static size_t blockSize(int n, int degree, int dim)
    {
        return static_cast<size_t>(n + degree + 2) + static_cast<size_t>(n + 1) * dim;
    }

    int n() const { return knotVector.n; }
    int degree() const { return knotVector.degree; }
    double* knots() const { return knotVector.knots; }
    double rangeStart() const { return knotVector.knots[knotVector.degree]; }
    double rangeEnd() const { return knotVector.knots[knotVector.n + 1]; }
    double* controlPoint(int i) const { return points + static_cast<size_t>(i) * dim; }
    int layoutCode() const { return nonRational + 2 * is2D; }

    void copyKnotsAndPoints(const SpTgeomBSPLcrv& other);

    // ---- control points and end points (Cartesian, three doubles) ----
    void getControlPoint(int i, double* out) const;
    void getStartPoint(double* out) const { getControlPoint(0, out); }
    void getEndPoint(double* out) const { getControlPoint(knotVector.n, out); }
    void setControlPoint(int i, const double* point);
    void setStartPoint(const double* point) { setControlPoint(0, point); }
    void setEndPoint(const double* point) { setControlPoint(knotVector.n, point); }
    void copyControlPointsInto(SpTgeomBSPLcrv& other) const;
    bool isClosed() const;
    void snapClosed();

    // ---- layouts ----
    void promoteTo3D();
    void simplifyRepresentation(bool dropWeights, bool dropZ, bool clamp, SpTtolerances& tol);
    bool weightsDiffer() const;
    bool hasNonzeroZ() const;

    // ---- caches ----
    void clearCaches(bool dropBox);
    void clearBreakpoints();
    void dropMeshInfo();
    // Bounding boxes and the mesh info are built on demand by their owners' code.
    SpTboxREC* getBoundingBox(bool tight = false);
    double largestExtent();
    SpTmeshINFO* getMeshInfo(float fineness);

    // ---- parameter range ----
    void reparametrize(double a, double b, SpTtolerances& tol);
    void normalizeParamRange(SpTtolerances& tol) { reparametrize(0.0, 1.0, tol); }
    void snapParamToRange(double* t) const;
    bool snapParamToRangeEnd(double* t, int* end) const;
    bool widenShortSpans();

    // ---- in-place edits ----
    void transform(const SpTviewMATRIX& matrix, bool promote);
    void reverse();
    void swapXY();
    void mapXY(const double scale[2], const double offset[2]);

    // ---- comparison (with the curve deviation measure) ----
    // The other curve is this one within the tolerance: ends, interior samples and arc lengths.
    // orientation in/out: -1 unknown (set to 0 or 1 on success), 0 the other runs along this
    // one, 1 against it. sampling is the length scale handed to the closest-point search.
    bool matchesCurve(SpTgeomBSPLcrv& other, int* orientation, double tolerance, SpTtolerances& tol,
                      double sampling);

    // ---- queries: 1 u constant, 0 v constant, -1 neither ----
    int isIsoParamLine(double tol, double* value) const;
    int isIsoParamLineWithin(const double tols[2], double* value) const;

    // ---- evaluation ----
    // Points and derivatives are Cartesian 3-D; out holds 3 (k + 1) doubles.
    void evalDerivs(double t, int k, double* out, bool leftBias, bool derivativesOnly);
    // The stored layout, before the quotient rule: (k + 1) x dim doubles.
    void evalHomogeneousDerivs(double t, int k, double* out, bool leftBias, bool skipPoint);
    void evalMidPoint(double* out);
    int evalUnitTangent(double t, double* out, bool leftBias);
    int frameAt(double t, double* out);
    int maxDeviationFromChord(double a, double b, int samples, double gainTol, double* param,
                              double* distance);
    // Both answer false when some chord could not be brought within the tolerance (a jump of
    // the curve, or a tolerance below what its coordinates resolve) and, appending nothing,
    // for a curve with a knot or control point that is not finite.
    bool subdivideByChordDeviation(double a, double b, PointArray& points,
                                   SpTbasicARRAY<double>& params, double tol);
    // The caller frees points and params with delete[]; params may be null (not wanted).
    bool sampleByChordTolerance(double tol, int* count, double** points, double** params);

    // ---- built by later parts of the geometry (declared here, defined in their own files) ----
    // Clamping: number of knots removed, or -1.
    int clampEnds(SpTtolerances& tol);
    // Polyline by the fineness rule: new arrays the caller frees with delete[].
    void tessellate(float fineness, double lengthScale, int* count, double** points,
                    double** params, int minCount);
    // Tabulated cylinder along the vector.
    SpTgeomBSPLsrf* extrudeByVector(const double* vector) const;

    SpTknotVEC knotVector;
    int32_t form = kFormGeneral;
    uint8_t nonRational = 1;
    uint8_t is2D = 0;
    double* points = nullptr; // inside the knot block
    int32_t dim = 3;
    SpTboxREC* box = nullptr;
    uint8_t boxTight = 0;
    SpTmeshINFO* meshInfo = nullptr;
    SpTattri* attributes = nullptr; // ring head, freed through freeGeometryAttributes
};

// Set by the model database, which owns attributes: frees a ring hung on geometry.
extern void (*freeGeometryAttributes)(SpTattri* head);

// ---- end matching ----
double matchCurveEndToCurve(const SpTgeomBSPLcrv& a, int endOfA, const SpTgeomBSPLcrv& b,
                            double squaredTol, double* midpoint, int* endOfB, bool* bothWithin);
double pairCurveEnds(const SpTgeomBSPLcrv& a, const SpTgeomBSPLcrv& b, double* midpoint,
                     int* endOfA, int* endOfB, int excludedA, int excludedB, double tol);
