// Power basis and Bezier form: a(k) = C(n,k) sum_j (-1)^(k-j) C(k,j) P(j) one way and
// P(j) = sum_k C(j,k)/C(n,k) a(k) the other, in each parameter direction of a patch.
#include "formats/vda/PowerBasis.h"

#include "foundation/SpTviewMATRIX.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"

#include <cmath>
#include <memory>

namespace {

// Row i follows i(i+1)/2 earlier entries, so (3, 1) sits at 6 + 1 = 7. Needs 0 <= j <= i; nothing
// is stored above the diagonal.
size_t at(int32_t i, int32_t j) { return static_cast<size_t>(i) * (i + 1) / 2 + static_cast<size_t>(j); }

// |T(i, j)| = C(i, j).
double binomial(const std::vector<double>& t, int32_t i, int32_t j) { return std::fabs(t[at(i, j)]); }

// a(k) for k = 0 .. n of the values v(0) .. v(n), stride apart.
void powerOf(const std::vector<double>& t, int32_t n, const double* v, size_t stride, double* a)
{
    // The triangle needs at least n + 1 rows, and a must not overlap v, whose values are read
    // again for every later k. With n = 2, the values 1, 3, 2 give 1, 2(3 - 1) = 4 and 1 - 6 + 2 =
    // -3, that is 1 + 4t - 3t^2.
    for (int32_t k = 0; k <= n; ++k) {
        double sum = 0.0;
        for (int32_t j = 0; j <= k; ++j) sum += t[at(k, j)] * v[static_cast<size_t>(j) * stride];
        a[k] = binomial(t, n, k) * sum;
    }
}

// P(j) for j = 0 .. n of the coefficients a(0) .. a(n), stride apart.
void bezierOf(const std::vector<double>& t, int32_t n, const double* a, size_t stride, double* p)
{
    for (int32_t j = 0; j <= n; ++j) {
        double sum = 0.0;
        // Since k <= j <= n, the divisor is at least 1. The coefficients 1, 4, -3 give back 1, 1 +
        // 4/2 = 3 and 1 + 4 - 3 = 2.
        for (int32_t k = 0; k <= j; ++k) sum += binomial(t, j, k) / binomial(t, n, k) * a[static_cast<size_t>(k) * stride];
        p[j] = sum;
    }
}

} // namespace

std::vector<double> signedBinomialTriangle(int32_t k)
{
    // k counts rows, not the degree: degree n needs k = n + 1 for row n to exist.
    std::vector<double> t(static_cast<size_t>(k) * (k + 1) / 2);
    for (int32_t i = 0; i < k; ++i) {
        t[at(i, 0)] = i % 2 ? -1.0 : 1.0;
        // Pascal's rule with alternating signs; row i - 1 must be complete. Row 2 is 1, -2, 1, so
        // row 3 becomes -1, 1 + 2 = 3, -2 - 1 = -3, 1.
        for (int32_t j = 1; j < i; ++j) t[at(i, j)] = t[at(i - 1, j - 1)] - t[at(i - 1, j)];
        t[at(i, i)] = 1.0;
    }
    return t;
}

std::vector<double> signedBinomialColumns(int32_t k)
{
    const std::vector<double> rows = signedBinomialTriangle(k);
    std::vector<double> columns;
    columns.reserve(rows.size());
    // Column j starts at its diagonal entry and holds k - j values. For k = 3 the result is 1, -1,
    // 1, then 1, -2, then 1.
    for (int32_t j = 0; j < k; ++j)
        for (int32_t i = j; i < k; ++i) columns.push_back(rows[at(i, j)]);
    return columns;
}

// Forward substitution in place on each run of k values. The diagonal is taken as 1 and never
// read, so there is no division. With the signed triangle for k = 3, the run 1, 2, -3 becomes 1, 2
// + 1 = 3, -3 - 1 + 6 = 2.
void solveUnitLowerTriangular(int32_t k, const std::vector<double>& t, int32_t rows, double* data)
{
    for (int32_t r = 0; r < rows; ++r) {
        double* y = data + static_cast<size_t>(r) * k;
        // j must ascend, because y[l] for l < j has to be solved already.
        for (int32_t j = 1; j < k; ++j)
            for (int32_t l = 0; l < j; ++l) y[j] -= t[at(j, l)] * y[l];
    }
}

// The caller provides room for segments * dim * (degree + 1) doubles; the size is not checked
// here.
void bezierCurveToPowerBasis(const SpTgeomBSPLcrv& curve, double* out)
{
    SpTgeomBEZcrv bezier(curve);
    const int32_t n = bezier.degree(), p = n + 1, dim = bezier.dim;
    const std::vector<double> t = signedBinomialTriangle(p);
    std::vector<double> a(static_cast<size_t>(p));
    for (int32_t s = 0; s < bezier.segmentCount; ++s) {
        bezier.selectSegment(s);
        for (int32_t c = 0; c < dim; ++c) {
            powerOf(t, n, bezier.controlPoint(0) + c, static_cast<size_t>(dim), a.data());
            // Highest power first within each coordinate, the order powerBasisToBezierCurve
            // expects.
            for (int32_t k = n; k >= 0; --k) *out++ = a[static_cast<size_t>(k)];
        }
    }
}

// Writes 3 * pu * pv doubles per patch, u patches fastest, one block per coordinate.
void bezierSurfaceToPowerBasis(const SpTgeomBSPLsrf& surface, double* out, const SpTviewMATRIX* transform)
{
    SpTgeomBEZsrf bezier(surface);
    const int32_t n = bezier.uKnots.degree, m = bezier.vKnots.degree, pu = n + 1, pv = m + 1;
    const std::vector<double> tu = signedBinomialTriangle(pu), tv = signedBinomialTriangle(pv);
    std::vector<double> rows(static_cast<size_t>(pu) * pv), b(static_cast<size_t>(pu) * pv);
    const int32_t dim = bezier.dim;
    for (int32_t j = 0; j < bezier.vPatchCount; ++j)
        for (int32_t i = 0; i < bezier.uPatchCount; ++i) {
            bezier.selectPatch(i, j);
            // Applied to the control points before conversion, since a translation moves every
            // control point but only the constant coefficient.
            if (transform) bezier.transform(*transform);
            for (int32_t c = 0; c < 3; ++c) {
                // Along u for each row l, then along v for each u power k.
                for (int32_t l = 0; l < pv; ++l)
                    powerOf(tu, n, bezier.netPoint(0, l) + c, static_cast<size_t>(dim), rows.data() + static_cast<size_t>(l) * pu);
                // The layout turns here: rows has the u power fastest, b the v power.
                for (int32_t k = 0; k < pu; ++k)
                    powerOf(tv, m, rows.data() + k, static_cast<size_t>(pu), b.data() + static_cast<size_t>(k) * pv);
                for (int32_t q = m; q >= 0; --q)
                    for (int32_t k = n; k >= 0; --k) *out++ = b[static_cast<size_t>(k) * pv + static_cast<size_t>(q)];
            }
        }
}

// Returns a new curve the caller owns, or null for an order out of range, missing blocks or failed
// knots.
SpTgeomBSPLcrv* powerBasisToBezierCurve(int32_t p, const double* blocks, bool is2D)
{
    if (p < 1 || p > kMaxPowerBasisOrder || !blocks) return nullptr;
    const int32_t n = p - 1, coordinates = is2D ? 2 : 3;
    auto curve = std::make_unique<SpTgeomBSPLcrv>(n, n, 1, is2D ? 1 : 0);
    if (!setSingleSpanKnots(curve->knotVector, 0.0, 1.0)) return nullptr;
    const std::vector<double> t = signedBinomialTriangle(p);
    std::vector<double> a(static_cast<size_t>(p)), points(static_cast<size_t>(p));
    for (int32_t c = 0; c < coordinates; ++c) {
        const double* block = blocks + static_cast<size_t>(c) * p;
        // Blocks hold the highest power first, so for p = 4 the constant term a[0] is block[3].
        for (int32_t k = 0; k <= n; ++k) a[static_cast<size_t>(k)] = block[n - k];
        bezierOf(t, n, a.data(), 1, points.data());
        for (int32_t j = 0; j <= n; ++j) curve->controlPoint(j)[c] = points[static_cast<size_t>(j)];
    }
    return curve.release();
}

// Inverse of the patch conversion for one patch without a transform; the caller owns the result.
SpTgeomBSPLsrf* powerBasisToBezierSurface(int32_t pu, int32_t pv, const double* blocks)
{
    if (pu < 1 || pv < 1 || pu > kMaxPowerBasisOrder || pv > kMaxPowerBasisOrder || !blocks) return nullptr;
    const int32_t n = pu - 1, m = pv - 1;
    auto surface = std::make_unique<SpTgeomBSPLsrf>(n, m, n, m, 1, nullptr, 0, 0, 0);
    if (!setSingleSpanKnots(surface->uKnots, 0.0, 1.0) || !setSingleSpanKnots(surface->vKnots, 0.0, 1.0)) return nullptr;
    const std::vector<double> tu = signedBinomialTriangle(pu), tv = signedBinomialTriangle(pv);
    const size_t cells = static_cast<size_t>(pu) * pv;
    std::vector<double> b(cells), alongU(cells), column(static_cast<size_t>(pv));
    // Both powers are reversed while copying: the constant term is the last value of each block.
    for (int32_t c = 0; c < 3; ++c) {
        const double* block = blocks + static_cast<size_t>(c) * cells;
        // b(k, q) at q * pu + k.
        for (int32_t q = 0; q <= m; ++q)
            for (int32_t k = 0; k <= n; ++k) b[static_cast<size_t>(q) * pu + k] = block[static_cast<size_t>(m - q) * pu + (n - k)];
        for (int32_t q = 0; q <= m; ++q) bezierOf(tu, n, b.data() + static_cast<size_t>(q) * pu, 1, alongU.data() + static_cast<size_t>(q) * pu);
        for (int32_t j = 0; j <= n; ++j) {
            // alongU keeps the u index fastest, so the v coefficients for a fixed j lie pu apart.
            bezierOf(tv, m, alongU.data() + j, static_cast<size_t>(pu), column.data());
            for (int32_t l = 0; l <= m; ++l) surface->netPoint(j, l)[c] = column[static_cast<size_t>(l)];
        }
    }
    return surface.release();
}
