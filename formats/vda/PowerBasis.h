// Power-basis polynomial segments and patches, as VDA-FS stores curves and surfaces, converted
// to and from Bezier-form B-splines over the local parameter range [0, 1].
#pragma once
#include <cstdint>
#include <vector>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTviewMATRIX;

// Orders above this are refused by the conversions from the power basis.
constexpr int32_t kMaxPowerBasisOrder = 32;

// T(i, j) = (-1)^(i-j) C(i, j) for i < k, row after row (row i at i(i+1)/2).
std::vector<double> signedBinomialTriangle(int32_t k);
// The same values column after column.
std::vector<double> signedBinomialColumns(int32_t k);
// Each of the rows (k values) becomes y with L y = x, L unit lower triangular with entries T.
void solveUnitLowerTriangular(int32_t k, const std::vector<double>& triangle, int32_t rows, double* data);

// Blocks are highest power first: a curve, per segment and coordinate, p values; a surface, per
// v patch, u patch and coordinate, pv groups (v power descending) of pu values (u descending).
// The caller sizes out: p x coordinates x segments, or pu x pv x 3 x u patches x v patches.
void bezierCurveToPowerBasis(const SpTgeomBSPLcrv& curve, double* out);
void bezierSurfaceToPowerBasis(const SpTgeomBSPLsrf& surface, double* out, const SpTviewMATRIX* transform);
// New non-rational single-span curve or surface over [0, 1]; null for orders out of range.
SpTgeomBSPLcrv* powerBasisToBezierCurve(int32_t p, const double* blocks, bool is2D);
SpTgeomBSPLsrf* powerBasisToBezierSurface(int32_t pu, int32_t pv, const double* blocks);
