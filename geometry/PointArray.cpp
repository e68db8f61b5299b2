// Polyline arrays and the vector kernels.
#include "geometry/PointArray.h"

int appendPointToArray(PointArray& points, const double* point)
{
    // Read before the appends change the count.
    const int index = points.pointCount();
    for (int i = 0; i < points.dimension; ++i) points.append(point[i]);
    return index;
}

void scaleVector(double* out, double s, const double* P, int n)
{
    // Each element is read before the same element is written, so out may equal P; arrays that
    // overlap with an offset would read changed values.
    for (int i = 0; i < n; ++i) out[i] = s * P[i];
}

void blendVectors(double* out, double a, const double* P, double b, const double* Q, int n)
{
    for (int i = 0; i < n; ++i) out[i] = a * P[i] + b * Q[i];
}

void subtractVectors(double* out, const double* P, const double* Q, int n)
{
    for (int i = 0; i < n; ++i) out[i] = P[i] - Q[i];
}

void addScaledVector(double* out, double s, const double* P, int n)
{
    for (int i = 0; i < n; ++i) out[i] += s * P[i];
}

void combineVectors(double* out, const double* coefficients, const double* points, int count,
                    int n, int stride)
{
    // Coordinate by coordinate, so that out may be one of the points.
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        // A stride above n skips the trailing numbers of each point, such as a weight with n = 3
        // and stride 4.
        for (int i = 0; i < count; ++i) sum += coefficients[i] * points[i * stride + j];
        out[j] = sum;
    }
}
