// The B-spline surface: two knot vectors and a polynomial or rational control net in one block,
// its kind code, caches (box, mesh info, boundary status, direction lengths) and analytic form,
// construction and copying, iso-curves, in-place edits, closedness of the net, evaluation,
// knot refinement and degree elevation, boxes and sample grids.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTknotVEC.h"

#include <cstdint>

class SpTanalySRF;
class SpTattri;
class SpTgeomBSPLcrv;
class SpTmeshINFO;
class SpTtolerances;
class SpTviewMATRIX;
struct SpTboxREC;
struct SpTsrfBDRYstat;

// IGES rational B-spline surface forms, with 10 and 11 of our own.
enum : int32_t {
    kSrfUndetermined = 0,
    kSrfPlane = 1,
    kSrfCylinder = 2,
    kSrfCone = 3,
    kSrfSphere = 4,
    kSrfTorus = 5,
    kSrfRevolution = 6,
    kSrfTabulatedCylinder = 7,
    kSrfRuled = 8,
    kSrfQuadric = 9,
    kSrfEllipticCone = 10,
    kSrfOffset = 11,
};

class SpTgeomBSPLsrf : public SpTrCOUNT {
public:
    // A given block (u knots, v knots, net) is adopted; without one a block is allocated.
    SpTgeomBSPLsrf(int nU, int nV, int pU, int pV, uint8_t nonRational, double* block,
                   uint8_t uClosed, uint8_t vClosed, int kind);
    SpTgeomBSPLsrf(const int n[2], const int p[2], uint8_t nonRational, double* block,
                   uint8_t uClosed, uint8_t vClosed, int kind);
    SpTgeomBSPLsrf(const int n[2], const int p[2], uint8_t nonRational, double* block,
                   const uint8_t* closedFlags, int kind);
    // Empty: the native-file reader fills the fields.
    SpTgeomBSPLsrf() = default;
    // A plain surface (an offset gives kind 0); mesh info, boundary status and analytic form are
    // copied, the box and the direction lengths are not.
    SpTgeomBSPLsrf(const SpTgeomBSPLsrf& other);
    SpTgeomBSPLsrf& operator=(const SpTgeomBSPLsrf&) = delete;
    ~SpTgeomBSPLsrf() override;

    static size_t blockSize(int nU, int nV, int pU, int pV, int dim)
    {
        return static_cast<size_t>(nU + pU + 2) + static_cast<size_t>(nV + pV + 2) +
               static_cast<size_t>(nU + 1) * static_cast<size_t>(nV + 1) * dim;
    }

    // ---- the virtual operations ----
    virtual int kind() const { return kindCode; }
    // 1, or 8 when no normal could be formed (the point is written all the same).
    virtual int evalPointNormal(double u, double v, double* point, double* normal, int* degenerate,
                                const uint8_t* bias);
    virtual void evalDerivsAt(const double* uv, int order, double* out, const uint8_t* bias,
                              bool derivativesOnly);
    // out: S (order 0), S Su Sv (1), S Su Sv Suu Suv Svv (2); Cartesian.
    virtual void evalDerivs(double u, double v, int order, double* out, const uint8_t* bias,
                            bool derivativesOnly);
    virtual SpTgeomBSPLcrv* isoCurveSegment(double value, int direction, double a, double b);
    // Direction 0: C(u) = S(u, value); direction 1: C(v) = S(value, v).
    virtual SpTgeomBSPLcrv* isoCurve(double value, int direction);
    // frame: d1, d2, unit normal, point (12 doubles).
    virtual int evalFrame(double u, double v, double* frame);
    virtual int principalCurvatures(double u, double v, double* k1, double* dir1, double* k2,
                                    double* dir2);
    // 1, or 0 with the normal (1, 0, 0) when no nearby parameter gave one.
    virtual int evalPointNormalRobust(double u, double v, double* point, double* normal,
                                      int* degenerate);
    virtual void cornerPoint(int uEnd, int vEnd, double* out) const;
    virtual bool isClosedInDirection(int direction, double tolerance) const;
    virtual void transform(const SpTviewMATRIX& matrix);
    // The four boundary lines as line strips, handed to the display's strip hook.
    virtual void drawBoundary();

    // ---- sizes and access ----
    int n(int direction) const { return knotVec(direction).n; }
    int degree(int direction) const { return knotVec(direction).degree; }
    SpTknotVEC& knotVec(int direction) { return direction == 0 ? uKnots : vKnots; }
    const SpTknotVEC& knotVec(int direction) const { return direction == 0 ? uKnots : vKnots; }
    double rangeStart(int direction) const { return knotVec(direction).rangeStart(); }
    double rangeEnd(int direction) const { return knotVec(direction).rangeEnd(); }
    // x brought into the direction's range (a reversed range from a damaged file gives its start).
    double clampToRange(int direction, double x) const
    {
        const double lo = rangeStart(direction), hi = rangeEnd(direction);
        return x > hi ? hi : (x < lo ? lo : x);
    }
    int pointCount() const { return (uKnots.n + 1) * (vKnots.n + 1); }
    double* netPoint(int i, int j) const
    {
        return net + static_cast<size_t>(dim) * (static_cast<size_t>(i) + static_cast<size_t>(j) * (uKnots.n + 1));
    }
    int netStride(int direction) const { return direction == 0 ? dim : (uKnots.n + 1) * dim; }

    // ---- control net and parameters ----
    void getControlPoint(int i, int j, double* out) const;
    void setControlPoint(int i, int j, const double* point);
    void cornerParams(int corner, double* uv) const;
    // The side whose fixed parameter is the boundary value, a u value (direction 0: side 3 at the
    // start, 1 at the end) or a v value (direction 1: side 0 at the start, 2 at the end), within
    // the tolerance (strictly); -1 for none. The start is tested first.
    int sideForValue(int direction, double value, double tolerance) const;
    void copyControlPointsInto(SpTgeomBSPLsrf& other) const;
    // ---- sides (0 v start, 1 u end, 2 v end, 3 u start; built with the side queries) ----
    // The side's fixed parameter; NaN for a number outside 0-3.
    double sideParameter(int side) const;
    // New iso-curve of the side running in increasing parameter, its fixed parameter in *fixed;
    // null for a number outside 0-3.
    SpTgeomBSPLcrv* boundarySideCurve(int side, double* fixed, SpTtolerances& tol);
    // The same curve running from the side's first corner to its second (sides 2 and 3 reversed).
    SpTgeomBSPLcrv* boundarySideCurveInLoopOrder(int side, double* fixed, SpTtolerances& tol);
    double maxParamSpan() const;
    double minParamSpan() const;
    bool weightsDiffer() const;
    bool weightsVaryAlong(int direction) const;

    // ---- caches and analytic form ----
    void clearCaches();
    void clearBreakpoints();
    void dropMeshInfo();
    void setAnalyticForm(SpTanalySRF* form, bool tried);

    // ---- iso-curves ----
    // Homogeneous points of the iso-curve along direction from the p + 1 lines active in span.
    void combineNetLines(int span, const double* basis, int direction, double* out) const;

    // ---- in-place edits ----
    double reverseU();
    double reverseV();
    double swapUV(bool keepOffset);
    void reparametrize(double ua, double ub, double va, double vb);
    void reparametrizeDirection(int direction, double a, double b);
    void simplifyRepresentation(bool dropWeights, bool clamp, SpTtolerances& tol);
    int normalizeKnots();
    void clampPcurveEnds(SpTgeomBSPLcrv& pcurve) const;
    // Clamping (knot removal at the ends): 0 u, 1 v, 2 both. Built with the clamping code.
    int clampEnds(int directions, SpTtolerances& tol);

    // ---- closedness ----
    bool isPeriodicAlong(int direction, double tolerance) const;

    // ---- evaluation ----
    void evalHomogeneousDerivs(double u, double v, int order, double* out, const uint8_t* bias,
                               bool skipPoint);
    // Bias from the side code: u for codes 2 and 3, v for codes above 2.
    void evalDerivsBiased(const double* uv, int order, int sideCode, double* out, bool derivativesOnly);
    void evalAlongPcurve(SpTgeomBSPLcrv& pcurve, double t, int order, double* out, const uint8_t* bias,
                         bool derivativesOnly);
    int asymptoticDirections(double u, double v, int* count, double* dir1, double* dir2, double tolerance);
    bool isoDirectionAt(const double* uv, int direction, double tolerance, double* out);
    // The normal (slot 2) at the point's projection onto the surface; 8 when the projection fails.
    int normalAtProjection(const double* point, double* normal, SpTtolerances& tol, double meshTolerance);
    // Points and normals of every grid line of the sampling: the lines along u (one per v value)
    // first, then the lines along v.
    void evalMeshGridLines(SpTmeshINFO& info, double* points, double* normals);
    int maxDeviationFromChord(const double* start, const double* end, double* distance,
                              SpTtolerances& tol, double* uvAtMax, double* pointAtMax);

    // ---- knot refinement and degree elevation (new surfaces of the same class) ----
    SpTgeomBSPLsrf* insertKnots(int direction, int count, const double* values) const;
    SpTgeomBSPLsrf* insertMissingKnots(int direction, int count, const double* target) const;
    // Null as for curves (a degree above kMaxBasisDegree, a knot more than p + 1 times).
    SpTgeomBSPLsrf* elevateDegree(int direction, int target) const;

    // ---- offset approximation (OffsetApproximation.cpp) ----
    // New surface: a B-spline within the accuracy of the offset by d, else the exact offset
    // surface; never null. An offset source gives the offset with the summed distance.
    SpTgeomBSPLsrf* approximateOffset(double d, SpTtolerances& tol, double meshTolerance);
    // Copies both knot vectors of a surface with the same counts and degrees.
    void copyKnotVectorsFrom(const SpTgeomBSPLsrf& other);

    // ---- boxes and sizes ----
    SpTboxREC* getBoundingBox();
    double largestExtent();
    double maxAbsCoordinate();
    double smallestExtent();
    double directionLength(int direction);
    // 1, or 8 when a direction has no length (the outputs are then 1 and 1).
    int balancedDirectionLengths(double* lu, double* lv);
    void parameterTolerances(double* out, SpTtolerances& tol);

    // ---- sampling ----
    int directionSampleCounts(int direction, float fineness, double lengthScale, float* rule,
                              int16_t* counts, int* total);
    int rowSampleCounts(int direction, const int* start, float fineness, double lengthScale,
                        float* rule, int16_t* counts, int* total);
    // Arrays are new[] and owned by the caller; points is never filled here.
    void sampleGrid(float reserved, float fineness, double lengthScale, uint8_t* mode, int* lineCounts,
                    int* sampleCounts, double** points, double** lineParams, double** sampleParams,
                    int minCount);
    void releaseMeshPoints();

    SpTknotVEC uKnots;
    SpTknotVEC vKnots;
    int32_t kindCode = kSrfUndetermined;
    uint8_t nonRational = 1;
    uint8_t uClosed = 0;
    uint8_t vClosed = 0;
    double* net = nullptr; // inside the u knots' block
    int32_t dim = 3;
    SpTboxREC* box = nullptr;
    SpTmeshINFO* meshInfo = nullptr;
    SpTsrfBDRYstat* boundaryStatus = nullptr;
    double uLength = -1.0;
    double vLength = -1.0;
    uint8_t analyticTried = 0;
    SpTanalySRF* analyticForm = nullptr;
    SpTattri* attributes = nullptr; // ring head, freed through freeGeometryAttributes

protected:
    void setShape(int nU, int nV, int pU, int pV, uint8_t nonRational, double* block);
};

// A copy that keeps the class: an offset surface stays an offset surface.
SpTgeomBSPLsrf* cloneBsplSurface(const SpTgeomBSPLsrf& surface);

// The offset surface's services the base surface needs (filled in by the offset surface).
struct SpToffsetSURFhooks {
    // The distance field of an offset surface.
    double* (*distance)(SpTgeomBSPLsrf& offset) = nullptr;
    // A new offset surface of the given sizes with the distance (block as the base constructor).
    SpTgeomBSPLsrf* (*makeSized)(int nU, int nV, int pU, int pV, uint8_t nonRational, double* block,
                                 uint8_t uClosed, uint8_t vClosed, double distance) = nullptr;
};
extern SpToffsetSURFhooks offsetSurfaceHooks;

// The offset distance of a kind-11 surface, 0 for any other.
double offsetDistanceOf(const SpTgeomBSPLsrf& surface);

// Set by the geometric algorithms: the closest point of the surface (status flags; bits 0x3fffe
// mark a failure), with (u, v), the foot point and the distance (passed in as the largest double).
extern int (*surfaceClosestPoint)(SpTgeomBSPLsrf& surface, const double* point, double* uv, double* foot,
                                  double* distance, SpTtolerances& tol, double meshTolerance);

// Set by the display: draws one line strip of count points (3 doubles each).
extern void (*drawSurfaceBoundaryStrip)(const double* points, int count);

// True when the 2-D p-curve maps to one point of the surface within the tolerance.
bool isPcurveDegenerateOnSurface(SpTgeomBSPLcrv& pcurve, SpTgeomBSPLsrf& surface, double tolerance);
