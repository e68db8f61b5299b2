// Polylines as growable arrays of doubles with their point dimension, and the small vector
// kernels over plain arrays of n doubles that the curve and surface code share.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

struct PointArray : public SpTbasicARRAY<double> {
    explicit PointArray(int32_t dim = 3, int32_t step = 30) : SpTbasicARRAY<double>(step), dimension(dim) {}
    int32_t pointCount() const { return dimension > 0 ? count / dimension : 0; }
    int32_t dimension; // doubles per point
};

// Appends one point (dimension doubles); returns its index (the point count before).
int appendPointToArray(PointArray& points, const double* point);

// The output may be one of the inputs.
void scaleVector(double* out, double s, const double* P, int n);
void blendVectors(double* out, double a, const double* P, double b, const double* Q, int n);
void subtractVectors(double* out, const double* P, const double* Q, int n);
void addScaledVector(double* out, double s, const double* P, int n);
// out = sum of coefficients[i] x point i, the points lying stride doubles apart.
void combineVectors(double* out, const double* coefficients, const double* points, int count,
                    int n, int stride);
