// Operations on the box record beyond its point operations: corners, centre, extents, measure,
// comparison, inflation, line intervals, transformation; the boxes of curves and surfaces and
// the sizes derived from them; angular intervals and the polyline-length walker.
#pragma once
#include "foundation/PointWalkers.h"
#include "geometry/SpTboxREC.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTviewMATRIX;

struct SpTboxCornerITER {
    const SpTboxREC* box = nullptr;
    double corner[3] = {0, 0, 0};
    int32_t counter = 0;
};
void initBoxCornerIter(SpTboxCornerITER* iter, const SpTboxREC* box);
// The next of the eight corners (a 2-D box's four come twice), null after the eighth.
const double* nextBoxCorner(SpTboxCornerITER* iter);
// Corner k: bit i of k selects the maximum of coordinate i. False for k outside the corners.
bool boxCorner(const SpTboxREC* box, int k, double* out);
void boxCornerBySelectors(const SpTboxREC* box, const int32_t* selectors, double* out);
void boxCentre(const SpTboxREC* box, double* out);
double boxMaxAbsCoordinate(const SpTboxREC* box);
double boxSmallestExtent(const SpTboxREC* box);
double boxMeasure(const SpTboxREC* box);
void boxSize(const SpTboxREC* box, double* out);
void boxSidesCoincide(const SpTboxREC* a, const SpTboxREC* b, uint8_t* flags);
void inflateBox(SpTboxREC* box, double fraction);
void padDegenerateBoxDimensions(SpTboxREC* box);
// Parameter interval of point + t direction inside the box; (DBL_MAX, -DBL_MAX) when it misses.
void boxLineInterval(const SpTboxREC* box, double* interval, const double* point, const double* direction);
void boxExtentAlongLine(const SpTboxREC* box, double* interval, const double* point, const double* direction);
void boxExtentAlongLineObliquely(const SpTboxREC* box, double* interval, const double* point,
                                 const double* direction, const double* second);
void transformBox(SpTboxREC* box, const SpTviewMATRIX& matrix);
// True when the matrix's linear part is exactly the identity: it only moves what it places.
bool onlyMoves(const SpTviewMATRIX& matrix);
// A 3-D box with finite corners: moving it adds the move to each corner, exactly as transformBox.
bool isFiniteSolidBox(const SpTboxREC& box);

// ---- boxes of curves and surfaces ----
void computeCurveBox(SpTboxREC* box, const SpTgeomBSPLcrv& curve, bool tight);
void computeSurfaceBox(SpTboxREC* box, const SpTgeomBSPLsrf& surface);
void curveControlBoxInView(SpTboxREC* box, const SpTgeomBSPLcrv& curve, const SpTviewMATRIX& matrix);
void surfaceControlBoxInView(SpTboxREC* box, const SpTgeomBSPLsrf& surface, const SpTviewMATRIX& matrix);
// Extends the box by every point of the curve's sampling (cached when fine enough).
void extendBoxByTessellation(SpTgeomBSPLcrv& curve, SpTboxREC* box);
double curveMaxAbsCoordinate(SpTgeomBSPLcrv& curve);

// ---- angular intervals ----
void splitAngleRange(const double* range, double* first, double* second);
void complementAngleRange(const double* range, double* out);
bool angleInRange(const double* range, double x);
double parameterDistance(const double* range, double a, double b, bool periodic);

// Sums the lengths of the chords it walks (over its coordinates).
class SpTcomputeLENGTH : public SpTcomputeUNARY {
public:
    SpTcomputeLENGTH(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count, int64_t stride,
                     int32_t coordinates)
        : SpTcomputeUNARY(points, coordsPerPoint, cartesian, count, stride), coordinates(coordinates)
    {
    }
    void compute(const double* chord, int32_t index) override;
    double add(const double* chord);

    double total = 0.0;
    int32_t coordinates;
};
