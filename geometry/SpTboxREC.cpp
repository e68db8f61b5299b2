// The bounding box record and the box-extending point walker.
#include "geometry/SpTboxREC.h"

#include "foundation/SpTviewMATRIX.h"

#include <cfloat>
#include <cstring>

// maxRef is bound to this record's own maxCorner; a memberwise copy would leave it pointing into
// the other record, and extendBoxByPoint would then widen the wrong box.
SpTboxREC::SpTboxREC(const SpTboxREC& other) : dimension(other.dimension), maxRef(maxCorner)
{
    std::memcpy(minCorner, other.minCorner, sizeof minCorner);
    std::memcpy(maxCorner, other.maxCorner, sizeof maxCorner);
}

SpTboxREC& SpTboxREC::operator=(const SpTboxREC& other)
{
    dimension = other.dimension;
    std::memcpy(minCorner, other.minCorner, sizeof minCorner);
    std::memcpy(maxCorner, other.maxCorner, sizeof maxCorner);
    maxRef = maxCorner;
    return *this;
}

bool SpTboxREC::isEmpty() const { return minCorner[0] == DBL_MAX; }

// Any dimension other than 2 becomes 3. The inverted limits let the first point set both corners:
// after x = 5 alone, minimum and maximum x are both 5.
void SpTboxREC::initBox(SpTboxREC* box, int32_t dimension)
{
    box->dimension = dimension == 2 ? 2 : 3;
    box->maxRef = box->maxCorner;
    for (int i = 0; i < 3; ++i) {
        box->minCorner[i] = DBL_MAX;
        box->maxCorner[i] = -DBL_MAX;
    }
    if (box->dimension == 2) box->minCorner[2] = box->maxCorner[2] = 0.0;
}

void extendBoxByPoint(SpTboxREC* box, const double* point)
{
    double* maxCorner = box->maxRef;
    for (int i = 0; i < box->dimension; ++i) {
        // The two tests are independent, not alternatives, because the first point put into an
        // empty box has to replace the minimum and the maximum alike.
        if (point[i] < box->minCorner[i]) box->minCorner[i] = point[i];
        if (point[i] > maxCorner[i]) maxCorner[i] = point[i];
    }
}

void extendBoxByBox(SpTboxREC* box, const SpTboxREC* other)
{
    // Without this return the DBL_MAX and -DBL_MAX corners of an empty box would be taken as
    // points and stretch this box to the whole number range.
    if (other->isEmpty()) return;
    extendBoxByPoint(box, other->minCorner);
    extendBoxByPoint(box, other->maxCorner);
}

bool isPointOutsideBox(const SpTboxREC* box, const double* point, double tolerance)
{
    if (box->isEmpty()) return true;
    for (int i = 0; i < box->dimension; ++i)
        if (point[i] < box->minCorner[i] - tolerance || point[i] > box->maxRef[i] + tolerance) return true;
    return false;
}

double boxLargestExtent(const SpTboxREC* box)
{
    if (box->isEmpty()) return 0.0;
    double largest = 0.0;
    for (int i = 0; i < box->dimension; ++i)
        if (box->maxRef[i] - box->minCorner[i] > largest) largest = box->maxRef[i] - box->minCorner[i];
    return largest;
}

SpTcomputePTSbbox::SpTcomputePTSbbox(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count,
                                     int64_t stride, SpTboxREC* box, const SpTviewMATRIX* matrix)
    : SpTcomputePTARY(points, coordsPerPoint, cartesian, count, stride), matrix(matrix), box(box)
{
}

// The stride is widened to 64 bits before the multiplication, so a large count of doubles cannot
// overflow: 4 doubles become 32 bytes.
SpTcomputePTSbbox::SpTcomputePTSbbox(const double* points, int32_t coordsPerPoint, bool cartesian, int32_t count,
                                     SpTdoubleSTRIDE stride, SpTboxREC* box, const SpTviewMATRIX* matrix)
    : SpTcomputePTSbbox(points, coordsPerPoint, cartesian, count, int64_t(stride.doubles) * 8, box, matrix)
{
}

void SpTcomputePTSbbox::compute(double* point, int32_t)
{
    // The matrix is applied before the extension, so the box bounds the transformed points, which
    // is tighter in general than transforming a finished box.
    if (matrix) matrix->transformPoint(point);
    extendBoxByPoint(box, point);
}
